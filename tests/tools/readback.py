#!/usr/bin/python3
"""Prints what a report workbook holds, as openpyxl reads it, as JSON.

Usage: readback.py FILE.xlsx [PATH ...]
       readback.py --csv FILE.xlsx OUTDIR

Without PATH the whole dump is printed, indented. Each PATH picks one value out of the
dump by keys joined with "/" (list items by number), e.g. "sheets", "active",
"worksheets/Sheet1/cells/A1/value", "pivots/0/name"; each picked value is printed as
compact JSON on a line of its own, "null" when the path leads nowhere.

With --csv it writes each worksheet's stored values to OUTDIR/<sheet name>.csv instead:
comma separated, double quotes, UTF-8; numbers in their shortest exact form, TRUE and
FALSE, errors as their text, a date-formatted number as its serial number.

Run it with Debian's /usr/bin/python3, which has python3-openpyxl; another python3 that
comes first on PATH may have no openpyxl. openpyxl refuses many malformed parts while
loading, so a load that fails (exit status 1, the reason on stderr) is a finding too.
"""

import csv
import datetime
import json
import os
import sys

import openpyxl
from openpyxl.chartsheet import Chartsheet
from openpyxl.utils.datetime import to_excel


def rich_text(title):
    """The plain text of a chart or axis title, None when there is none."""
    if title is None or title.tx is None or title.tx.rich is None:
        return None
    parts = []
    for paragraph in title.tx.rich.p or []:
        for run in paragraph.r or []:
            parts.append(run.t or "")
    return "".join(parts)


def font_of(font):
    if font is None:
        return None
    return {"name": font.name, "size": font.sz, "bold": bool(font.b)}


def fill_of(fill):
    if fill is None or fill.fill_type is None:
        return None
    colour = fill.fgColor
    return {
        "pattern": fill.fill_type,
        "indexed": colour.indexed if colour is not None and colour.type == "indexed" else None,
        "rgb": colour.rgb if colour is not None and colour.type == "rgb" else None,
    }


def view_of(sheet_views):
    if sheet_views is None or not sheet_views.sheetView:
        return {"zoom": None, "selection": []}
    view = sheet_views.sheetView[0]
    return {
        "zoom": view.zoomScale,
        "selection": [{"active_cell": s.activeCell, "sqref": str(s.sqref) if s.sqref else None}
                      for s in getattr(view, "selection", None) or []],
    }


def worksheet(ws):
    cells = {}
    for row in ws.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            cells[cell.coordinate] = {
                "value": cell.value,
                "type": cell.data_type,
                "number_format": cell.number_format,
                "font": font_of(cell.font),
                "fill": fill_of(cell.fill),
            }
    widths = {}
    for key, dim in ws.column_dimensions.items():
        if dim.width is not None and (dim.customWidth or dim.width):
            widths[key] = {"min": dim.min, "max": dim.max, "width": dim.width}
    row_fonts = {}
    for index, dim in ws.row_dimensions.items():
        if dim.has_style:
            row_fonts[str(index)] = font_of(dim.font)
    dump = {
        "dimensions": ws.dimensions,
        "cells": cells,
        "column_widths": widths,
        "row_fonts": row_fonts,
    }
    dump.update(view_of(ws.views))
    return dump


def reference(data_source):
    """The formula of a series' cat/val/tx reference, or its literal value."""
    if data_source is None:
        return None
    for attr in ("strRef", "numRef", "multiLvlStrRef"):
        ref = getattr(data_source, attr, None)
        if ref is not None:
            return ref.f
    return getattr(data_source, "v", None)


def split_areas(formula):
    """The areas of a reference formula, "(A!$B$3:$E$3,A!$F$2)" or "'S 2'!$A$4", each as
    (sheet, range); commas and parentheses inside quoted sheet names are kept."""
    text = formula[1:-1] if formula.startswith("(") and formula.endswith(")") else formula
    areas, current, quoted = [], "", False
    for ch in text:
        if ch == "'":
            quoted = not quoted
        if ch == "," and not quoted:
            areas.append(current)
            current = ""
        else:
            current += ch
    areas.append(current)
    out = []
    for area in areas:
        sheet, _, cells = area.rpartition("!")
        if sheet.startswith("'") and sheet.endswith("'"):
            sheet = sheet[1:-1].replace("''", "'")
        out.append((sheet, cells.replace("$", "")))
    return out


