#!/usr/bin/python3
"""Shows that check_packages.py finds the faults it is there for.

Usage: check_packages_test.py CORVANE VELMORA FIXTURES

Writes a Corvane and a Velmora report from FIXTURES/traces, checks that both pass, then
breaks one part of a copy at a time (a table of faults, each a small edit of the XML as
written) and checks that the consistency check reports each one with the words expected,
and nothing for a copy left intact. With REPORTS_OOXML_XSD set, the schema check must
report an attribute the schema does not know and stay silent about xml:space on <t>.
Exits 0 when every case holds, 1 otherwise, one line per failed case.
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_packages.py")

# (report, part, pattern, replacement, words the finding must hold)
FAULTS = [
    ("corvane", "xl/pivotTables/pivotTable1.xml", r'<rowItems count="\d+"', '<rowItems count="99"',
     "rowItems count=99"),
    ("corvane", "xl/pivotTables/pivotTable1.xml", r'dxfId="0"', 'dxfId="7"',
     "format dxfId=7, but 1 dxfs"),
    # The subtotal fill's colour said in bgColor alone.
    ("corvane", "xl/styles.xml", r'<fgColor rgb="FF00FFFF"/><bgColor', '<bgColor',
     "dxf 0: a solid fill of FF00FFFF in bgColor, but fgColor None"),
    ("corvane", "xl/pivotTables/pivotTable1.xml", r'<location ref="A1:D(\d+)"',
     lambda m: '<location ref="A1:D%d"' % (int(m.group(1)) + 1), "location holds"),
    # Two items swapped: the lines no longer name what the cells show.
    ("velmora", "xl/pivotTables/pivotTable1.xml", r'<item x="(\d+)"/><item x="(\d+)"/>',
     lambda m: '<item x="%s"/><item x="%s"/>' % (m.group(2), m.group(1)), "the line 0 says"),
    ("velmora", "xl/pivotTables/pivotTable1.xml", r'cacheId="1"', 'cacheId="5"',
     "cacheId 5 is not the workbook's id"),
    ("velmora", "xl/pivotCache/pivotCacheDefinition1.xml", r'containsBlank="1" count=',
     'count=', "containsBlank=0, but the items hold m"),
    ("velmora", "xl/pivotCache/pivotCacheDefinition1.xml", r'<sharedItems containsBlank="1" count="(\d+)"',
     lambda m: '<sharedItems containsBlank="1" count="%d"' % (int(m.group(1)) + 1),
     "sharedItems of"),
    ("velmora", "xl/styles.xml", r'<cellXfs count="(\d+)"',
     lambda m: '<cellXfs count="%d"' % (int(m.group(1)) + 1), "cellXfs count="),
    ("velmora", "xl/styles.xml", r'fontId="\d+"', 'fontId="40"', "fontId 40 out of range"),
    ("velmora", "xl/worksheets/sheet2.xml", r'<c r="A2" t="s">', '<c r="A2" s="300" t="s">',
     "style 300 out of range"),
    ("velmora", "xl/worksheets/sheet2.xml", r'<c r="A2" t="s"><v>\d+</v>',
     '<c r="A2" t="s"><v>99999</v>', "shared string 99999, out of range"),
    ("velmora", "xl/sharedStrings.xml", r' count="(\d+)"',
     lambda m: ' count="%d"' % (int(m.group(1)) + 1), "cells name a shared string"),
    ("velmora", "[Content_Types].xml", r'<Override PartName="/xl/charts/chart1.xml"[^>]*/>', '',
     "xl/charts/chart1.xml has the content type application/xml"),
    ("velmora", "xl/worksheets/_rels/sheet1.xml.rels", r'pivotTable1\.xml', 'pivotTable9.xml',
     "which the package lacks"),
    ("velmora", "xl/charts/chart1.xml", r'<c:axId val="30"/></c:bar3DChart>',
     '<c:axId val="31"/></c:bar3DChart>', "names axis 31"),
    ("velmora", "xl/charts/chart1.xml", r'<c:f>Sheet1!', '<c:f>Sheet9!', "names no sheet"),
]


def write_report(program, fixture, folder):
    env = dict(os.environ, REPORT_OUTPUT_DIR=folder, REPORT_OPEN="0")
    env.pop("REPORT_PIVOT", None)
    run = subprocess.run([program, fixture], env=env, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("cannot write a report: %s" % run.stderr.strip())
    return run.stdout.splitlines()[-1]


def edited_copy(source, target, part, pattern, replacement):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for name in zin.namelist():
            data = zin.read(name)
            if name == part:
                text, n = re.subn(pattern, replacement, data.decode(), count=1)
                if n != 1:
                    return False
                data = text.encode()
            zout.writestr(name, data)
    return True


def check(folder, *options):
    run = subprocess.run(["/usr/bin/python3", CHECK] + list(options) + [folder],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    corvane, velmora, fixtures = argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        written = os.path.join(work, "written")
        os.mkdir(written)
        reports = {
            "corvane": write_report(corvane, os.path.join(fixtures, "traces", "inventory.txt"), written),
            "velmora": write_report(velmora, os.path.join(fixtures, "traces", "spend.txt"), written),
        }
        status, out = check(written)
        if status != 0:
            failures.append("the reports as written: status %d\n%s" % (status, out))
        for n, (report, part, pattern, replacement, words) in enumerate(FAULTS):
            folder = os.path.join(work, "fault%d" % n)
            os.mkdir(folder)
            if not edited_copy(reports[report], os.path.join(folder, "r.xlsx"), part, pattern,
                               replacement):
                failures.append("fault %d (%s): %r is not in %s" % (n, words, pattern, part))
                continue
            status, out = check(folder)
            if status != 1 or words not in out:
                failures.append("fault %d: %s %s: want a finding with %r, got status %d:\n%s" %
                                (n, report, part, words, status, out))
        if os.environ.get("REPORTS_OOXML_XSD"):
            status, out = check(written, "--schemas")
            if status != 0:
                failures.append("schemas, the reports as written: status %d\n%s" % (status, out))
            folder = os.path.join(work, "schema")
            os.mkdir(folder)
            edited_copy(reports["velmora"], os.path.join(folder, "r.xlsx"), "xl/styles.xml",
                        r"<cellXfs ", '<cellXfs bogus="1" ')
            status, out = check(folder, "--schemas")
            if status != 1 or "attribute 'bogus'" not in out:
                failures.append("schemas: an unknown attribute: status %d\n%s" % (status, out))
            folder = os.path.join(work, "space")
            os.mkdir(folder)
            edited_copy(reports["velmora"], os.path.join(folder, "r.xlsx"), "xl/sharedStrings.xml",
                        r"<t>", '<t xml:space="preserve">')
            status, out = check(folder, "--schemas")
            if status != 0:
                failures.append("schemas: xml:space on <t> is reported: status %d\n%s" % (status, out))
    for line in failures:
        print(line)
    print("%d fault cases, %d failed" % (len(FAULTS), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
