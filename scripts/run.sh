#!/usr/bin/env bash
# Starts the local service, registers the "quelvo" URL scheme for the current user (so the
# sign-in page in the system browser can hand its result back), then opens the desktop window
# against the service. The service stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The executable of the local profile talks to the port fixed in that profile, so the service
# listens there whatever PORT says (a PORT left in the shell would give a window without a service).
PORT="$(node -p 'require("./profiles/local.json").port')"
exe="$PWD/build/quelvo-desktop"
[[ -x "$exe" ]] || { echo "run: $exe is missing; run 'make build' first" >&2; exit 1; }

# The URL scheme, for this user only: a desktop file under the user's data directory.
scripts/register-scheme.sh "$exe"

# A service already running on the same data folder (an earlier `make run`, or `make service`)
# is used as it is: the executable then hands over to the window already open, which comes
# forward, and ends with status 0 (or opens a window when none is open yet).
use_running_service() {
  local plan
  plan="$(node --import tsx local-service/src/runPlan.ts "$PORT")" || exit 1
  [[ "$plan" == reuse* ]] || return 1
  echo "run: using the local service already running at ${plan#reuse }"
  exec "$exe"
}
use_running_service || true

# The local service in its own process group, so stopping it stops everything it started.
log="$(mktemp)"
setsid env PORT="$PORT" npx tsx local-service/src/main.ts >"$log" 2>&1 &
service=$!
stop_service() {
  kill -TERM -- "-$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  rm -f "$log"
}
trap stop_service EXIT

for _ in $(seq 1 600); do
  if grep -q "local service ready at" "$log"; then break; fi
  if ! kill -0 "$service" 2>/dev/null; then
    if grep -q "another local service" "$log"; then
      # Another run took the folder in the same moment: use its service.
      cat "$log" >&2
      stop_service
      trap - EXIT
      use_running_service || true
      echo "run: the local service did not start" >&2; exit 1
    fi
    cat "$log" >&2; echo "run: the local service did not start" >&2; exit 1
  fi
  sleep 0.1
done
grep -q "local service ready at" "$log" || { cat "$log" >&2; echo "run: the local service did not become ready" >&2; exit 1; }
grep "local service ready at" "$log"

"$exe"