def cell_values(wb, formula):
    """The values of the cells a reference formula names, area by area, row by row;
    None when it names a sheet the workbook does not have."""
    if formula is None:
        return None
    values = []
    for sheet, cells in split_areas(formula):
        if sheet not in wb.sheetnames:
            return None
        block = wb[sheet][cells]
        if not isinstance(block, tuple):
            block = ((block,),)
        elif block and not isinstance(block[0], tuple):
            block = (block,)
        for row in block:
            values.extend(c.value for c in row)
    return values


def axis(ax):
    if ax is None:
        return None
    return {
        "delete": ax.delete,
        "title": rich_text(ax.title),
        "num_fmt": ax.numFmt.formatCode if ax.numFmt is not None else None,
    }


def surface_fill(surface):
    """The solid fill colour of a 3-D chart's floor or wall, None when it has none."""
    if surface is None or surface.spPr is None or surface.spPr.solidFill is None:
        return None
    colour = surface.spPr.solidFill
    srgb = colour.srgbClr
    return getattr(srgb, "val", srgb)


def series(wb, s):
    """A series' references and, under "*_cells", the values of the cells they name."""
    refs = {"name": reference(s.tx), "cat": reference(s.cat), "val": reference(s.val)}
    out = dict(refs)
    for key, formula in refs.items():
        out[key + "_cells"] = cell_values(wb, formula)
    return out


def chart(wb, ch):
    view3d = getattr(ch, "view3D", None)
    return {
        "type": type(ch).__name__,
        "bar_dir": getattr(ch, "barDir", None),
        "grouping": getattr(ch, "grouping", None),
        "series": [series(wb, s) for s in ch.series],
        "title": rich_text(ch.title),
        "x_axis": axis(getattr(ch, "x_axis", None)),
        "y_axis": axis(getattr(ch, "y_axis", None)),
        "z_axis": axis(getattr(ch, "z_axis", None)),
        "legend_position": ch.legend.position if ch.legend is not None else None,
        "view3d": None if view3d is None else {"r_ang_ax": view3d.rAngAx,
                                               "h_percent": view3d.hPercent},
        "floor": surface_fill(getattr(ch, "floor", None)),
        "side_wall": surface_fill(getattr(ch, "sideWall", None)),
        "back_wall": surface_fill(getattr(ch, "backWall", None)),
    }


def chartsheet(wb, cs):
    dump = {"charts": [chart(wb, c) for c in cs._charts]}
    dump.update(view_of(cs.sheetViews))
    return dump


def field_names(pivot, fields):
    names = []
    for field in fields or []:
        if field.x == -2:
            names.append("(values)")
        else:
            names.append(pivot.cache.cacheFields[field.x].name)
    return names


def pivot_format(fmt):
    """A pivot format: its dxf index and the area it applies to."""
    area = fmt.pivotArea
    return {
        "dxf_id": fmt.dxfId,
        "data_only": area.dataOnly,
        "label_only": bool(area.labelOnly),
        "field_position": area.fieldPosition,
        "references": [{"field": r.field, "default_subtotal": bool(r.defaultSubtotal)}
                       for r in area.references or []],
    }


def dxf(style):
    """A differential format: its font and fill, each None when it has none; the fill's
    colours as bgColor (where the application reads a solid fill's) and fgColor (where
    openpyxl, LibreOffice and others read a cell's solid fill) say them."""
    font = style.font
    fill = style.fill
    return {
        "font": None if font is None else {"name": font.name, "size": font.sz,
                                           "bold": font.b, "italic": font.i},
        "fill": None if fill is None else {
            "pattern": fill.fill_type,
            "rgb": fill.bgColor.rgb if fill.bgColor is not None else None,
            "fg_rgb": fill.fgColor.rgb if fill.fgColor is not None else None},
    }


