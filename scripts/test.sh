#!/usr/bin/env bash
# Runs every suite, keeps going after a failure, and ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

suites=(native web e2e-browser e2e-native)
declare -A result
failed=0
for s in "${suites[@]}"; do
  echo "=== suite: $s"
  if scripts/test-"$s".sh; then result[$s]=pass; else result[$s]=FAIL; failed=1; fi
done
summary=""
for s in "${suites[@]}"; do summary+="$s ${result[$s]}, "; done
if ((failed)); then echo "TESTS FAILED: ${summary%, }"; exit 1; fi
echo "ALL TESTS PASSED: ${summary%, }"
