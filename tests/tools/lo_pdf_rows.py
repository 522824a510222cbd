#!/usr/bin/python3
"""lo_pdf_rows.py FILE.xlsx

Has LibreOffice (headless) print FILE to PDF, every sheet in tab order, and prints what a
reader sees of each printed row: one line per row of text, "<page> <fill> <text>", where
<fill> is the row's background colour as RRGGBB (the commonest colour that is not a grey
in the middle of the row's band across the page) or "none", and <text> the row's words left to right,
single blanks between them. The first line is "version <LibreOffice's version>".

Words are grouped into rows by their baseline band (pdftotext -bbox-layout); colours are
read from the page drawn at 72 dots per inch (pdftoppm), so one pixel is one point.
Each run uses a private, throw-away LibreOffice profile, and is stopped after
LO_PDF_TIMEOUT seconds (default 120).
"""
import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def fail(message):
    print("lo_pdf_rows.py: " + message, file=sys.stderr)
    sys.exit(1)


def soffice():
    path = shutil.which("soffice") or shutil.which("libreoffice")
    if not path:
        fail("soffice not found (scripts/install-test-deps.sh installs it)")
    return path


def version(program, env):
    out = subprocess.run([program, "--version"], env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=120).stdout
    match = re.search(r"LibreOffice (\d+(?:\.\d+)+)", out)
    return match.group(1) if match else "unknown"


def read_ppm(path):
    """Width, height and the RGB bytes of a binary PPM (P6, maxval 255)."""
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        fail(path + ": not a P6 image of 8-bit channels")
    return int(fields[1]), int(fields[2]), data[at + 1:]


def band_fill(image, top, bottom):
    width, height, pixels = image
    counts = collections.Counter()
    # The middle of the words' box: a tall font's box reaches into the rows beside it.
    middle, half = (top + bottom) / 2, max(1.0, (bottom - top) / 5)
    for y in range(max(0, int(middle - half)), min(height, int(middle + half) + 1)):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        for x in range(0, 3 * width, 3):
            r, g, b = row[x], row[x + 1], row[x + 2]
            if max(r, g, b) - min(r, g, b) > 24:  # not white, black or a grey
                counts["%02X%02X%02X" % (r, g, b)] += 1
    if not counts:
        return "none"
    colour, n = counts.most_common(1)[0]
    return colour if n >= 20 else "none"


def main():
    if len(sys.argv) != 2:
        print("usage: lo_pdf_rows.py FILE.xlsx", file=sys.stderr)
        sys.exit(2)
    source = sys.argv[1]
    if not os.path.isfile(source):
        fail(source + ": no such file")
    for tool in ("pdftotext", "pdftoppm"):
        if not shutil.which(tool):
            fail(tool + " not found (scripts/install-test-deps.sh installs it)")
    program = soffice()
    work = tempfile.mkdtemp(prefix="lo-rows.", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        # HOME too points into the profile: LibreOffice writes other state below it.
        env = dict(os.environ, HOME=work)
        print("version " + version(program, env))
        convert = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lo_convert.sh")
        run = subprocess.run(
            ["/bin/bash", convert, source, work + "/out", "pdf",
             os.environ.get("LO_PDF_TIMEOUT", "120")],
            stdin=subprocess.DEVNULL, capture_output=True, text=True)
        stem = os.path.splitext(os.path.basename(source))[0]
        pdf = os.path.join(work, "out", stem + ".pdf")
        if run.returncode != 0 or not os.path.isfile(pdf):
            fail("LibreOffice wrote no PDF for " + source + ":\n" + run.stdout + run.stderr)
        subprocess.run(["pdftotext", "-bbox-layout", pdf, work + "/boxes.html"], check=True)
        subprocess.run(["pdftoppm", "-r", "72", pdf, work + "/page"], check=True)
        images = sorted(glob.glob(work + "/page-*.ppm"),
                        key=lambda p: int(re.search(r"-(\d+)\.ppm$", p).group(1)))
        ns = {"h": "http://www.w3.org/1999/xhtml"}
        pages = ET.parse(work + "/boxes.html").getroot().findall(".//h:page", ns)
        for number, (page, image_path) in enumerate(zip(pages, images), start=1):
            image = read_ppm(image_path)
            rows = []  # [top, bottom, [(x, word)]]
            for word in page.iter("{http://www.w3.org/1999/xhtml}word"):
                top, bottom = float(word.get("yMin")), float(word.get("yMax"))
                for row in rows:
                    if abs(row[0] - top) < 2 and abs(row[1] - bottom) < 2:
                        row[2].append((float(word.get("xMin")), word.text or ""))
                        break
                else:
                    rows.append([top, bottom, [(float(word.get("xMin")), word.text or "")]])
            for top, bottom, words in sorted(rows):
                text = " ".join(w for _, w in sorted(words))
                print("%d %s %s" % (number, band_fill(image, top, bottom), text))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
