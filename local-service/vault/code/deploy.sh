#!/usr/bin/env bash
# Deploys the export workers to the new Harbor cluster.
set -euo pipefail
cluster="${1:-harbor-2}"
for worker in scheduler exporter archive; do
  echo "deploying ${worker} to ${cluster}"
done
