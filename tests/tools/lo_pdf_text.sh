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
[ -f "$file" ] || { echo "lo_pdf_text.sh: $file: no such file" >&2; exit 1; }

soffice=$(command -v soffice || command -v libreoffice || true)
[ -n "$soffice" ] || { echo "lo_pdf_text.sh: soffice not found (scripts/install-test-deps.sh installs it)" >&2; exit 1; }
command -v pdftotext >/dev/null || { echo "lo_pdf_text.sh: pdftotext not found (scripts/install-test-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lo-pdf.XXXXXX")
trap 'rm -rf "$work"' EXIT

# HOME too points into the profile: LibreOffice writes other state below it.
if ! HOME="$work" timeout --kill-after=10 "${LO_PDF_TIMEOUT:-120}" \
  "$soffice" -env:UserInstallation="file://$work/user" --headless --norestore \
  --nologo --nolockcheck --convert-to pdf --outdir "$work/out" "$file" \
  </dev/null >"$work/log" 2>&1; then
  echo "lo_pdf_text.sh: LibreOffice failed on $file:" >&2
  cat "$work/log" >&2
  exit 1
fi
stem=$(basename "$file")
stem=${stem%.*}
pdf="$work/out/$stem.pdf"
if [ ! -f "$pdf" ]; then
  echo "lo_pdf_text.sh: LibreOffice wrote no PDF for $file:" >&2
  cat "$work/log" >&2
  exit 1
fi
pdftotext -enc UTF-8 "$pdf" -
