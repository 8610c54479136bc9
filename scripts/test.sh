#!/usr/bin/env bash
# Runs every suite, keeps going after a failure, and ends with the failed tests and one summary
# line, so the last lines of a log say what failed.
set -uo pipefail
cd "$(dirname "$0")/.."

suites=(native web e2e-browser e2e-native)
declare -A result
failed=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for s in "${suites[@]}"; do
  echo "=== suite: $s"
  if scripts/test-"$s".sh 2>&1 | tee "$logs/$s.log"; then result[$s]=pass; else result[$s]=FAIL; failed=1; fi
done
summary=""
for s in "${suites[@]}"; do summary+="$s ${result[$s]}, "; done
if ((failed)); then
  echo "=== failed tests"
  for s in "${suites[@]}"; do
    [[ ${result[$s]} == FAIL ]] || continue
    # Vitest names a failed test on a " FAIL  file > test" line; ctest lists them after "FAILED:".
    sed 's/\x1b\[[0-9;]*m//g' "$logs/$s.log" |
      grep -E '^ FAIL |^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' |
      sort -u | head -n 40 | sed "s/^/$s: /"
  done
  echo "TESTS FAILED: ${summary%, }"
  exit 1
fi
echo "ALL TESTS PASSED: ${summary%, }"
