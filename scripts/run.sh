#!/usr/bin/env bash
# Starts the local service, then the desktop window against it; stops the service when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
# The local profile's executable talks to the service on this port.
port="$(node -e 'process.stdout.write(String(require("./profiles/local.json").port))')"

# Register the "quelvo" URL scheme for this user, as installing the desktop client does, so the
# sign-in page in the system browser can hand its result back to the app.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
cat >"$apps/quelvo-desktop.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=qUELVo Zintu
Exec=$root/build/quelvo-desktop %u
MimeType=x-scheme-handler/quelvo;
NoDisplay=true
DESKTOP
if command -v xdg-mime >/dev/null; then xdg-mime default quelvo-desktop.desktop x-scheme-handler/quelvo || true; fi

log="$(mktemp)"
PORT="$port" node --import tsx local-service/src/main.ts >"$log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  if grep -q "local service ready at" "$log"; then break; fi
  if ! kill -0 "$service_pid" 2>/dev/null; then cat "$log" >&2; exit 1; fi
  sleep 0.1
done
grep "local service ready at" "$log" || { echo "the local service did not start" >&2; cat "$log" >&2; exit 1; }
build/quelvo-desktop
