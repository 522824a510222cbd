// The spend tables' columns as the written file holds them: fitted at the table's layout
// to their widest displayed text (the wizard leaves HasAutoFormat on), since the reports
// set no width of their own. The widths are those the file stores (the fitted width
// plus 5 pixels for margins and gridline, in 256ths), and the long supplier name is
// checked not to be clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/text_width.h"
#include "tests/support/report_harness.h"

namespace {

constexpr char kLongName[] = "Consolidated Precision Castings International";

TEST(AutofitReadbackTest, SpendTablesFitEveryColumn) {
  for (const char* program : {"velmora", "orrindel"}) {
    SCOPED_TRACE(program);
    report_harness::TempDir out;
    auto run = report_harness::RunReport(
        program, {report_harness::TestDataPath("spend_long_name.txt")}, out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    std::vector<std::string> got = report_harness::Readback(
        run.result.OutLines().back(),
        {"worksheets/Sheet1/column_widths/A/width", "worksheets/Sheet1/column_widths/B/width",
         "worksheets/Sheet1/column_widths/D/width", "worksheets/Sheet1/cells/A7/value"});
    ASSERT_EQ(got.size(), 4u);
    ASSERT_EQ(got[3], std::string("\"") + kLongName + "\"");
    // A: the long name (wider than the caption and "Supplier"); B: the long name's cost
    // "1234567.5" (wider than "Region", "Americas" and "Brazil"); D: "Americas Total"
    // (wider than the sums).
    EXPECT_EQ(got[0] + " " + got[1] + " " + got[2], "38.28125 9.28125 13.28125");
    // Not clipped: the column is the name's pixels wide plus 5 for margins and gridline,
    // far wider than the standard 8.43 characters.
    double a = std::stod(got[0]);
    EXPECT_GE(std::lround(a * 7), engine::TextPixels(kLongName, engine::Font{}) + 5);
    EXPECT_GT(a, 4 * 8.43);
  }
}

// Tessival sets no width for column D, the data column: the layout fits it to the sums as
// "#,##0" shows them in Arial 10 (the widest of those would be "1,234,567" in 8.8515625),
// and the grand total row is set in bold Arial 12 after the layout, where its sum no
// longer fits. Once the report's steps are done, column D is widened to what that sum
// needs in bold 12 (its pixels and 5 for the margins and gridline), and no more; every
// other width is the report's own.
TEST(AutofitReadbackTest, TessivalDataColumnShowsItsBoldGrandTotal) {
  const struct {
    const char* fixture;
    const char* grand_total_cell;
    const char* grand_total;  // as the cell stores it
    const char* shown;        // as "#,##0" shows it
    const char* width;        // of column D
  } cases[] = {
      {"inventory_big_quantity.txt", "D8", "1234564", "1,234,564", "10.8515625"},
      {"../../samples/inventory.txt", "D41", "3750", "3,750", "6.421875"},
  };
  engine::Font bold12;
  bold12.bold = true;
  bold12.size = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    report_harness::TempDir out;
    auto run = report_harness::RunReport("tessival", {report_harness::TestDataPath(c.fixture)},
                                         out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    const std::string cell = std::string("worksheets/Sheet1/cells/") + c.grand_total_cell;
    std::vector<std::string> got = report_harness::Readback(
        run.result.OutLines().back(),
        {"worksheets/Sheet1/column_widths/D/width", cell + "/value", cell + "/font",
         "worksheets/Sheet1/column_widths/A/width", "worksheets/Sheet1/column_widths/B/width",
         "worksheets/Sheet1/column_widths/C/width", "worksheets/Sheet1/column_widths/E/width"});
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[1], c.grand_total);
    EXPECT_EQ(got[2], R"({"name": "Arial", "size": 12.0, "bold": true})");
    EXPECT_EQ(got[0], c.width);
    EXPECT_EQ(std::lround(std::stod(got[0]) * 7), engine::TextPixels(c.shown, bold12) + 5);
    EXPECT_EQ(got[3] + " " + got[4] + " " + got[5] + " " + got[6],
              "17.7109375 20.7109375 55.7109375 20.7109375");
  }
}

}  // namespace
