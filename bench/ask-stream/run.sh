#!/usr/bin/env bash
# Streams long answers through the Ask view in Chromium and prints main-thread cost.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/ask-stream/bench.mts "$@"
