#!/usr/bin/env bash
# Reads a very long event line through the stream reader, then streams long answers through the
# Ask view in Chromium; prints the cost of each.
set -euo pipefail
cd "$(dirname "$0")/../.."
npx tsx bench/ask-stream/longLine.mts
exec npx tsx bench/ask-stream/bench.mts "$@"
