// xl/charts/chartN.xml from the engine's ChartModel. A 3-D column chart (-4100) is a
// c:bar3DChart with a depth axis; any other type falls back to a clustered 2-D column
// chart. Series references are resolved against the book's cells for the caches.
#include <cmath>
#include <optional>

#include "model/sheet_reference_text.h"
#include "xlsx/parts.h"

namespace xlsx {

namespace {

constexpr int kCatAxisId = 10, kValAxisId = 20, kSerAxisId = 30;
// Series fills: palette entries 24-27 of the old default chart colours, then again.
constexpr const char* kSeriesColors[] = {"9999FF", "993366", "FFFFCC", "CCFFFF"};

// The worksheet of a reference's sheet name, compared without regard to case.
const engine::Worksheet* FindWorksheet(const engine::Workbook& book, std::string_view name) {
  const engine::Sheet* s = book.FindSheet(name);
  if (!s || s->kind() != engine::SheetKind::kWorksheet) return nullptr;
  return static_cast<const engine::Worksheet*>(s);
}

// The cells of a reference in area order, each area row by row. Whole rows or columns
// stop at the sheet's used extent.
std::vector<engine::Cell> ReferenceCells(const engine::Workbook& book,
                                         const engine::SheetReference& ref,
                                         const engine::Worksheet** sheet_out) {
  std::vector<engine::Cell> cells;
  const engine::Worksheet* sheet = FindWorksheet(book, ref.sheet);
  *sheet_out = sheet;
  for (const engine::Area& a : ref.areas) {
    int last_row = a.whole_cols() ? std::min(a.last_row, sheet ? sheet->max_row() : 0) : a.last_row;
    int last_col = a.whole_rows() ? std::min(a.last_col, sheet ? sheet->max_col() : 0) : a.last_col;
    for (int r = a.first_row; r <= last_row; ++r) {
      for (int c = a.first_col; c <= last_col; ++c) {
        cells.push_back(sheet ? sheet->Get(r, c) : engine::Cell{});
      }
    }
  }
  return cells;
}

// A cell as a label: its text, a number by its shortest text; nothing for an empty cell.
std::optional<std::string> CellLabel(const engine::Worksheet* sheet, const engine::Cell& cell) {
  switch (cell.kind) {
    case engine::CellKind::kText:
      return std::string(sheet->Text(cell));
    case engine::CellKind::kNumber:
      return NumberText(cell.number);
    case engine::CellKind::kBool:
      return std::string(cell.boolean ? "TRUE" : "FALSE");
    case engine::CellKind::kError:
      return std::string(engine::ErrorText(cell.error));
    case engine::CellKind::kEmpty:
      break;
  }
  return std::nullopt;
}

// Writes a <c:strRef> element with its cache.
// ECMA-376 Part 1, 21.2.2 (chart elements): strRef.
void WriteStrRef(XmlWriter& w, const engine::Workbook& book, const engine::SheetReference& ref) {
  const engine::Worksheet* sheet;
  std::vector<engine::Cell> cells = ReferenceCells(book, ref, &sheet);
  w.Start("c:strRef");
  w.Element("c:f", engine::SheetReferenceText(ref));
  w.Start("c:strCache");
  w.Val("c:ptCount", static_cast<int>(cells.size()));
  for (size_t i = 0; i < cells.size(); ++i) {
    std::optional<std::string> label = CellLabel(sheet, cells[i]);
    if (!label) continue;
    w.Start("c:pt", {{"idx", static_cast<int>(i)}});
    w.Element("c:v", *label);
    w.End("c:pt");
  }
  w.End("c:strCache");
  w.End("c:strRef");
}

// The most characters a formula holds, in the application's limits.
constexpr size_t kMaxFormulaLength = 8192;

// The category labels' reference as the file names it. A union of areas is written as
// the union of its single cells, in the same order: to the application that is the same
// reference, and LibreOffice then draws one level of labels in order, where it draws a
// union of several-cell areas as a two-level axis out of order. A union of whole rows or
// columns, or one whose cells would pass the length of a formula, stays as it is.
engine::SheetReference CategoryCells(const engine::SheetReference& ref) {
  if (ref.areas.size() < 2) return ref;
  engine::SheetReference cells{ref.sheet, {}};
  for (const engine::Area& a : ref.areas) {
    if (a.whole_rows() || a.whole_cols()) return ref;
    if (static_cast<size_t>(a.rows()) * static_cast<size_t>(a.cols()) >
        kMaxFormulaLength - cells.areas.size()) {
      return ref;
    }
    for (int r = a.first_row; r <= a.last_row; ++r) {
      for (int c = a.first_col; c <= a.last_col; ++c) cells.areas.push_back({r, c, r, c});
    }
  }
  if (engine::SheetReferenceText(cells).size() > kMaxFormulaLength) return ref;
  return cells;
}

// Writes a <c:numRef> element with its cache; a cell without a number has no point, and
// neither has a sum past the largest double, which its cell shows as #NUM!.
// ECMA-376 Part 1, 21.2.2 (chart elements): numRef.
void WriteNumRef(XmlWriter& w, const engine::Workbook& book, const engine::SheetReference& ref) {
  const engine::Worksheet* sheet;
  std::vector<engine::Cell> cells = ReferenceCells(book, ref, &sheet);
  std::string format = "General";
  for (const engine::Cell& c : cells) {
    if (c.kind == engine::CellKind::kNumber) {
      format = book.styles().NumberFormatCode(book.styles().format(c.style).num_fmt);
      break;
    }
  }
  w.Start("c:numRef");
  w.Element("c:f", engine::SheetReferenceText(ref));
  w.Start("c:numCache");
  w.Element("c:formatCode", format);
  w.Val("c:ptCount", static_cast<int>(cells.size()));
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].kind != engine::CellKind::kNumber || !std::isfinite(cells[i].number)) continue;
    w.Start("c:pt", {{"idx", static_cast<int>(i)}});
    w.Element("c:v", NumberText(cells[i].number));
    w.End("c:pt");
  }
  w.End("c:numCache");
  w.End("c:numRef");
}