def cache_field(field):
    """A cache field: its number format, whether it holds dates (and the first and last),
    numbers or mixed types, and its listed items (a date as a datetime, a number as a
    float)."""
    shared = field.sharedItems
    return {
        "name": field.name,
        "num_fmt_id": field.numFmtId,
        "contains_date": bool(shared.containsDate),
        "dates": None if not shared.containsDate else [shared.minDate, shared.maxDate],
        "contains_number": bool(shared.containsNumber),
        "mixed": bool(shared.containsMixedTypes),
        "items": [getattr(item, "v", None) for item in shared._fields],
    }


def pivot(sheet_title, pt):
    source = pt.cache.cacheSource.worksheetSource if pt.cache.cacheSource else None
    return {
        "sheet": sheet_title,
        "name": pt.name,
        "location": pt.location.ref,
        "row_fields": field_names(pt, pt.rowFields),
        "col_fields": field_names(pt, pt.colFields),
        "data_fields": [{"name": d.name, "num_fmt_id": d.numFmtId, "subtotal": d.subtotal}
                        for d in pt.dataFields],
        "missing_caption": pt.missingCaption,
        "cache_source": None if source is None else {"sheet": source.sheet, "ref": source.ref},
        "formats": [pivot_format(f) for f in pt.formats],
        "cache_fields": [cache_field(f) for f in pt.cache.cacheFields],
        "refresh_on_load": bool(pt.cache.refreshOnLoad),
        "save_data": bool(pt.cache.saveData),
    }


def dump_workbook(path):
    wb = openpyxl.load_workbook(path)
    dump = {
        "sheets": wb.sheetnames,
        "active": wb.active.title if wb.active is not None else None,
        "worksheets": {},
        "chartsheets": {},
        "pivots": [],
        "dxfs": [dxf(d) for d in wb._differential_styles.dxf],
    }
    for sheet in wb._sheets:
        if isinstance(sheet, Chartsheet):
            dump["chartsheets"][sheet.title] = chartsheet(wb, sheet)
        else:
            dump["worksheets"][sheet.title] = worksheet(sheet)
            dump["pivots"].extend(pivot(sheet.title, pt) for pt in sheet._pivots)
    return dump


def pick(dump, path):
    node = dump
    for key in path.split("/"):
        if isinstance(node, list):
            try:
                node = node[int(key)]
            except (ValueError, IndexError):
                return None
        elif isinstance(node, dict):
            if key not in node:
                return None
            node = node[key]
        else:
            return None
    return node


def stored_text(value):
    """A stored value as the text a CSV of raw values shows."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        value = to_excel(value)
    if isinstance(value, float):
        return repr(value)
    return str(value)


def write_csv(path, outdir):
    wb = openpyxl.load_workbook(path)
    os.makedirs(outdir, exist_ok=True)
    for ws in wb.worksheets:
        with open(os.path.join(outdir, ws.title + ".csv"), "w", encoding="utf-8",
                  newline="") as f:
            out = csv.writer(f, lineterminator="\n")
            for row in ws.iter_rows(values_only=True):
                out.writerow([stored_text(v) for v in row])


def main(argv):
    if len(argv) == 4 and argv[1] == "--csv":
        try:
            write_csv(argv[2], argv[3])
        except Exception as error:  # any refusal while loading is the finding
            print("readback: %s: %s: %s" % (argv[2], type(error).__name__, error),
                  file=sys.stderr)
            return 1
        return 0
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        dump = dump_workbook(argv[1])
    except Exception as error:  # any refusal while loading is the finding
        print("readback: %s: %s: %s" % (argv[1], type(error).__name__, error), file=sys.stderr)
        return 1
    if len(argv) == 2:
        print(json.dumps(dump, indent=1, ensure_ascii=False, default=str))
    else:
        for path in argv[2:]:
            print(json.dumps(pick(dump, path), ensure_ascii=False, default=str))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
