#!/usr/bin/env bash
# Runs a command inside a fresh desktop session for the native end-to-end suites:
# temporary HOME and XDG directories, a D-Bus session bus, an unlocked gnome-keyring, Xvfb on a
# free display and a stub system browser that logs the URLs it is asked to open.
#
# Exports for the command:
#   QUELVO_EXE            the executable under test (QUELVO_EXE if set, else the test build, else build/quelvo-desktop)
#   QUELVO_E2E_TMP        a scratch directory removed afterwards
#   QUELVO_BROWSER_LOG    file the stub browser appends each opened URL to (one per line)
#   QUELVO_BROWSER_FAILS  while this file exists, the stub browser logs the URL and exits 1 at once
#                         (as a browser that refuses to start does)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [[ -z "${QUELVO_HARNESS_INSIDE_BUS:-}" ]]; then
  tmp="$(mktemp -d /tmp/quelvo-e2e.XXXXXX)"
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp"/{home,data,config,cache,runtime,stub/applications}
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
  export XDG_RUNTIME_DIR="$tmp/runtime" QUELVO_E2E_TMP="$tmp" QUELVO_BROWSER_LOG="$tmp/browser.log"
  export QUELVO_BROWSER_FAILS="$tmp/stub/browser-fails"
  : >"$QUELVO_BROWSER_LOG"

  # The stub browser: the default handler for http, https and mailto in this session only.
  cat >"$tmp/stub/stub-browser.sh" <<STUB
#!/bin/sh
for url in "\$@"; do printf '%s\n' "\$url" >>"$QUELVO_BROWSER_LOG"; done
if [ -e "$QUELVO_BROWSER_FAILS" ]; then exit 1; fi
STUB
  chmod +x "$tmp/stub/stub-browser.sh"
  cat >"$tmp/stub/applications/quelvo-stub-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Stub browser
Exec=$tmp/stub/stub-browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;text/html;
NoDisplay=true
DESKTOP
  cat >"$tmp/stub/applications/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=quelvo-stub-browser.desktop
x-scheme-handler/https=quelvo-stub-browser.desktop
x-scheme-handler/mailto=quelvo-stub-browser.desktop
text/html=quelvo-stub-browser.desktop
MIME
  cp "$tmp/stub/applications/mimeapps.list" "$XDG_CONFIG_HOME/mimeapps.list"
  export XDG_DATA_DIRS="$tmp/stub:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"

  if [[ -z "${QUELVO_EXE:-}" ]]; then
    if [[ -x "$root/build/native-test/quelvo-desktop" ]]; then QUELVO_EXE="$root/build/native-test/quelvo-desktop"
    else QUELVO_EXE="$root/build/quelvo-desktop"; fi
  fi
  export QUELVO_EXE
  # No accessibility bus: it is not part of what is tested and only adds noise.
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  export QUELVO_HARNESS_INSIDE_BUS=1
  set +e
  dbus-run-session -- "$0" "$@"
  rc=$?
  exit $rc
fi

# Inside the session bus.
# The keyring daemon leaves with the bus when dbus-run-session ends.
eval "$(echo -n pw | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

display_file="$QUELVO_E2E_TMP/display"
Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s "$display_file" ]] && break; sleep 0.05; done
if [[ ! -s "$display_file" ]]; then echo "harness: Xvfb did not start" >&2; kill "$xvfb_pid" 2>/dev/null; exit 1; fi
export DISPLAY=":$(head -n1 "$display_file")"

set +e
"$@"
rc=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $rc
