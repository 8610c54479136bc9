#!/usr/bin/env bash
# api_fetch with big replies (256 MiB of control bytes, 50 MiB of text), against curl alone: first
# through the native fetch engine and the bridge's reply text (each in a process of its own), then
# as the page of the real executable receives them. Prints times, memory and ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source bench/native-builds.sh
build_native_targets quelvo_bench_api_fetch
runs="${BENCH_RUNS:-2}"
for ((run = 1; run <= runs; run++)); do
  echo "run $run of $runs"
  "$build/quelvo_bench_api_fetch"
done

# The same replies as the page of the real executable receives them.
build_test_targets quelvo-desktop
echo "through the page of the real executable"
QUELVO_EXE="$test_build/quelvo-desktop" e2e/native/harness.sh npx tsx bench/api-fetch/through-app.mts \
  2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
