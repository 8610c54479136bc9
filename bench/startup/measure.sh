#!/usr/bin/env bash
# Runs inside e2e/native/harness.sh (display, session bus). Measures BENCH_APP and BENCH_BARE.
set -uo pipefail

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Resident set size (KiB) of a process and all its descendants.
tree_rss() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END {
      total = 0
      for (p in parent) { q = p; while (q != "" && q != 0 && q != root) q = parent[q]; if (q == root) total += rss[p] }
      print total
    }'
}

# Starts a program with fresh user directories, prints "<ms to paint> <idle rss KiB>".
measure() {
  local exe="$1" dir log pid start painted=""
  dir="$(mktemp -d "$QUELVO_E2E_TMP/bench.XXXXXX")"
  log="$dir/stderr"
  start=$(now_ms)
  XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" "$exe" 2>"$log" &
  pid=$!
  for _ in $(seq 1 600); do
    if grep -q '^\[test-hook\] painted main' "$log"; then painted=$(now_ms); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if [[ -z "$painted" ]]; then
    echo "no paint"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return
  fi
  sleep "$BENCH_IDLE_SECONDS"
  local rss
  rss=$(tree_rss "$pid")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "$((painted - start)) $rss"
}

declare -A paint rss
for name in app bare; do
  exe="$BENCH_APP"; [[ $name == bare ]] && exe="$BENCH_BARE"
  paint[$name]=""; rss[$name]=""
  for _ in $(seq 1 "$BENCH_RUNS"); do
    read -r p r <<<"$(measure "$exe")"
    [[ "$p" == no ]] && { echo "$name: the window never painted"; continue; }
    paint[$name]+="$p "; rss[$name]+="$r "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print 0 }'; }
app_paint=$(echo "${paint[app]}" | median); bare_paint=$(echo "${paint[bare]}" | median)
app_rss=$(echo "${rss[app]}" | median); bare_rss=$(echo "${rss[bare]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo "exec -> first paint (median of $BENCH_RUNS, ms): app ${app_paint} [${paint[app]% }], bare webview ${bare_paint} [${paint[bare]% }], ratio $(ratio "$app_paint" "$bare_paint")"
echo "idle RSS of all processes (median, KiB): app ${app_rss} [${rss[app]% }], bare webview ${bare_rss} [${rss[bare]% }], ratio $(ratio "$app_rss" "$bare_rss")"
