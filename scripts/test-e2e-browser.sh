#!/usr/bin/env bash
# Browser end-to-end suites: Playwright on Debian's Chromium against the local service.
# The hosted-app suites need the built web app (make build) or QUELVO_DIST pointing at one.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! ls e2e/browser/*.e2e.ts >/dev/null 2>&1; then echo "no browser suites yet"; exit 0; fi
if [[ ! -x "${CHROMIUM_PATH:-/usr/bin/chromium}" ]]; then
  echo "Chromium not found at ${CHROMIUM_PATH:-/usr/bin/chromium}: run scripts/setup.sh" >&2
  exit 1
fi
if [[ ! -f "${QUELVO_DIST:-dist}/index.html" ]]; then
  echo "no built web app in ${QUELVO_DIST:-dist}: run make build first" >&2
  exit 1
fi
npx vitest run --config e2e/vitest.browser.config.ts
