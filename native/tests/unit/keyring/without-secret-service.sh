#!/usr/bin/env bash
# Runs a command on a private session bus that has no Secret Service and cannot start one
# (no service directories, so nothing is bus-activated).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export HOME=$tmp
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session --config-file="$tmp/bus.conf" -- "$@"
