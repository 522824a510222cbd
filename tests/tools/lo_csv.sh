#!/usr/bin/env bash
# lo_csv.sh FILE.xlsx OUTDIR
# Has LibreOffice (headless) save every sheet of FILE as CSV in OUTDIR, one file per
# sheet named <FILE stem>-<sheet name>.csv: comma separated, double quotes, UTF-8,
# stored values rather than formatted text. A pivot sheet comes out as LibreOffice's
# own recomputed table.
# Each run uses a private, throw-away LibreOffice profile so that runs in parallel
# never share one, and is stopped after LO_CSV_TIMEOUT seconds (default 120).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: lo_csv.sh FILE.xlsx OUTDIR" >&2
  exit 2
fi
file=$1
outdir=$2
mkdir -p "$outdir"

# Tokens: separator 44 (,), quote 34 ("), charset 76 (UTF-8), first line 1, no column
# formats, default language, quoted-as-text false, detect numbers true, save as shown
# false (stored values, not formatted text), formulas false, remove spaces false,
# sheet -1 (every sheet).
filter='csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'

log=$(bash "$(dirname "${BASH_SOURCE[0]}")/lo_convert.sh" "$file" "$outdir" "$filter" \
  "${LO_CSV_TIMEOUT:-120}")
stem=$(basename "$file")
stem=${stem%.*}
if ! compgen -G "$outdir/$stem-*.csv" >/dev/null; then
  echo "lo_csv.sh: LibreOffice wrote no CSV for $file:" >&2
  echo "$log" >&2
  exit 1
fi
