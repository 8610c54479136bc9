#!/usr/bin/env bash
# Typing in Notes: keystroke-to-paint in a 300 KB note beside the same note at 3 KB, in Split and
# Edit modes, as a ratio; first in Chromium, then in the program itself (WebKitGTK, under the
# native test harness's display, session bus and keyring).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
npx tsx bench/notes/bench.mts "$@"
source bench/native-builds.sh
build_test_targets quelvo-desktop
QUELVO_EXE="$test_build/quelvo-desktop" e2e/native/harness.sh npx tsx bench/notes/native.mts \
  2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
