#!/usr/bin/env bash
# Typing in Notes in Chromium: keystroke-to-paint in a 300 KB note beside the same note at 3 KB,
# in Split and Edit modes, as a ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/notes/bench.mts "$@"
