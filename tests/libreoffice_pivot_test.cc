// LibreOffice as an independent oracle: it rebuilds each pivot table from the data
// sheet when it opens the file, so its table must show the same items and sums as the
// cells we store (which LibreOffice shows as they are when the pivot parts are left out).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/report_harness.h"

namespace {

using report_harness::Grid;
using report_harness::TempDir;

// LibreOffice's own words for the labels: "North Result", "Total Result", "(empty)".
std::string Normalized(std::string cell) {
  auto ends_with = [&](const std::string& tail) {
    return cell.size() >= tail.size() &&
           cell.compare(cell.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (cell == "Total Result") return "Grand Total";
  if (ends_with(" Result")) cell = cell.substr(0, cell.size() - 7) + " Total";
  if (cell.rfind("(empty)", 0) == 0) cell = "(blank)" + cell.substr(7);
  return cell;
}

// The table from its first row of items on (headers are laid out differently).
Grid Body(const Grid& grid, size_t first_item_row) {
  Grid out;
  for (size_t r = first_item_row; r < grid.size(); ++r) {
    std::vector<std::string> row;
    for (const std::string& cell : grid[r]) row.push_back(Normalized(cell));
    while (!row.empty() && row.back().empty()) row.pop_back();
    if (!row.empty()) out.push_back(row);
  }
  return out;
}

TEST(PivotLibreOfficeTest, RecomputedTablesEqualTheStoredOnes) {
  struct {
    const char* program;
    const char* fixture;
    size_t stored_first_row, recomputed_first_row;  // 0-based
  } cases[] = {
      {"corvane", "traces/inventory.txt", 2, 1},  // LibreOffice has no caption row here
      {"tessival", "../../samples/inventory.txt", 2, 1},
      {"velmora", "traces/spend.txt", 3, 3},
      {"orrindel", "traces/spend.txt", 3, 3},
      {"orrindel", "../../samples/spend.txt", 3, 3},
  };
  for (const auto& c : cases) {
    std::string fixture = report_harness::TestDataPath(c.fixture);
    TempDir live, cells;
    auto a = report_harness::RunReport(c.program, {fixture}, live.path());
    auto b = report_harness::RunReport(c.program, {fixture}, cells.path(),
                                       {.env = {{"REPORT_PIVOT", "cells"}}});
    ASSERT_EQ(a.result.exit_status, 0) << c.program << " " << c.fixture << a.result.Describe();
    ASSERT_EQ(b.result.exit_status, 0) << c.program << " " << c.fixture << b.result.Describe();
    Grid recomputed = report_harness::LibreOfficeSheets(a.result.OutLines().back()).at("Sheet1");
    Grid stored = report_harness::LibreOfficeSheets(b.result.OutLines().back()).at("Sheet1");
    EXPECT_EQ(report_harness::CompareGrids(Body(stored, c.stored_first_row),
                                           Body(recomputed, c.recomputed_first_row)),
              "")
        << c.program << " on " << c.fixture;
  }
}

}  // namespace
