#!/usr/bin/env bash
# Lists in Chromium: a 5,000-row list opened, sorted, filtered and edited once through to its save.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/lists/bench.mts "$@"
