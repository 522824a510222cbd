#!/usr/bin/env bash
# Renders the pictures in docs/images/ from the bundled samples, as LibreOffice (the
# soffice on PATH; the tests' 25.2) shows them: <program>-pivot.png is the default report,
# whose live pivot table LibreOffice lays out anew in its own style, and
# <program>-pivot-cells.png the report made with REPORT_PIVOT=cells, the pivot sheet's
# stored cells and formats as the report made them. The pivot sheet is fitted to one
# landscape page (a print setting added to a copy, nothing else changed), LibreOffice prints
# the copies to PDF in one run and pdftoppm turns the pivot sheet's page into a PNG; a
# chart sheet is printed from the default report. Needs the test dependencies
# (run-tests.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target corvane velmora tessival orrindel >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/books" "$work/print"
for program in corvane tessival velmora orrindel; do
  case $program in
    corvane | tessival) sample=samples/inventory.txt ;;
    *) sample=samples/spend.txt ;;
  esac
  for pivot in table cells; do
    mkdir -p "$work/books/$pivot"
    book=$(REPORT_PIVOT=$pivot REPORT_OPEN=0 REPORT_OUTPUT_DIR="$work/books/$pivot" \
      "build/$program" "$sample" | tail -n 1)
    name=$program-pivot
    [ "$pivot" = cells ] && name=$program-pivot-cells
    # A copy with the pivot sheet ("Sheet1") fitted to one landscape page; prints its page
    # number (the sheets before it, a chart sheet among them, take one page each).
    /usr/bin/python3 - "$book" "$work/print/$name.xlsx" >"$work/print/$name.page" <<'PY'
import re
import sys
import zipfile

source = zipfile.ZipFile(sys.argv[1])
workbook = source.read("xl/workbook.xml").decode()
rels = source.read("xl/_rels/workbook.xml.rels").decode()
sheets = re.findall(r'<sheet name="([^"]*)" sheetId="\d+" r:id="([^"]*)"/>', workbook)
rid = next(r for name, r in sheets if name == "Sheet1")
target = "xl/" + re.search(r'Id="%s" Type="[^"]*" Target="([^"]*)"' % rid, rels).group(1)
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as copy:
    for entry in source.infolist():
        data = source.read(entry.filename)
        if entry.filename == target:
            xml = data.decode()
            xml = re.sub(r"(<worksheet[^>]*>)", r'\1<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>', xml, 1)
            xml = re.sub(r"(<pageMargins[^>]*/>)",
                         r'\1<pageSetup orientation="landscape" fitToWidth="1" fitToHeight="1"/>', xml, 1)
            data = xml.encode()
        copy.writestr(entry, data)
print([name for name, _ in sheets].index("Sheet1") + 1)
PY
  done
done
HOME="$work" soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
  --convert-to pdf --outdir "$work/print" "$work"/print/*.xlsx >/dev/null 2>&1
for program in corvane tessival velmora orrindel; do
  for name in "$program-pivot" "$program-pivot-cells"; do
    page=$(cat "$work/print/$name.page")
    pdftoppm -r 80 -png -f "$page" -l "$page" -singlefile "$work/print/$name.pdf" "$work/$name"
    cp "$work/$name.png" "docs/images/$name.png"
  done
  case $program in
    velmora | orrindel)
      pdftoppm -r 80 -png -f 1 -l 1 -singlefile "$work/print/$program-pivot.pdf" "$work/$program-chart"
      cp "$work/$program-chart.png" "docs/images/$program-chart.png"
      ;;
  esac
done
ls -1 docs/images
