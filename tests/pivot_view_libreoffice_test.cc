// What a LibreOffice user sees of Corvane's pivot sheet, printed to PDF: the rows' text
// and fills. With REPORT_PIVOT=cells LibreOffice shows the sheet as the report made it:
// the subtotal rows turquoise, captioned "<item> Total", and a "Grand Total". A live
// table LibreOffice lays out anew in its own style; from 24.8 on it applies pivot formats
// too, by its own reading of them: a subtotal area written as data only (a form the
// application also writes) it paints on the item rows instead. The report's data-and-label
// areas it leaves alone, so a fill it shows must lie on a subtotal row.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::PrintedRow;

const char* const kWarehouses[] = {"Montréal", "Rotterdam", "Sheffield", "Tulsa"};

std::string Describe(const std::vector<PrintedRow>& rows) {
  std::string out;
  for (const PrintedRow& r : rows) {
    out += std::to_string(r.page) + " " + r.fill + " " + r.text + "\n";
  }
  return out;
}

const PrintedRow* FindRow(const std::vector<PrintedRow>& rows, const std::string& text) {
  for (const PrintedRow& r : rows) {
    if (r.text == text) return &r;
  }
  return nullptr;
}

std::string Report(const report_harness::TempDir& out, const char* pivot) {
  auto run =
      report_harness::RunReport("corvane", {report_harness::SourcePath("samples/inventory.txt")},
                                out.path(), {.env = {{"REPORT_PIVOT", pivot}}});
  EXPECT_EQ(run.result.exit_status, 0) << run.result.Describe();
  return run.result.OutLines().back();
}

TEST(PivotViewLibreOfficeTest, TheCellsSettingShowsTheSubtotalRowsAsMade) {
  report_harness::TempDir out;
  auto printed = report_harness::LibreOfficePrintedRows(Report(out, "cells"));
  SCOPED_TRACE("LibreOffice " + printed.version + "\n" + Describe(printed.rows));
  for (const char* warehouse : kWarehouses) {
    const PrintedRow* total = FindRow(printed.rows, std::string(warehouse) + " Total");
    ASSERT_NE(total, nullptr) << warehouse;
    EXPECT_EQ(total->fill, "00FFFF") << warehouse;
    const PrintedRow* first_item = FindRow(printed.rows, std::string(warehouse) + " Bearings");
    ASSERT_NE(first_item, nullptr) << warehouse;
    EXPECT_EQ(first_item->fill, "none") << warehouse;
  }
  const PrintedRow* grand = FindRow(printed.rows, "Grand Total");
  ASSERT_NE(grand, nullptr);
  // The sums column, on a page of its own: the four subtotal sums filled, no other row.
  int filled_sums = 0;
  for (const PrintedRow& r : printed.rows) {
    if (r.page != 1 && r.fill == "00FFFF") {
      ++filled_sums;
      EXPECT_TRUE(std::regex_match(r.text, std::regex("[0-9,]+"))) << r.text;
    }
  }
  EXPECT_EQ(filled_sums, 4);
}

TEST(PivotViewLibreOfficeTest, TheLiveTableIsNeverFilledOnItsItemRows) {
  report_harness::TempDir out;
  auto printed = report_harness::LibreOfficePrintedRows(Report(out, "table"));
  SCOPED_TRACE("LibreOffice " + printed.version + "\n" + Describe(printed.rows));
  // LibreOffice's own captions, "<item> Result" and "Total Result", or the application's.
  std::regex subtotal_row(".* (Total|Result)|[0-9,.]+");
  int subtotal_captions = 0;
  for (const PrintedRow& r : printed.rows) {
    if (std::regex_match(r.text, std::regex(".+ (Total|Result)"))) ++subtotal_captions;
    if (r.fill != "none") {
      EXPECT_TRUE(std::regex_match(r.text, subtotal_row)) << r.text;
    }
  }
  EXPECT_GE(subtotal_captions, 5) << "four warehouse subtotals and the grand total";
}

}  // namespace
