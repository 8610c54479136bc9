#!/usr/bin/env bash
# Runs every benchmark under bench/ and prints its figures.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in bench/*/run.sh; do [[ -x "$b" ]] && { echo "=== $b"; "$b"; }; done