// Writes a rich-text <c:title> element; axis titles of the value axis run upwards.
// ECMA-376 Part 1, 21.2.2 (chart elements): title.
void WriteTitle(XmlWriter& w, std::string_view text, bool rotated) {
  w.Start("c:title");
  w.Start("c:tx");
  w.Start("c:rich");
  if (rotated) {
    w.Empty("a:bodyPr", {{"rot", -5400000}, {"vert", "horz"}});
  } else {
    w.Empty("a:bodyPr");
  }
  w.Empty("a:lstStyle");
  w.Start("a:p");
  w.Start("a:r");
  if (NeedsPreserve(text)) {
    w.Element("a:t", text, {{"xml:space", "preserve"}});
  } else {
    w.Element("a:t", text);
  }
  w.End("a:r");
  w.End("a:p");
  w.End("c:rich");
  w.End("c:tx");
  w.Val("c:overlay", 0);
  w.End("c:title");
}

// Writes the <c:view3D> element; hPercent is left out while the chart scales itself.
// ECMA-376 Part 1, 21.2.2 (chart elements): view3D.
void WriteView3D(XmlWriter& w, const engine::ChartModel& chart) {
  w.Start("c:view3D");
  w.Val("c:rotX", 15);
  if (!chart.auto_scaling) w.Val("c:hPercent", chart.height_percent);
  w.Val("c:rotY", 20);
  w.Val("c:depthPercent", 100);
  w.Val("c:rAngAx", chart.right_angle_axes ? 1 : 0);
  w.End("c:view3D");
}

