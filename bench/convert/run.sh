#!/usr/bin/env bash
# Office conversion benchmark: first (cold) and second conversion of a run with the office suite
# kept listening, beside an office suite started for every job. Prints figures and ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source bench/native-builds.sh
build_native_targets quelvo_bench_convert
"$build/quelvo_bench_convert"
