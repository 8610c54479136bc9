#!/usr/bin/env bash
# Animates the presence and voice orbs in Chromium at 1360×900 and prints their main-thread cost.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/orbs/bench.mts "$@"
