#!/usr/bin/env bash
# Starts the local service, then the desktop window against it; stops the service when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run: not wired yet"; exec build/quelvo-desktop