// Writes a wall or the floor of a 3-D chart (<c:floor>, <c:sideWall>, <c:backWall>):
// the old default look, gray 25% with a thin gray 50% edge, which sets the pale series
// fills off against the white chart area.
// ECMA-376 Part 1, 21.2.2 (chart elements): floor, sideWall, backWall.
void WriteSurface(XmlWriter& w, const char* tag) {
  w.Start(tag);
  w.Start("c:spPr");
  w.Start("a:solidFill");
  w.Val("a:srgbClr", "C0C0C0");
  w.End("a:solidFill");
  w.Start("a:ln", {{"w", 12700}});
  w.Start("a:solidFill");
  w.Val("a:srgbClr", "808080");
  w.End("a:solidFill");
  w.Val("a:prstDash", "solid");
  w.End("a:ln");
  w.End("c:spPr");
  w.End(tag);
}

// Writes one <c:ser> element.
// ECMA-376 Part 1, 21.2.2 (chart elements): ser.
void WriteSeries(XmlWriter& w, const engine::Workbook& book, const engine::ChartSeries& s,
                 int index) {
  w.Start("c:ser");
  w.Val("c:idx", index);
  w.Val("c:order", index);
  if (!s.name.empty()) {
    w.Start("c:tx");
    WriteStrRef(w, book, s.name);
    w.End("c:tx");
  } else if (!s.literal_name.empty()) {
    w.Start("c:tx");
    w.Element("c:v", s.literal_name);
    w.End("c:tx");
  }
  w.Start("c:spPr");
  w.Start("a:solidFill");
  w.Val("a:srgbClr", kSeriesColors[index % 4]);
  w.End("a:solidFill");
  w.End("c:spPr");
  w.Val("c:invertIfNegative", 0);
  if (!s.categories.empty()) {
    w.Start("c:cat");
    WriteStrRef(w, book, CategoryCells(s.categories));
    w.End("c:cat");
  }
  if (!s.values.empty()) {
    w.Start("c:val");
    WriteNumRef(w, book, s.values);
    w.End("c:val");
  }
  w.End("c:ser");
}

// Writes the elements every axis starts with, from axId to tickLblPos and crossAx.
void WriteAxisCommon(XmlWriter& w, int id, int cross, const engine::ChartAxis& axis,
                     const char* pos, bool gridlines, bool rotated_title) {
  w.Val("c:axId", id);
  w.Start("c:scaling");
  w.Val("c:orientation", "minMax");
  w.End("c:scaling");
  w.Val("c:delete", axis.visible ? 0 : 1);
  w.Val("c:axPos", pos);
  if (gridlines) w.Empty("c:majorGridlines");
  if (axis.has_title) WriteTitle(w, axis.title, rotated_title);
  if (!axis.number_format.empty()) {
    w.Empty("c:numFmt", {{"formatCode", axis.number_format}, {"sourceLinked", 0}});
  } else if (id != kSerAxisId) {
    w.Empty("c:numFmt", {{"formatCode", "General"}, {"sourceLinked", 1}});
  }
  w.Val("c:majorTickMark", "out");
  w.Val("c:minorTickMark", "none");
  w.Val("c:tickLblPos", "nextTo");
  w.Val("c:crossAx", cross);
  w.Val("c:crosses", "autoZero");
}

// Writes the <c:catAx> element.
// ECMA-376 Part 1, 21.2.2 (chart elements): catAx.
void WriteCatAx(XmlWriter& w, const engine::ChartAxis& axis) {
  w.Start("c:catAx");
  WriteAxisCommon(w, kCatAxisId, kValAxisId, axis, "b", false, false);
  w.Val("c:auto", 1);
  w.Val("c:lblAlgn", "ctr");
  w.Val("c:lblOffset", 100);
  w.Val("c:noMultiLvlLbl", 0);
  w.End("c:catAx");
}

