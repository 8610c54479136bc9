#!/usr/bin/env bash
# Reads a very long event line through the stream reader, then streams long answers through the
# Ask view in Chromium; prints the cost of each, and the least any change to the longest table's
# whole render costs on a bare page.
set -euo pipefail
cd "$(dirname "$0")/../.."
npx tsx bench/ask-stream/longLine.mts
npx tsx bench/ask-stream/bench.mts "$@"
exec npx tsx bench/ask-stream/tableFloor.mts
