#!/usr/bin/env bash
# Runs inside e2e/native/harness.sh (display, session bus). Measures BENCH_APP and BENCH_BARE:
# exec -> ready (the app: its login screen drawn with the sign-in button present; the bare
# webview: its blank page painted), and the proportional set size of all their processes at idle.
set -uo pipefail

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Proportional set size (KiB) of a process and all its descendants: shared pages are divided
# among the processes that map them, so the program's processes are not charged in full for
# libraries the whole desktop shares.
tree_pss() {
  local pids
  pids=$(ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q != "" && q != 0 && q != root) q = parent[q]; if (q == root) print p } }')
  local total=0 private=0 pss uss parts=""
  for pid in $pids; do
    read -r pss uss < <(awk '/^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { u += $2 } END { print p + 0, u + 0 }' \
      "/proc/$pid/smaps_rollup" 2>/dev/null)
    total=$((total + ${pss:-0}))
    private=$((private + ${uss:-0}))
    parts+="$(cat "/proc/$pid/comm" 2>/dev/null)=${pss:-0}/${uss:-0} "
  done
  # Each process's share, for finding where a difference lies.
  echo "$parts" >"$QUELVO_E2E_TMP/last-tree-pss"
  echo "$total $private"
}

# Starts a program with fresh user directories, prints "<ms to ready> <idle PSS KiB>".
measure() {
  local exe="$1" marker="$2" dir log pid start ready=""
  dir="$(mktemp -d "$QUELVO_E2E_TMP/bench.XXXXXX")"
  log="$dir/stderr"
  start=$(now_ms)
  XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" \
    QUELVO_TEST_READY_SELECTOR="button.login-primary" "$exe" 2>"$log" &
  pid=$!
  for _ in $(seq 1 3000); do
    if grep -q "^\[test-hook\] $marker main" "$log"; then ready=$(now_ms); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if [[ -z "$ready" ]]; then
    echo "never ready"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return
  fi
  sleep "$BENCH_IDLE_SECONDS"
  local pss
  pss=$(tree_pss "$pid")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "$((ready - start)) $pss"
}

# Both get the renderer default the app sets for itself, so the two run the same renderer.
export WEBKIT_DISABLE_DMABUF_RENDERER="${WEBKIT_DISABLE_DMABUF_RENDERER:-1}"

declare -A ready pss uss by_process
for name in app bare; do
  exe="$BENCH_APP"; marker="ready"
  [[ $name == bare ]] && { exe="$BENCH_BARE"; marker="painted"; }
  ready[$name]=""; pss[$name]=""; uss[$name]=""
  for _ in $(seq 1 "$BENCH_RUNS"); do
    read -r t m u <<<"$(measure "$exe" "$marker")"
    [[ "$t" == never ]] && { echo "$name: never ready"; continue; }
    ready[$name]+="$t "; pss[$name]+="$m "; uss[$name]+="$u "
  done
  by_process[$name]="$(cat "$QUELVO_E2E_TMP/last-tree-pss" 2>/dev/null)"
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print 0 }'; }
app_ready=$(echo "${ready[app]}" | median); bare_ready=$(echo "${ready[bare]}" | median)
app_pss=$(echo "${pss[app]}" | median); bare_pss=$(echo "${pss[bare]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo "exec -> login screen drawn with its button (median of $BENCH_RUNS, ms): app ${app_ready} [${ready[app]% }], bare webview first paint ${bare_ready} [${ready[bare]% }], ratio $(ratio "$app_ready" "$bare_ready")"
echo "idle PSS of all processes (median, KiB): app ${app_pss} [${pss[app]% }], bare webview ${bare_pss} [${pss[bare]% }], ratio $(ratio "$app_pss" "$bare_pss")"
# Private memory (pages no other process maps) does not depend on what else runs on the machine
# at the moment of measuring, as the shared part of PSS does.
app_uss=$(echo "${uss[app]}" | median); bare_uss=$(echo "${uss[bare]}" | median)
echo "idle private memory of all processes (median, KiB): app ${app_uss} [${uss[app]% }], bare webview ${bare_uss} [${uss[bare]% }], ratio $(ratio "$app_uss" "$bare_uss")"
echo "idle PSS/private by process, last run (KiB): app ${by_process[app]% }; bare webview ${by_process[bare]% }"
