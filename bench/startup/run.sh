#!/usr/bin/env bash
# Start-up benchmark: what a user waits for, exec -> the login screen drawn and interactive (its
# sign-in button present), and what the machine pays, the proportional set size of all the
# program's processes (the executable and WebKit's web and network processes) at idle; each
# beside a bare WebKitGTK window on a blank page measured in the same run, as ratios. The private
# part of that memory (what no other process maps) is printed too, with each process's share: the
# shared part of PSS moves with whatever else runs on the machine. Also the executable's size and
# the time to serve the main bundle. Prints figures only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source bench/native-builds.sh
build_test_targets quelvo-desktop quelvo_bench_bare_webview quelvo_bench_serve

export BENCH_APP="$test_build/quelvo-desktop" BENCH_BARE="$test_build/quelvo_bench_bare_webview"
export BENCH_RUNS="${BENCH_RUNS:-3}" BENCH_IDLE_SECONDS="${BENCH_IDLE_SECONDS:-4}"
QUELVO_EXE="$BENCH_APP" e2e/native/harness.sh bash "$root/bench/startup/measure.sh" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)

release="$root/build/quelvo-desktop"
[[ -x "$release" ]] || release="$test_build/quelvo-desktop"
echo "executable size: $(stat -c %s "$release") bytes ($release)"
"$test_build/quelvo_bench_serve"
