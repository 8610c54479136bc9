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
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
desktop_id="io.quelvo.desktop.desktop"
mkdir -p "$apps"
cat >"$apps/$desktop_id" <<DESKTOP
[Desktop Entry]
Type=Application
Name=qUELVo Desktop
Exec="$exe" %u
Terminal=false
NoDisplay=true
MimeType=x-scheme-handler/quelvo;
DESKTOP
# Browsers that hand custom-scheme links to the desktop portal look the handler up in the MIME
# cache of this folder; without a refresh they answer "No apps available" and sign-in never returns.
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps"
else
  echo "run: update-desktop-database is missing (package desktop-file-utils): sign-in links may not reach the app" >&2
fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default "$desktop_id" x-scheme-handler/quelvo
else
  mimeapps="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"
  mkdir -p "$(dirname "$mimeapps")"
  touch "$mimeapps"
  if ! grep -q '^x-scheme-handler/quelvo=' "$mimeapps"; then
    grep -q '^\[Default Applications\]' "$mimeapps" || printf '[Default Applications]\n' >>"$mimeapps"
    sed -i "/^\[Default Applications\]/a x-scheme-handler/quelvo=$desktop_id" "$mimeapps"
  fi
fi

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
  if ! kill -0 "$service" 2>/dev/null; then cat "$log" >&2; echo "run: the local service did not start" >&2; exit 1; fi
  sleep 0.1
done
grep -q "local service ready at" "$log" || { cat "$log" >&2; echo "run: the local service did not become ready" >&2; exit 1; }
grep "local service ready at" "$log"

"$exe"
