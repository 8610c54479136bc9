#!/usr/bin/env bash
# Browser end-to-end suites: Playwright on Debian's Chromium against the local service.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! ls e2e/browser/*.e2e.ts >/dev/null 2>&1; then echo "no browser suites yet"; exit 0; fi
npx vitest run --config e2e/vitest.browser.config.ts
