#!/usr/bin/env bash
# api_fetch with big replies (256 MiB of control bytes, 50 MiB of text) through the native fetch
# engine and the bridge's reply text, against curl alone. Prints times, memory and ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="$root/build/native"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S native -B "$build" -DPROFILE="${PROFILE:-local}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quelvo_bench_api_fetch >/dev/null
runs="${BENCH_RUNS:-2}"
for ((run = 1; run <= runs; run++)); do
  echo "run $run of $runs"
  "$build/quelvo_bench_api_fetch"
done
