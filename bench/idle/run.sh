#!/usr/bin/env bash
# Idle benchmark: the CPU all of the program's processes use over 10 s in a signed-in window
# left alone (and, for comparison, right after it was used), and how long 40 typed characters
# take to be shown; each beside a bare WebKitGTK window (a blank page; a text area for typing)
# measured in the same run, as ratios. Prints figures only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source bench/native-builds.sh
build_test_targets quelvo-desktop quelvo_bench_bare_webview

export BENCH_BARE="$test_build/quelvo_bench_bare_webview"
QUELVO_EXE="$test_build/quelvo-desktop" e2e/native/harness.sh npx tsx bench/idle/measure.mts \
  2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
