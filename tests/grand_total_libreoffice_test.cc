// Tessival's grand total as LibreOffice prints it: the row is set in bold Arial 12 after
// the table is laid out, and column D, fitted to the sums in Arial 10, once showed "###"
// in its place. The pivot sheet's stored cells are printed (REPORT_PIVOT=cells), since
// LibreOffice lays a live pivot table out anew in its own layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

TEST(GrandTotalLibreOfficeTest, TessivalPrintsItsGrandTotalWhole) {
  report_harness::TempDir out;
  auto run =
      report_harness::RunReport("tessival", {report_harness::SourcePath("samples/inventory.txt")},
                                out.path(), {.env = {{"REPORT_PIVOT", "cells"}}});
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  std::vector<std::string> pages =
      report_harness::LibreOfficePdfPages(run.result.OutLines().back());
  std::string pivot_sheet;  // the pages before the data sheet's, which begins with its headings
  for (const std::string& page : pages) {
    if (page.find("Warehouse\nDescription") != std::string::npos ||
        page.find("WarehouseDescription") != std::string::npos) {
      break;
    }
    pivot_sheet += page;
  }
  ASSERT_NE(pivot_sheet.find("Grand Total"), std::string::npos) << pivot_sheet;
  EXPECT_NE(pivot_sheet.find("\n3,750\n"), std::string::npos) << pivot_sheet;
  EXPECT_EQ(pivot_sheet.find("###"), std::string::npos) << pivot_sheet;
}

}  // namespace
