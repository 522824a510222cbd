// xl/chartsheets/sheetN.xml: the chart sheet's view (zoom, selected tab) and the link to
// its drawing.
#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Writes the <sheetViews> element.
void WriteChartsheetViews(XmlWriter& w, const engine::ChartSheet& sheet, bool active) {
  w.Start("sheetViews");
  if (active) {
    w.Empty("sheetView", {{"tabSelected", 1}, {"zoomScale", sheet.zoom()}, {"workbookViewId", 0}});
  } else {
    w.Empty("sheetView", {{"zoomScale", sheet.zoom()}, {"workbookViewId", 0}});
  }
  w.End("sheetViews");
}

}  // namespace

std::string ChartsheetXml(const engine::ChartSheet& sheet, bool active) {
  XmlWriter w;
  w.Declaration();
  w.Start("chartsheet", {{"xmlns", kMainNs}, {"xmlns:r", kRelNs}});
  w.Empty("sheetPr");
  WriteChartsheetViews(w, sheet, active);
  w.Empty("pageMargins", {{"left", 0.75},
                          {"right", 0.75},
                          {"top", 1},
                          {"bottom", 1},
                          {"header", 0.5},
                          {"footer", 0.5}});
  w.Empty("drawing", {{"r:id", "rId1"}});
  w.End("chartsheet");
  return w.Take();
}

}  // namespace xlsx
