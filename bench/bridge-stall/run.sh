#!/usr/bin/env bash
# Bridge stall benchmark: while the page of "main" sends or receives big payloads over the IPC
# bridge (a 50 MiB fs write-file, a 50 MiB fs read-file, a read-dir of 50,000 entries, one line of
# 50 MiB through the line reader, a 20 MiB api_fetch reply, a write over the size limit, a read-file
# of 200 MiB, a 100 MiB api_fetch reply while four 50 MiB hand-overs wait untaken, a raw 300 MiB
# message with a wrong key, 20,000 empty hand-overs never taken), or reads a 64 MiB file through the
# local-file route (as it is, and while it grows to 1 GiB 50 ms after the request), a second app
# window pings the bridge without pause; prints the longest ping round trip during each operation
# beside an idle baseline, and how each operation ended. Target: no gap over 100 ms on a quiet
# machine. A ping is answered on the UI thread, so its
# longest round trip is the longest time the UI thread was held. Prints figures only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source bench/native-builds.sh
build_test_targets quelvo-desktop

QUELVO_EXE="$test_build/quelvo-desktop" e2e/native/harness.sh npx tsx bench/bridge-stall/measure.mts \
  2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
