#!/usr/bin/env bash
# Web unit tests (Vitest) and the type check.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsc --noEmit -p .
npx vitest run
