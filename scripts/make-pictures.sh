#!/usr/bin/env bash
# Renders the pictures in docs/images/ from the bundled samples: each report is made
# with its pivot sheet's stored cells (REPORT_PIVOT=cells, so LibreOffice shows our own
# layout and formats instead of rebuilding the table), the data sheet is dropped and the
# pivot sheet fitted to one landscape page, then LibreOffice prints it to PDF and
# pdftoppm turns the page into a PNG; a chart sheet is printed from the report itself. Needs the test dependencies (run-tests.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target corvane velmora tessival orrindel >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in corvane tessival velmora orrindel; do
  case $program in
    corvane | tessival) sample=samples/inventory.txt ;;
    *) sample=samples/spend.txt ;;
  esac
  book=$(REPORT_PIVOT=cells REPORT_OPEN=0 REPORT_OUTPUT_DIR="$work" "build/$program" "$sample" | tail -n 1)
  /usr/bin/python3 - "$book" "$work/$program.xlsx" <<'PY'
import sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in list(wb.worksheets) + list(wb.chartsheets):
    if ws.title != "Sheet1":
        wb.remove(ws)
pivot = wb["Sheet1"]
pivot.page_setup.orientation = "landscape"
pivot.sheet_properties.pageSetUpPr.fitToPage = True
pivot.page_setup.fitToWidth = 1
pivot.page_setup.fitToHeight = 1
wb.save(sys.argv[2])
PY
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf \
    --outdir "$work" "$work/$program.xlsx" >/dev/null 2>&1
  pdftoppm -r 80 -png -f 1 -l 1 "$work/$program.pdf" "$work/$program-pivot"
  cp "$work/$program-pivot"-*.png "docs/images/$program-pivot.png"
  case $program in
    velmora | orrindel)
      # The chart sheet comes first in the report itself (openpyxl would not keep it).
      mkdir -p "$work/chart"
      soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf \
        --outdir "$work/chart" "$book" >/dev/null 2>&1
      pdftoppm -r 80 -png -f 1 -l 1 "$work/chart/$(basename "${book%.xlsx}").pdf" "$work/$program-chart"
      cp "$work/$program-chart"-*.png "docs/images/$program-chart.png"
      ;;
  esac
done
ls -1 docs/images
