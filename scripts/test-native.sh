#!/usr/bin/env bash
# Native unit tests (GoogleTest through ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
ctest --test-dir build/native --output-on-failure -j"$(nproc)"
