// xl/workbook.xml: the sheets in tab order, the active tab and the pivot caches.
#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Writes the <bookViews> element with the active tab.
void WriteBookViews(XmlWriter& w, const PackageLayout& layout) {
  w.Start("bookViews");
  // activeTab is a zero-based position in the sheets element, so layout.active has to count in the
  // order of layout.sheets.
  w.Empty("workbookView", {{"xWindow", 0},
                           {"yWindow", 0},
                           {"windowWidth", 16384},
                           {"windowHeight", 8192},
                           {"activeTab", layout.active}});
  w.End("bookViews");
}

// Writes the <sheets> element: worksheets and chart sheets alike, in tab order.
void WriteSheets(XmlWriter& w, const PackageLayout& layout) {
  w.Start("sheets");
  for (size_t i = 0; i < layout.sheets.size(); ++i) {
    const SheetEntry& e = layout.sheets[i];
    // WorkbookRels asks for the same id with the same index; that match is what leads from a
    // sheet's name to its part.
    std::string id = layout.SheetRelId(static_cast<int>(i));
    w.Empty("sheet", {{"name", e.sheet->name()}, {"sheetId", e.sheet_id}, {"r:id", id}});
  }
  w.End("sheets");
}

// Writes the <pivotCaches> element, one cache per pivot table.
void WritePivotCaches(XmlWriter& w, const PackageLayout& layout) {
  // The schema wants at least one pivotCache inside pivotCaches, so an empty list writes no
  // element.
  if (layout.pivots.empty()) return;
  w.Start("pivotCaches");
  for (size_t i = 0; i < layout.pivots.size(); ++i) {
    std::string id = layout.CacheRelId(static_cast<int>(i));
    w.Empty("pivotCache", {{"cacheId", layout.pivots[i].cache_id}, {"r:id", id}});
  }
  w.End("pivotCaches");
}

}  // namespace

std::string WorkbookXml(const PackageLayout& layout) {
  XmlWriter w;
  w.Declaration();
  w.Start("workbook", {{"xmlns", kMainNs}, {"xmlns:r", kRelNs}});
  w.Empty("workbookPr");
  WriteBookViews(w, layout);
  WriteSheets(w, layout);
  // No fullCalcOnLoad: the book holds no formulas, and a recalculation at open would
  // only make the application ask to save an unchanged book at close. The calcId is the
  // one the current application writes (191029): a book whose calcId is older than the
  // application's own engine is recalculated in full at open, which asks the same.
  w.Empty("calcPr", {{"calcId", 191029}});
  WritePivotCaches(w, layout);
  w.End("workbook");
  return w.Take();
}

// Builds the links that the r:id values of WorkbookXml resolve through; both must be given the
// same layout. Targets are relative to the workbook part's folder.
std::vector<Relationship> WorkbookRels(const PackageLayout& layout) {
  std::vector<Relationship> rels;
  for (size_t i = 0; i < layout.sheets.size(); ++i) {
    const SheetEntry& e = layout.sheets[i];
    std::string id = layout.SheetRelId(static_cast<int>(i));
    if (e.worksheet) {
      // The file name comes from the entry's number, not its tab position: number 2 gives
      // worksheets/sheet2.xml. Chart sheets have their own folder, so equal numbers in the two
      // kinds do not collide.
      rels.push_back({id, "worksheet", "worksheets/sheet" + std::to_string(e.number) + ".xml"});
    } else {
      rels.push_back({id, "chartsheet", "chartsheets/sheet" + std::to_string(e.number) + ".xml"});
    }
  }
  rels.push_back({layout.StylesRelId(), "styles", "styles.xml"});
  for (size_t i = 0; i < layout.pivots.size(); ++i) {
    rels.push_back(
        {layout.CacheRelId(static_cast<int>(i)), "pivotCacheDefinition",
         "pivotCache/pivotCacheDefinition" + std::to_string(layout.pivots[i].number) + ".xml"});
  }
  // This link is added even when no cell holds text, so the package needs the sharedStrings part
  // in that case too.
  rels.push_back({layout.SharedStringsRelId(), "sharedStrings", "sharedStrings.xml"});
  return rels;
}

}  // namespace xlsx
