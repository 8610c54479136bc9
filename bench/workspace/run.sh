#!/usr/bin/env bash
# Files and Notes over a large generated vault in Chromium: index builds, search per keystroke
# and a 5,000-entry folder in the virtualised table.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/workspace/bench.mts "$@"
