#!/usr/bin/env bash
# Installs what the build, the local service and the tests need: Debian packages, then npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

# The web build (Vite) needs Node.js 20.19+ or 22.12+. Debian 12's own package is 18.x, so a
# missing or older Node.js stops here with what to do rather than failing later inside the build.
node_needed="Node.js 20.19 or newer (or 22.12+)"
node_recent_enough() {
  # $1: a version such as 20.19.2 or v22.12.0
  local major minor
  IFS=. read -r major minor _ <<<"${1#v}"
  [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]] || return 1
  ((major > 22 || (major == 22 && minor >= 12) || (major == 20 && minor >= 19)))
}
node_advice="install it from https://nodejs.org (or NodeSource's Debian packages), make sure 'node' and 'npm' are on PATH, then run this again"
if command -v node >/dev/null; then
  node_version="$(node --version)"
  if ! node_recent_enough "$node_version"; then
    echo "setup: qUELVo needs $node_needed, but 'node' is $node_version: $node_advice." >&2
    exit 1
  fi
else
  # No Node.js yet: only the system's package will do when it is recent enough.
  candidate="$(apt-cache policy nodejs 2>/dev/null | awk '/Candidate:/ { print $2 }')"
  if ! node_recent_enough "${candidate#*:}"; then
    echo "setup: qUELVo needs $node_needed and this system offers ${candidate:-none}: $node_advice." >&2
    exit 1
  fi
fi

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev libdbus-1-dev
  libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev libcurl4-openssl-dev ca-certificates
  nodejs npm
  xvfb xauth x11-utils twm dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver chromium xdotool imagemagick
  desktop-file-utils xdg-utils
  libreoffice-core-nogui libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui python3-uno util-linux
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from outside Debian's archive; only ask apt for it when no node is on PATH.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "installing Debian packages: ${missing[*]}"
  # A newcomer is usually not root: ask for the rights through sudo then.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  ((EUID == 0)) || as_root=(sudo "${as_root[@]}")
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
