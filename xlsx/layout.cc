/*
 * Walks the workbook's sheets once in tab order and gives each sheet and pivot table its file
 * number and ids. The path functions turn those numbers into member names, and DifferentialFormats
 * lists the pivot formats in the order the numbering assumed. The entries point into the workbook,
 * so it must outlive the layout and stay unchanged.
 */
#include "xlsx/layout.h"

namespace xlsx {

PackageLayout BuildLayout(const engine::Workbook& book, bool pivot_parts) {
  PackageLayout layout;
  layout.active = book.active_index();
  int worksheets = 0, chartsheets = 0;
  for (int i = 0; i < book.sheet_count(); ++i) {
    const engine::Sheet& sheet = book.sheet(i);
    SheetEntry e;
    e.sheet = &sheet;
    e.worksheet = sheet.kind() == engine::SheetKind::kWorksheet;
    // Each kind counts by itself: a worksheet, a chart sheet and a worksheet get the numbers 1, 1
    // and 2, while their sheet ids are 1, 2 and 3.
    e.number = e.worksheet ? ++worksheets : ++chartsheets;
    e.sheet_id = i + 1;
    e.active = i == layout.active;
    if (e.worksheet && pivot_parts) {
      for (const auto& table : static_cast<const engine::Worksheet&>(sheet).pivot_tables()) {
        // An empty slot uses up no number, so the pivot files stay numbered without gaps.
        if (!table) continue;
        PivotEntry p;
        p.table = table.get();
        p.number = static_cast<int>(layout.pivots.size()) + 1;
        p.cache_id = p.number;
        // The previous table's start plus its format count: tables with 2, 3 and 1 formats start
        // at 0, 2 and 5.
        p.first_dxf = layout.pivots.empty()
                          ? 0
                          : layout.pivots.back().first_dxf +
                                static_cast<int>(layout.pivots.back().table->formats.size());
        // The index must be taken before the push_back below, while the size is still the new
        // entry's position.
        e.pivots.push_back(static_cast<int>(layout.pivots.size()));
        layout.pivots.push_back(p);
      }
    }
    layout.sheets.push_back(std::move(e));
  }
  return layout;
}

std::vector<engine::DifferentialFormat> DifferentialFormats(const PackageLayout& layout) {
  std::vector<engine::DifferentialFormat> out;
  for (const PivotEntry& p : layout.pivots) {
    for (const engine::PivotFormat& f : p.table->formats) out.push_back(f.format);
  }
  return out;
}

std::string WorksheetPath(int n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }
std::string ChartsheetPath(int n) { return "xl/chartsheets/sheet" + std::to_string(n) + ".xml"; }
std::string DrawingPath(int n) { return "xl/drawings/drawing" + std::to_string(n) + ".xml"; }
std::string ChartPath(int n) { return "xl/charts/chart" + std::to_string(n) + ".xml"; }
std::string PivotTablePath(int n) {
  return "xl/pivotTables/pivotTable" + std::to_string(n) + ".xml";
}
std::string PivotCachePath(int n) {
  return "xl/pivotCache/pivotCacheDefinition" + std::to_string(n) + ".xml";
}

// The folder keeps its slash; a part without a folder, such as "a.xml", gives "_rels/a.xml.rels".
std::string RelsPathOf(const std::string& part) {
  size_t slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

}  // namespace xlsx
