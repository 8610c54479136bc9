#!/usr/bin/env bash
# Native unit tests (GoogleTest through ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
# `make build` builds only the executable; the unit-test programs are built here.
cmake --build build/native -j"$(nproc)"
ctest --test-dir build/native --output-on-failure -j"$(nproc)"
