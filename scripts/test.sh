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
    # ctest lists a failed test after "FAILED:"; Vitest names one on a " FAIL  file > test" line,
    # followed by its error and, on a " ❯ file:line" line, where the test stood.
    sed 's/\x1b\[[0-9;]*m//g' "$logs/$s.log" | awk -v suite="$s" '
      function flush() {
        if (name != "" && !(name in seen)) {
          seen[name] = 1
          print suite ": " name
          if (err != "") print "    " substr(err, 1, 400) (loc != "" ? "  at " loc : "")
        }
        name = ""; err = ""; loc = ""
      }
      /^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)/ { if (!($0 in seen)) { seen[$0] = 1; print suite ": " $0 }; next }
      /^ FAIL / { flush(); name = substr($0, 8); next }
      /^⎯/ { flush(); next }
      name != "" && err == "" && NF { err = $0; next }
      name != "" && loc == "" && /^ ❯ / { loc = $2 }
      END { flush() }' | head -n 60
  done
  echo "TESTS FAILED: ${summary%, }"
  exit 1
fi
echo "ALL TESTS PASSED: ${summary%, }"
