#!/usr/bin/python3
"""Checks every report workbook in a folder, part by part, as a strict reader would.

Usage: check_packages.py FOLDER             the parts of every FOLDER/*.xlsx against each other
       check_packages.py --schemas FOLDER   every XML part against the ECMA-376 Transitional
                                            schemas in the folder REPORTS_OOXML_XSD names

Consistency: content types cover every part and name no missing one, and each part that
a relationship reaches has its type's content type; every relationship resolves and its
ids are unique; the workbook's sheets and pivot caches resolve; counts
agree with the elements they count (styles, shared strings, cache fields, shared items,
pivot fields, items, row and column lines, formats); every index is in range (cell and
row styles, shared strings, number formats, fonts, fills, dxfs, items, fields, cache
ids, chart axes and cache points); the contains* flags of listed shared items tell the
truth; and each pivot table's location, rowItems and colItems agree with the cells stored
on its sheet (the label of every line; every data cell a number, an error value or the
text for empty cells).

Schemas: each XML part is validated with `xmllint --schema`, by the namespace of its root
element, with one known false alarm filtered out: the schemas type <t> as a simple type,
so xml:space="preserve" on it (which the application writes too) is reported.

Prints one line per finding and exits 1 when there is any, 0 when all is well, and 77
(skipped, saying why) when the folder holds no report or, for --schemas, when
REPORTS_OOXML_XSD names no folder. Run it with Debian's /usr/bin/python3; it needs only the
standard library (and xmllint for --schemas).
"""

import datetime
import multiprocessing
import os
import posixpath
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types"
CHART = "http://schemas.openxmlformats.org/drawingml/2006/chart"
DRAWING = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"

SKIPPED = 77
_OFFICE = "application/vnd.openxmlformats-officedocument."
# The content type a part must have, by the type of the relationship that reaches it.
CONTENT_TYPE_OF = {
    "officeDocument": _OFFICE + "spreadsheetml.sheet.main+xml",
    "worksheet": _OFFICE + "spreadsheetml.worksheet+xml",
    "chartsheet": _OFFICE + "spreadsheetml.chartsheet+xml",
    "styles": _OFFICE + "spreadsheetml.styles+xml",
    "sharedStrings": _OFFICE + "spreadsheetml.sharedStrings+xml",
    "drawing": _OFFICE + "drawing+xml",
    "chart": _OFFICE + "drawingml.chart+xml",
    "pivotTable": _OFFICE + "spreadsheetml.pivotTable+xml",
    "pivotCacheDefinition": _OFFICE + "spreadsheetml.pivotCacheDefinition+xml",
    "pivotCacheRecords": _OFFICE + "spreadsheetml.pivotCacheRecords+xml",
}
# A row or cell start tag with its attributes, and a cell's value when it follows.
ROW_OR_CELL = re.compile(rb"<(row|c)\b([^>]*?)/?>(?:<v>([^<]*)</v>)?")
STYLE_ATTR = re.compile(rb'\ss="(\d+)"')
SHARED_ATTR = re.compile(rb'\st="s"')
COL_STYLE = re.compile(rb'<col\b[^>]*?\sstyle="(\d+)"')
BUILTIN_NUMBER_FORMATS = 164  # ids below it need no <numFmt>


def q(ns, tag):
    return "{%s}%s" % (ns, tag)


def m(tag):
    return q(MAIN, tag)


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def cell_ref(ref):
    """'B4' -> (4, 2)."""
    match = re.fullmatch(r"\$?([A-Z]{1,3})\$?(\d+)", ref)
    if not match:
        raise ValueError("not a cell reference: %r" % ref)
    return int(match.group(2)), column_number(match.group(1))


def area_ref(ref):
    """'A1:D8' -> (1, 1, 8, 4); a single cell is an area of one."""
    parts = ref.split(":")
    top, left = cell_ref(parts[0])
    bottom, right = cell_ref(parts[-1])
    return top, left, bottom, right


