#!/usr/bin/env bash
# The Plan in Chromium: a month of planner pages, day by day, and a board of 2,000 next steps.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/plan/bench.mts "$@"
