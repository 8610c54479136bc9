#!/usr/bin/env bash
# Simulates a two-hour meeting capture (about 2,400 utterances) through the live capture screen in
# Chromium and prints the main-thread time per transcript line and the page's memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/meetings/bench.mts "$@"
