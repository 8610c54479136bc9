#!/usr/bin/env bash
# Native end-to-end suites: the real executable under Xvfb with a session bus and an unlocked keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! ls e2e/native/*.e2e.ts >/dev/null 2>&1; then echo "no native suites yet"; exit 0; fi
# The suites drive a test build: the same program with WebDriver automation and lifecycle markers.
cmake -S native -B build/native-test -DPROFILE="${PROFILE:-local}" -DQUELVO_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native-test -j"$(nproc)" --target quelvo-desktop
export QUELVO_EXE="$PWD/build/native-test/quelvo-desktop"
exec e2e/native/harness.sh npx vitest run --config e2e/vitest.native.config.ts
