#!/usr/bin/env bash
# lo_pdf_text.sh FILE.xlsx
# Has LibreOffice (headless) print FILE to PDF, every sheet in tab order, and prints the
# PDF's text as pdftotext reads it: in reading order, a form feed after each page. A
# chart comes out with its labels as LibreOffice draws them.
# Each run uses a private, throw-away LibreOffice profile so that runs in parallel
# never share one, and is stopped after LO_PDF_TIMEOUT seconds (default 120).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: lo_pdf_text.sh FILE.xlsx" >&2
  exit 2
fi
file=$1
command -v pdftotext >/dev/null || { echo "lo_pdf_text.sh: pdftotext not found (scripts/install-test-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lo-pdf.XXXXXX")
trap 'rm -rf "$work"' EXIT

log=$(bash "$(dirname "${BASH_SOURCE[0]}")/lo_convert.sh" "$file" "$work/out" pdf \
  "${LO_PDF_TIMEOUT:-120}")
stem=$(basename "$file")
stem=${stem%.*}
pdf="$work/out/$stem.pdf"
if [ ! -f "$pdf" ]; then
  echo "lo_pdf_text.sh: LibreOffice wrote no PDF for $file:" >&2
  echo "$log" >&2
  exit 1
fi
pdftotext -enc UTF-8 "$pdf" -
