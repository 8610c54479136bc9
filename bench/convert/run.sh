#!/usr/bin/env bash
# Office conversion benchmark: first (cold) and second conversion of a run with the office suite
# kept listening, beside an office suite started for every job. Prints figures and ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build="$root/build/native"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S native -B "$build" -DPROFILE="${PROFILE:-local}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quelvo_bench_convert >/dev/null
"$build/quelvo_bench_convert"
