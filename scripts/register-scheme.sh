#!/usr/bin/env bash
# Registers the "quelvo" URL scheme for the current user: a desktop file under the user's data
# directory whose Exec line starts the given executable with the URL, made the default handler
# of x-scheme-handler/quelvo. Usage: scripts/register-scheme.sh <absolute path of the executable>
set -euo pipefail
# Characters the desktop-entry format reserves inside Exec arguments.
reserved='[[:space:]"'"'"'\\<>~|&;$*?#()`]'

# One argument of an Exec line, written as the desktop-entry format asks: as it is when it holds
# no reserved character, otherwise in double quotes with ", `, $ and \ escaped by a backslash; a
# literal "%" is "%%"; and the value as a whole escapes each backslash once more.
exec_argument() {
  local arg="${1//%/%%}"
  if [[ "$arg" == *$reserved* ]]; then
    arg="${arg//\\/\\\\}"
    arg="${arg//\"/\\\"}"
    arg="${arg//\`/\\\`}"
    arg="${arg//\$/\\\$}"
    arg="\"$arg\""
  fi
  printf '%s' "${arg//\\/\\\\}"
}
[[ "${1:-}" == --print-exec-argument ]] && { exec_argument "$2"; exit 0; }

exe="${1:?usage: register-scheme.sh <executable>}"
[[ "$exe" == /* ]] || { echo "register-scheme: the executable must be an absolute path" >&2; exit 2; }
exec_line="$(exec_argument "$exe") %u"
if [[ "$exe" == *$reserved* ]]; then
  # Correct for every desktop environment, but the generic mode of xdg-open (no desktop
  # environment detected) takes the first word of the Exec line verbatim and cannot start it.
  echo "register-scheme: the path $exe has characters that xdg-open without a desktop environment cannot start; sign-in links may not come back (build in a folder without spaces or quotes)" >&2
fi

apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
desktop_id="io.quelvo.desktop.desktop"
mkdir -p "$apps"
cat >"$apps/$desktop_id" <<DESKTOP
[Desktop Entry]
Type=Application
Name=qUELVo Desktop
Exec=$exec_line
Terminal=false
NoDisplay=true
MimeType=x-scheme-handler/quelvo;
DESKTOP
# Browsers that hand custom-scheme links to the desktop portal look the handler up in the MIME
# cache of this folder; without a refresh they answer "No apps available" and sign-in never returns.
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps"
else
  echo "register-scheme: update-desktop-database is missing (package desktop-file-utils): sign-in links may not reach the app" >&2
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
