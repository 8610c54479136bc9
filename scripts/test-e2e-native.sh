#!/usr/bin/env bash
# Native end-to-end suites: the real executable under Xvfb with a session bus and an unlocked keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! ls e2e/native/*.e2e.ts >/dev/null 2>&1; then echo "no native suites yet"; exit 0; fi
exec e2e/native/harness.sh npx vitest run --config e2e/vitest.native.config.ts
