#!/usr/bin/env bash
# File-read benchmark: a 32 MiB file read by the page as one byte array, in the same run three
# ways: handed to the page's web process and taken as an ArrayBuffer (what fetchFile does), through
# the app origin's local-file route (a fetch streamed from the file), and through fs:read-file
# (base64 text over the bridge). Prints, for each, the time from the request to the bytes in the
# page and how much all the program's processes (the executable and WebKit's) grew at peak,
# against the file's size; then the hand-over's figures against its targets (0.5 s, 2x the file)
# and against the other two. Prints figures only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source bench/native-builds.sh
build_test_targets quelvo-desktop

QUELVO_EXE="$test_build/quelvo-desktop" e2e/native/harness.sh npx tsx bench/file-read/measure.mts \
  2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
