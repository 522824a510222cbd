// The package's numbering, decided once before any part is written: which file each
// sheet, drawing, chart and pivot part goes to, and the ids that link them. Every part
// writer reads it, so names, rels and content types agree.
#ifndef XLSX_LAYOUT_H_
#define XLSX_LAYOUT_H_

#include <string>
#include <vector>

#include "model/workbook.h"

namespace xlsx {

struct PivotEntry {
  const engine::PivotTableDefinition* table = nullptr;
  int number = 0;     // pivotTableN.xml and pivotCacheDefinitionN.xml
  int cache_id = 0;   // cacheId in workbook.xml and the table
  int first_dxf = 0;  // the dxfId of the table's first pivot format; the rest follow
};

struct SheetEntry {
  const engine::Sheet* sheet = nullptr;
  bool worksheet = true;
  int number = 0;    // xl/worksheets/sheetN.xml, or xl/chartsheets/sheetN.xml (+ drawingN, chartN)
  int sheet_id = 0;  // sheetId in workbook.xml
  bool active = false;
  std::vector<int> pivots;  // indexes into PackageLayout::pivots
};

struct PackageLayout {
  std::vector<SheetEntry> sheets;  // tab order
  std::vector<PivotEntry> pivots;
  int active = 0;
  // Workbook relationship ids: sheets rId1..rIdN, then styles, the pivot caches and the
  // shared strings.
  std::string SheetRelId(int index) const { return "rId" + std::to_string(index + 1); }
  std::string StylesRelId() const { return "rId" + std::to_string(sheets.size() + 1); }
  std::string CacheRelId(int pivot) const {
    return "rId" + std::to_string(sheets.size() + 2 + pivot);
  }
  std::string SharedStringsRelId() const {
    return "rId" + std::to_string(sheets.size() + 2 + pivots.size());
  }
};

// Numbers the parts of `book`; without `pivot_parts` no pivot entries are made.
PackageLayout BuildLayout(const engine::Workbook& book, bool pivot_parts);

// The differential formats of styles.xml: those of every pivot format, table by table
// in the layout's order, as the tables' first_dxf number them.
std::vector<engine::DifferentialFormat> DifferentialFormats(const PackageLayout& layout);

// Names of the package members, without the leading "/".
std::string WorksheetPath(int n);   // xl/worksheets/sheetN.xml
std::string ChartsheetPath(int n);  // xl/chartsheets/sheetN.xml
std::string DrawingPath(int n);
std::string ChartPath(int n);
std::string PivotTablePath(int n);
std::string PivotCachePath(int n);
// The .rels part of a part: "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels".
std::string RelsPathOf(const std::string& part);

}  // namespace xlsx

#endif  // XLSX_LAYOUT_H_