def date_serial(text):
    """'2005-01-02T00:00:00' -> 38354.0, counted as the cache writes dates."""
    when = datetime.datetime.fromisoformat(text)
    delta = when - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


def general_text(number):
    """A number as its label shows it: integral without a point, else 15 digits."""
    if number == int(number) and abs(number) < 1e15:
        return str(int(number))
    return "%.15g" % number


def date_text(serial):
    when = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=int(serial))
    if serial < 61:  # the serials before the phantom 29 February 1900
        when += datetime.timedelta(days=1)
    return "%d/%d/%d" % (when.month, when.day, when.year)


class Report:
    """One workbook: its parts, and the findings about them."""

    def __init__(self, path, findings):
        self.defaults = {}
        self.overrides = {}
        self.path = path
        self.name = os.path.basename(path)
        self.findings = findings
        self.zip = zipfile.ZipFile(path)
        self.parts = set(self.zip.namelist())

    def finding(self, part, text):
        self.findings.append("%s: %s: %s" % (self.name, part, text))

    def xml(self, part):
        return ET.fromstring(self.zip.read(part))

    def expect_count(self, part, element, children, what):
        count = element.get("count")
        if count is not None and int(count) != len(children):
            self.finding(part, "%s count=%s but %d elements" % (what, count, len(children)))

    # ---- relationships

    def rels(self, part):
        """{id: (type, resolved target part or None for external)} of a part."""
        folder, name = posixpath.split(part)
        rels_part = posixpath.join(folder, "_rels", name + ".rels")
        out = {}
        if rels_part not in self.parts:
            return out
        for rel in self.xml(rels_part):
            rid, kind, target = rel.get("Id"), rel.get("Type", ""), rel.get("Target", "")
            if rid in out:
                self.finding(rels_part, "relationship id %s used twice" % rid)
            if rel.get("TargetMode") == "External":
                out[rid] = (kind.rsplit("/", 1)[-1], None)
                continue
            resolved = (target.lstrip("/") if target.startswith("/")
                        else posixpath.normpath(posixpath.join(folder, target)))
            short = kind.rsplit("/", 1)[-1]
            if resolved not in self.parts:
                self.finding(rels_part, "%s points at %s, which the package lacks" %
                             (rid, resolved))
            elif short in CONTENT_TYPE_OF and self.content_type(resolved) != CONTENT_TYPE_OF[short]:
                self.finding("[Content_Types].xml", "%s has the content type %s, not %s" %
                             (resolved, self.content_type(resolved), CONTENT_TYPE_OF[short]))
            out[rid] = (short, resolved)
        return out

    def check_rels_sources(self):
        for part in self.parts:
            if "/_rels/" not in "/" + part or not part.endswith(".rels"):
                continue
            folder, name = posixpath.split(part)
            source = posixpath.join(posixpath.dirname(folder), name[:-len(".rels")])
            if source and source not in self.parts:
                self.finding(part, "relationships of %s, which the package lacks" % source)
            self.rels(source)

    # ---- content types

    def check_content_types(self):
        part = "[Content_Types].xml"
        if part not in self.parts:
            self.finding(part, "missing")
            return
        root = self.xml(part)
        self.defaults = {d.get("Extension", "").lower(): d.get("ContentType")
                         for d in root.iter(q(CONTENT_TYPES, "Default"))}
        self.overrides = {}
        for o in root.iter(q(CONTENT_TYPES, "Override")):
            name = o.get("PartName", "").lstrip("/")
            self.overrides[name] = o.get("ContentType")
            if name not in self.parts:
                self.finding(part, "an override names %s, which the package lacks" % name)
        for name in self.parts:
            if name == part or name.endswith("/"):
                continue
            if self.content_type(name) is None:
                self.finding(part, "no content type for %s" % name)

    def content_type(self, name):
        if name in self.overrides:
            return self.overrides[name]
        return self.defaults.get(name.rsplit(".", 1)[-1].lower())

    # ---- styles and shared strings

    def check_styles(self):
        part = "xl/styles.xml"
        root = self.xml(part)
        counted = {}
        for tag in ("numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                    "cellStyles", "dxfs"):
            element = root.find(m(tag))
            children = list(element) if element is not None else []
            if element is not None:
                self.expect_count(part, element, children, tag)
            counted[tag] = children
        formats = {int(f.get("numFmtId")) for f in counted["numFmts"]}
        for tag in ("cellStyleXfs", "cellXfs"):
            for i, xf in enumerate(counted[tag]):
                for attr, table in (("fontId", "fonts"), ("fillId", "fills"),
                                    ("borderId", "borders")):
                    if int(xf.get(attr, "0")) >= len(counted[table]):
                        self.finding(part, "%s %d: %s %s out of range" % (tag, i, attr, xf.get(attr)))
                num_fmt = int(xf.get("numFmtId", "0"))
                if num_fmt >= BUILTIN_NUMBER_FORMATS and num_fmt not in formats:
                    self.finding(part, "%s %d: numFmtId %d is not defined" % (tag, i, num_fmt))
                if tag == "cellXfs" and int(xf.get("xfId", "0")) >= len(counted["cellStyleXfs"]):
                    self.finding(part, "cellXfs %d: xfId out of range" % i)
        self.cell_formats = len(counted["cellXfs"])
        self.dxfs = len(counted["dxfs"])
        # A differential solid fill's colour is in bgColor for the application and in
        # fgColor for readers that take it from there, as they do in cell fills.
        for i, dxf in enumerate(counted["dxfs"]):
            pattern = dxf.find(m("fill") + "/" + m("patternFill"))
            if pattern is None or pattern.get("patternType", "solid") != "solid":
                continue
            colours = [pattern.find(m(tag)) for tag in ("fgColor", "bgColor")]
            said = [None if c is None else c.get("rgb") for c in colours]
            if said[1] is not None and said[0] != said[1]:
                self.finding(part, "dxf %d: a solid fill of %s in bgColor, but fgColor %s" %
                             (i, said[1], said[0]))

    def read_shared_strings(self):
        part = "xl/sharedStrings.xml"
        self.strings = []
        self.string_refs = 0
        if part not in self.parts:
            self.string_count = None
            return
        root = self.xml(part)
        for si in root.findall(m("si")):
            self.strings.append("".join(t.text or "" for t in si.iter(m("t"))))
        self.string_count = root.get("count")
        unique = root.get("uniqueCount")
        if unique is not None and int(unique) != len(self.strings):
            self.finding(part, "uniqueCount=%s but %d <si>" % (unique, len(self.strings)))

    # ---- worksheets

    def scan_styles_and_strings(self, part):
        """The same checks as scan_worksheet without keeping cells, over the part's text:
        a data sheet of a million rows takes seconds this way, not minutes."""
        data = self.zip.read(part)
        for match in ROW_OR_CELL.finditer(data):
            attrs = match.group(2)
            style = STYLE_ATTR.search(attrs)
            if style and int(style.group(1)) >= self.cell_formats:
                self.finding(part, "a %s with style %s out of range" %
                             (match.group(1).decode(), style.group(1).decode()))
            if match.group(1) == b"c" and SHARED_ATTR.search(attrs):
                self.string_refs += 1
                value = match.group(3)
                if value is None or int(value) >= len(self.strings):
                    self.finding(part, "a cell names shared string %s, out of range" %
                                 (value.decode() if value else None))
        for match in COL_STYLE.finditer(data):
            if int(match.group(1)) >= self.cell_formats:
                self.finding(part, "a col with style %s out of range" % match.group(1).decode())

    def scan_worksheet(self, part, keep_cells):
        """Checks cell and row formats and shared string indexes; returns the cells
        {(row, col): (kind, value)} when keep_cells, else None."""
        if not keep_cells:
            self.scan_styles_and_strings(part)
            return None
        cells = {}
        row_number = 0
        col_number = 0
        with self.zip.open(part) as stream:
            for event, element in ET.iterparse(stream, events=("start", "end")):
                tag = element.tag
                if event == "start":
                    if tag == m("row"):
                        row_number = int(element.get("r")) if element.get("r") else row_number + 1
                        col_number = 0
                        if int(element.get("s", "0")) >= self.cell_formats:
                            self.finding(part, "row %d: style %s out of range" %
                                         (row_number, element.get("s")))
                    elif tag == m("col"):
                        if int(element.get("style", "0")) >= self.cell_formats:
                            self.finding(part, "col %s: style out of range" % element.get("min"))
                    continue
                if tag != m("c"):
                    if tag == m("row"):
                        element.clear()
                    continue
                ref = element.get("r")
                if ref:
                    row, col_number = cell_ref(ref)
                    if row != row_number:
                        self.finding(part, "cell %s lies outside its row %d" % (ref, row_number))
                else:
                    col_number += 1
                style = int(element.get("s", "0"))
                if style >= self.cell_formats:
                    self.finding(part, "cell %s: style %d out of range" %
                                 (ref or (row_number, col_number), style))
                kind = element.get("t", "n")
                value = element.findtext(m("v"))
                if kind == "s":
                    self.string_refs += 1
                    if value is None or int(value) >= len(self.strings):
                        self.finding(part, "cell %s: shared string %s out of range" %
                                     (ref or (row_number, col_number), value))
                        value = None
                    else:
                        value = self.strings[int(value)]
                if cells is not None:
                    if kind == "inlineStr":
                        value = "".join(t.text or "" for t in element.iter(m("t")))
                        kind = "s"
                    elif kind == "str":
                        kind = "s"
                    if value is not None:
                        if kind == "n":
                            value = float(value)
                        elif kind == "b":
                            value = value == "1"
                        cells[(row_number, col_number)] = (kind, value)
        return cells

    # ---- pivot caches and tables

    def check_cache(self, part, sheet_names):
        root = self.xml(part)
        source = root.find(m("cacheSource") + "/" + m("worksheetSource"))
        if source is not None and source.get("sheet") not in sheet_names:
            self.finding(part, "the source sheet %r is not in the workbook" % source.get("sheet"))
        fields_element = root.find(m("cacheFields"))
        fields = list(fields_element) if fields_element is not None else []
        if fields_element is not None:
            self.expect_count(part, fields_element, fields, "cacheFields")
        names = set()
        items = []
        for field in fields:
            name = field.get("name")
            if not name or name in names:
                self.finding(part, "cache field name %r empty or repeated" % name)
            names.add(name)
            if int(field.get("numFmtId", "0")) >= BUILTIN_NUMBER_FORMATS:
                pass  # a custom format of styles.xml; checked there
            shared = field.find(m("sharedItems"))
            listed = list(shared) if shared is not None else []
            if shared is not None:
                self.expect_count(part, shared, listed, "sharedItems of %r" % name)
                if listed:
                    self.check_flags(part, name, shared, listed)
            items.append(listed)
        return items

    def check_flags(self, part, name, shared, listed):
        tags = {child.tag for child in listed}
        claims = [
            ("containsString", "1", m("s")),
            ("containsBlank", "0", m("m")),
            ("containsNumber", "0", m("n")),
            ("containsDate", "0", m("d")),
        ]
        dated = shared.get("containsDate") == "1"
        for attr, default, tag in claims:
            said = shared.get(attr, default) == "1"
            if attr == "containsNumber" and dated and not said:
                continue  # numbers among dates: the application names the dates alone
            if said != (tag in tags):
                self.finding(part, "sharedItems of %r: %s=%s, but the items %s %s" %
                             (name, attr, "1" if said else "0",
                              "hold none" if said else "hold", tag.split("}")[1]))
        if shared.get("containsNonDate") == "0" and tags - {m("d"), m("m")}:
            self.finding(part, "sharedItems of %r: containsNonDate=0 beside other items" % name)
        if dated and m("n") in tags and shared.get("containsMixedTypes") != "1":
            self.finding(part, "sharedItems of %r: dates and numbers, not mixed types" % name)
        if dated:
            for attr in ("containsNumber", "minValue", "maxValue"):
                if shared.get(attr) is not None:
                    self.finding(part, "sharedItems of %r: %s beside dates" % (name, attr))
            if shared.get("minDate") is None or shared.get("maxDate") is None:
                self.finding(part, "sharedItems of %r: dates without minDate and maxDate" % name)
                return
            dates = [date_serial(item.get("v")) for item in listed if item.tag == m("d")]
            bounds = (date_serial(shared.get("minDate")), date_serial(shared.get("maxDate")))
            if dates and bounds != (min(dates), max(dates)):
                self.finding(part, "sharedItems of %r: minDate and maxDate are not the first "
                             "and last date" % name)

    def check_table(self, part, cache_items, cache_ids, cells):
        root = self.xml(part)
        table = root.get("name")
        cache_id = root.get("cacheId")
        rels = self.rels(part)
        caches = [target for kind, target in rels.values() if kind == "pivotCacheDefinition"]
        if len(caches) != 1:
            self.finding(part, "%d cache definitions linked, not 1" % len(caches))
        elif cache_ids.get(cache_id) != caches[0]:
            self.finding(part, "cacheId %s is not the workbook's id of %s" % (cache_id, caches[0]))
        fields_element = root.find(m("pivotFields"))
        fields = list(fields_element) if fields_element is not None else []
        if fields_element is not None:
            self.expect_count(part, fields_element, fields, "pivotFields")
        if len(fields) != len(cache_items):
            self.finding(part, "%d pivot fields for %d cache fields" % (len(fields), len(cache_items)))
            return
        field_items = []
        for f, field in enumerate(fields):
            items_element = field.find(m("items"))
            listed = list(items_element) if items_element is not None else []
            if items_element is not None:
                self.expect_count(part, items_element, listed, "items of field %d" % f)
            for item in listed:
                x = item.get("x")
                if x is not None and int(x) >= len(cache_items[f]):
                    self.finding(part, "field %d: item x=%s, but %d shared items" %
                                 (f, x, len(cache_items[f])))
            field_items.append(listed)

        def axis_fields(tag, axis):
            element = root.find(m(tag))
            out = []
            if element is None:
                return out
            children = list(element)
            self.expect_count(part, element, children, tag)
            for field in children:
                x = int(field.get("x"))
                if x != -2 and (x >= len(fields) or fields[x].get("axis") != axis):
                    self.finding(part, "%s: field %d is not on %s" % (tag, x, axis))
                out.append(x)
            return out

        row_fields = axis_fields("rowFields", "axisRow")
        col_fields = axis_fields("colFields", "axisCol")
        data = root.find(m("dataFields"))
        if data is not None:
            self.expect_count(part, data, list(data), "dataFields")
            for d in data:
                if int(d.get("fld")) >= len(fields):
                    self.finding(part, "dataField fld=%s out of range" % d.get("fld"))
        formats = root.find(m("formats"))
        if formats is not None:
            self.expect_count(part, formats, list(formats), "formats")
            for fmt in formats:
                if int(fmt.get("dxfId", "-1")) not in range(self.dxfs):
                    self.finding(part, "format dxfId=%s, but %d dxfs" % (fmt.get("dxfId"), self.dxfs))
                for ref in fmt.iter(m("reference")):
                    if int(ref.get("field")) >= len(fields) and int(ref.get("field")) != 4294967294:
                        self.finding(part, "format reference field %s out of range" % ref.get("field"))

        location = root.find(m("location"))
        top, left, bottom, right = area_ref(location.get("ref"))
        first_header = int(location.get("firstHeaderRow"))
        first_data_row = int(location.get("firstDataRow"))
        first_data_col = int(location.get("firstDataCol"))

        def lines(tag, axis_field_list, count_extent):
            element = root.find(m(tag))
            if element is None:
                return None
            children = list(element)
            self.expect_count(part, element, children, tag)
            if count_extent != len(children):
                self.finding(part, "location holds %d %s lines, %s has %d" %
                             (count_extent, tag[:3], tag, len(children)))
            return children

        row_lines = lines("rowItems", row_fields, bottom - top + 1 - first_data_row)
        col_lines = lines("colItems", col_fields, right - left + 1 - first_data_col)

        def caption(f, position):
            """The label an item shows, as (kind, value) and as text; None when the
            position is not an item of field f."""
            listed = field_items[f]
            if position >= len(listed) or listed[position].get("x") is None:
                return None
            item = cache_items[f][int(listed[position].get("x"))]
            kind = item.tag.split("}")[1]
            v = item.get("v")
            if kind == "s":
                return ("s", v), v
            if kind == "n":
                return ("n", float(v)), general_text(float(v))
            if kind == "d":
                serial = date_serial(v)
                return ("n", serial), date_text(serial)
            if kind == "b":
                return ("b", v == "1"), "TRUE" if v == "1" else "FALSE"
            if kind == "e":
                return ("e", v), v
            return ("s", "(blank)"), "(blank)"

        def walk(children, axis_field_list, place):
            """Checks each line's members against the fields' items and its labels
            against the cells; place(line, level) is the label cell's (row, col)."""
            members = []
            for n, line in enumerate(children or []):
                kind = line.get("t", "data")
                repeat = int(line.get("r", "0"))
                xs = [int(x.get("v", "0")) for x in line.findall(m("x"))]
                if kind == "grand":
                    expect_label(place(n, 0), ("s", "Grand Total"), n)
                    continue
                if not axis_field_list or kind not in ("data", "default"):
                    continue
                members = members[:repeat] + xs
                if len(members) > len(axis_field_list):
                    self.finding(part, "%s line %d has %d members for %d fields" %
                                 (table, n, len(members), len(axis_field_list)))
                    continue
                for level in range(repeat, len(members)):
                    label = caption(axis_field_list[level], members[level])
                    if label is None:
                        self.finding(part, "line %d: member %d is no item of field %d" %
                                     (n, members[level], axis_field_list[level]))
                        break
                    if kind == "default":
                        if level == len(members) - 1:
                            expect_label(place(n, level), ("s", label[1] + " Total"), n)
                    else:
                        expect_label(place(n, level), label[0], n)

        def expect_label(where, want, n):
            if cells is None:
                return
            got = cells.get(where)
            if got != want:
                self.finding(part, "%s: the cell at row %d column %d holds %r, the line %d "
                             "says %r" % (table, where[0], where[1], got, n, want))

        walk(row_lines, row_fields, lambda n, level: (top + first_data_row + n, left + level))
        walk(col_lines, col_fields,
             lambda n, level: (top + first_header + level, left + first_data_col + n))
        if cells is not None and row_lines is not None:
            missing = root.get("missingCaption")
            for r in range(top + first_data_row, bottom + 1):
                for c in range(left + first_data_col, right + 1):
                    got = cells.get((r, c))
                    if got is not None and got[0] not in ("n", "e") and got != ("s", missing):
                        self.finding(part, "%s: data cell at row %d column %d holds %r" %
                                     (table, r, c, got))

    # ---- charts

    def check_chart(self, part, sheet_names):
        root = self.xml(part)
        ids = {}
        for axis in ("catAx", "valAx", "serAx", "dateAx"):
            for element in root.iter(q(CHART, axis)):
                ids[element.find(q(CHART, "axId")).get("val")] = element
        for group in root.find(q(CHART, "chart")).find(q(CHART, "plotArea")):
            named = [a.get("val") for a in group.findall(q(CHART, "axId"))]
            for a in named:
                if a not in ids:
                    self.finding(part, "%s names axis %s, which the plot area lacks" %
                                 (group.tag.split("}")[1], a))
        for axis in ids.values():
            cross = axis.find(q(CHART, "crossAx"))
            if cross is not None and cross.get("val") not in ids:
                self.finding(part, "crossAx %s names no axis" % cross.get("val"))
        for formula in root.iter(q(CHART, "f")):
            for sheet in re.findall(r"(?:'((?:[^']|'')+)'|([^,()!']+))!", formula.text or ""):
                name = (sheet[0].replace("''", "'") if sheet[0] else sheet[1])
                if name not in sheet_names:
                    self.finding(part, "the reference %s names no sheet" % formula.text)
        for cache in list(root.iter(q(CHART, "strCache"))) + list(root.iter(q(CHART, "numCache"))):
            count = int(cache.find(q(CHART, "ptCount")).get("val"))
            for pt in cache.findall(q(CHART, "pt")):
                if int(pt.get("idx")) >= count:
                    self.finding(part, "a cache point idx=%s past ptCount %d" % (pt.get("idx"), count))

    # ---- the whole package

    def check(self):
        self.check_content_types()
        self.check_rels_sources()
        root_rels = self.rels("")
        books = [t for kind, t in root_rels.values() if kind == "officeDocument"]
        if len(books) != 1:
            self.finding("_rels/.rels", "%d workbooks, not 1" % len(books))
            return
        book_part = books[0]
        book = self.xml(book_part)
        book_rels = self.rels(book_part)
        self.check_styles()
        self.read_shared_strings()
        sheets = {}
        for sheet in book.iter(m("sheet")):
            rid = sheet.get(q(REL, "id"))
            if rid not in book_rels or book_rels[rid][0] not in ("worksheet", "chartsheet"):
                self.finding(book_part, "sheet %r: %s is no sheet relationship" %
                             (sheet.get("name"), rid))
                continue
            sheets[sheet.get("name")] = book_rels[rid]
        cache_ids = {}
        for cache in book.iter(m("pivotCache")):
            rid = cache.get(q(REL, "id"))
            if rid not in book_rels or book_rels[rid][0] != "pivotCacheDefinition":
                self.finding(book_part, "pivotCache %s: %s is no cache" % (cache.get("cacheId"), rid))
                continue
            if cache.get("cacheId") in cache_ids:
                self.finding(book_part, "cacheId %s used twice" % cache.get("cacheId"))
            cache_ids[cache.get("cacheId")] = book_rels[rid][1]
        for name, (kind, part) in sheets.items():
            rels = self.rels(part)
            if kind == "chartsheet":
                for dkind, drawing in rels.values():
                    if dkind == "drawing":
                        for ckind, chart in self.rels(drawing).values():
                            if ckind == "chart":
                                self.check_chart(chart, set(sheets))
                continue
            tables = [t for k, t in rels.values() if k == "pivotTable"]
            cells = self.scan_worksheet(part, keep_cells=bool(tables))
            for table in tables:
                caches = [t for k, t in self.rels(table).values() if k == "pivotCacheDefinition"]
                if caches:
                    items = self.check_cache(caches[0], set(sheets))
                    self.check_table(table, items, cache_ids, cells)
        if self.string_count is not None and int(self.string_count) != self.string_refs:
            self.finding("xl/sharedStrings.xml", "count=%s but %d cells name a shared string" %
                         (self.string_count, self.string_refs))


def check_report(path):
    """The findings about one report; a part that cannot even be read is one."""
    findings = []
    try:
        Report(path, findings).check()
    except Exception as error:
        findings.append("%s: %s: %s" % (os.path.basename(path), type(error).__name__, error))
    return findings


# ---- schemas

SCHEMA_OF_NAMESPACE = {
    MAIN: "sml.xsd",
    CHART: "dml-chart.xsd",
    DRAWING: "dml-spreadsheetDrawing.xsd",
    CONTENT_TYPES: "opc-xsd/opc-contentTypes.xsd",
    PKG_REL: "opc-xsd/opc-relationships.xsd",
}
# The one known false alarm: xml:space on <t>, which the schemas type as a simple type.
FALSE_ALARM = re.compile(r"Element '\{[^}]*\}t', attribute '\{http://www\.w3\.org/XML/1998/"
                         r"namespace\}space': The attribute '\{http://www\.w3\.org/XML/1998/"
                         r"namespace\}space' is not allowed\.")
LARGE_PART = 16 << 20  # validated streaming, to bound xmllint's memory


def root_namespace(path):
    for _, element in ET.iterparse(path, events=("start",)):
        return element.tag[1:].split("}")[0] if element.tag.startswith("{") else ""


def validate(schema, paths, findings, names):
    """Runs xmllint over `paths` in batches; a file fails when any error is not the
    false alarm."""
    batches = [[p] for p in paths if os.path.getsize(p) > LARGE_PART]
    small = [p for p in paths if os.path.getsize(p) <= LARGE_PART]
    batches += [small[i:i + 200] for i in range(0, len(small), 200)]
    for batch in batches:
        stream = ["--stream"] if len(batch) == 1 and os.path.getsize(batch[0]) > LARGE_PART else []
        run = subprocess.run(["xmllint", "--noout", "--nonet"] + stream + ["--schema", schema] +
                             batch, capture_output=True, text=True)
        errors = {}
        for line in run.stderr.splitlines():
            if line.endswith(" validates") or line.endswith(" fails to validate"):
                continue
            if FALSE_ALARM.search(line):
                continue
            path = line.split(":", 1)[0]
            errors.setdefault(path, []).append(line)
        for path, lines in errors.items():
            for line in lines[:5]:
                findings.append("%s: %s" % (names.get(path, path), line.replace(path + ":", "", 1)))


def check_schemas(reports, findings):
    folder = os.environ.get("REPORTS_OOXML_XSD", "")
    if not folder or not os.path.isfile(os.path.join(folder, "sml.xsd")):
        print("SKIPPED: no schema folder: set REPORTS_OOXML_XSD to the folder of the ECMA-376 "
              "Transitional schemas (sml.xsd, dml-chart.xsd, opc-xsd/...); scripts/run-tests.sh "
              "sets it to ../shared/ooxml-xsd when that exists")
        return SKIPPED
    with tempfile.TemporaryDirectory() as scratch:
        by_schema = {}
        names = {}
        for n, report in enumerate(reports):
            with zipfile.ZipFile(report) as z:
                for part in z.namelist():
                    if not (part.endswith(".xml") or part.endswith(".rels")):
                        continue
                    path = os.path.join(scratch, str(n), part)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as out:
                        out.write(z.read(part))
                    names[path] = "%s: %s" % (os.path.basename(report), part)
                    ns = root_namespace(path)
                    schema = SCHEMA_OF_NAMESPACE.get(ns)
                    if schema is None:
                        findings.append("%s: no schema for the namespace %r" % (names[path], ns))
                        continue
                    by_schema.setdefault(schema, []).append(path)
        for schema, paths in sorted(by_schema.items()):
            validate(os.path.join(folder, schema), paths, findings, names)
        print("validated %d parts of %d reports" % (sum(map(len, by_schema.values())),
                                                   len(reports)))
    return 0


def main(argv):
    args = argv[1:]
    schemas = "--schemas" in args
    args = [a for a in args if a != "--schemas"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    reports = sorted(os.path.join(args[0], f) for f in os.listdir(args[0]) if f.endswith(".xlsx"))
    if not reports:
        print("SKIPPED: no report in %s: no test that ran wrote one" % args[0])
        return SKIPPED
    findings = []
    if schemas:
        status = check_schemas(reports, findings)
        if status == SKIPPED:
            return status
    else:
        with multiprocessing.Pool(min(6, os.cpu_count() or 1)) as pool:
            for found in pool.map(check_report, reports, chunksize=1):
                findings.extend(found)
        print("checked %d reports" % len(reports))
    unique = list(dict.fromkeys(findings))  # a part read twice reports once
    for line in unique:
        print(line)
    return 1 if unique else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
