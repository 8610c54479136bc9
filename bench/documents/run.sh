#!/usr/bin/env bash
# Opens long PDFs, a 100,000-row CSV and a 5,000-row workbook in the document viewer (Chromium)
# and prints time to first page, memory, what two quick zooms cost, rows built while scrolling, and the first bundle's size.
# `run.sh pdf` takes only the PDF figures, `run.sh zoom` only two quick zooms on the 300-page PDF.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec npx tsx bench/documents/bench.mts "$@"