// Writes the <c:valAx> element.
// ECMA-376 Part 1, 21.2.2 (chart elements): valAx.
void WriteValAx(XmlWriter& w, const engine::ChartAxis& axis) {
  w.Start("c:valAx");
  WriteAxisCommon(w, kValAxisId, kCatAxisId, axis, "l", true, true);
  w.Val("c:crossBetween", "between");
  w.End("c:valAx");
}

// Writes the <c:serAx> element: the depth axis of a 3-D column chart.
// ECMA-376 Part 1, 21.2.2 (chart elements): serAx.
void WriteSerAx(XmlWriter& w, const engine::ChartAxis& axis) {
  w.Start("c:serAx");
  WriteAxisCommon(w, kSerAxisId, kValAxisId, axis, "b", false, false);
  w.End("c:serAx");
}

// Writes the <c:legend> element.
// ECMA-376 Part 1, 21.2.2 (chart elements): legend, legendPos.
void WriteLegend(XmlWriter& w, const engine::ChartModel& chart) {
  if (!chart.has_legend) return;
  const char* pos = "r";
  switch (chart.legend_position) {
    case engine::LegendPosition::kBottom:
      pos = "b";
      break;
    case engine::LegendPosition::kTop:
      pos = "t";
      break;
    case engine::LegendPosition::kLeft:
      pos = "l";
      break;
    case engine::LegendPosition::kCorner:
      pos = "tr";
      break;
    case engine::LegendPosition::kRight:
      break;
  }
  w.Start("c:legend");
  w.Val("c:legendPos", pos);
  w.Val("c:overlay", 0);
  w.End("c:legend");
}

// Writes the <c:plotArea> element: the chart group and its axes.
// ECMA-376 Part 1, 21.2.2 (chart elements): plotArea, barChart, bar3DChart.
void WritePlotArea(XmlWriter& w, const engine::Workbook& book, const engine::ChartModel& chart) {
  const bool deep = chart.chart_type == engine::ChartType::k3DColumn;
  w.Start("c:plotArea");
  w.Empty("c:layout");
  const char* group = deep ? "c:bar3DChart" : "c:barChart";
  w.Start(group);
  w.Val("c:barDir", "col");
  w.Val("c:grouping", deep ? "standard" : "clustered");
  w.Val("c:varyColors", 0);
  for (size_t i = 0; i < chart.series.size(); ++i) {
    WriteSeries(w, book, chart.series[i], static_cast<int>(i));
  }
  w.Val("c:gapWidth", 150);
  if (deep) w.Val("c:shape", "box");
  w.Val("c:axId", kCatAxisId);
  w.Val("c:axId", kValAxisId);
  if (deep) w.Val("c:axId", kSerAxisId);
  w.End(group);
  WriteCatAx(w, chart.axes[0]);
  WriteValAx(w, chart.axes[1]);
  if (deep) WriteSerAx(w, chart.axes[2]);
  w.End("c:plotArea");
}

}  // namespace

std::string ChartXml(const engine::Workbook& book, const engine::ChartModel& chart) {
  XmlWriter w;
  w.Declaration();
  w.Start("c:chartSpace", {{"xmlns:c", kChartNs}, {"xmlns:a", kDrawingNs}, {"xmlns:r", kRelNs}});
  w.Val("c:roundedCorners", 0);
  w.Start("c:chart");
  if (chart.has_title) WriteTitle(w, chart.title, false);
  w.Val("c:autoTitleDeleted", chart.has_title ? 0 : 1);
  if (chart.chart_type == engine::ChartType::k3DColumn) {
    WriteView3D(w, chart);
    WriteSurface(w, "c:floor");
    WriteSurface(w, "c:sideWall");
    WriteSurface(w, "c:backWall");
  }
  WritePlotArea(w, book, chart);
  WriteLegend(w, chart);
  w.Val("c:plotVisOnly", 1);
  w.Val("c:dispBlanksAs", "gap");
  w.End("c:chart");
  w.End("c:chartSpace");
  return w.Take();
}

}  // namespace xlsx
