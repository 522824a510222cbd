// [Content_Types].xml: a default for rels and xml, an override for every part.
#include "xlsx/parts.h"

namespace xlsx {

namespace {

// The common start of the override types; WriteOverride adds the rest, such as
// "spreadsheetml.styles+xml".
constexpr char kOffice[] = "application/vnd.openxmlformats-officedocument.";

// Writes one <Override> element.
void WriteOverride(XmlWriter& w, const std::string& part, const char* type) {
  std::string content_type = std::string(kOffice) + type;
  // The layout's paths have no leading slash, but a PartName must begin with one.
  std::string name = "/" + part;
  w.Empty("Override", {{"PartName", name}, {"ContentType", content_type}});
}

}  // namespace

std::string ContentTypesXml(const PackageLayout& layout) {
  XmlWriter w;
  w.Declaration();
  w.Start("Types", {{"xmlns", "http://schemas.openxmlformats.org/package/2006/content-types"}});
  w.Empty("Default", {{"Extension", "rels"},
                      {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
  w.Empty("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
  // These three parts are in every package, whatever sheets the book has.
  WriteOverride(w, "xl/workbook.xml", "spreadsheetml.sheet.main+xml");
  WriteOverride(w, "xl/styles.xml", "spreadsheetml.styles+xml");
  WriteOverride(w, "xl/sharedStrings.xml", "spreadsheetml.sharedStrings+xml");
  for (const SheetEntry& e : layout.sheets) {
    if (e.worksheet) {
      WriteOverride(w, WorksheetPath(e.number), "spreadsheetml.worksheet+xml");
    } else {
      // A chart sheet brings three parts under one number: chart sheet 2 has sheet2.xml,
      // drawing2.xml and chart2.xml. Their rels need no override, as the default for the extension
      // covers them.
      WriteOverride(w, ChartsheetPath(e.number), "spreadsheetml.chartsheet+xml");
      WriteOverride(w, DrawingPath(e.number), "drawing+xml");
      WriteOverride(w, ChartPath(e.number), "drawingml.chart+xml");
    }
  }
  // The list is empty when the layout was built without pivot parts, so no override names a part
  // that is not written.
  for (const PivotEntry& p : layout.pivots) {
    WriteOverride(w, PivotTablePath(p.number), "spreadsheetml.pivotTable+xml");
    WriteOverride(w, PivotCachePath(p.number), "spreadsheetml.pivotCacheDefinition+xml");
  }
  w.End("Types");
  return w.Take();
}

}  // namespace xlsx
