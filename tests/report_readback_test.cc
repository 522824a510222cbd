// What the finished workbooks hold, read back from the written files by openpyxl:
// sheets and their order, the pivot sheet's formats, the pivot table, and the chart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

struct Expect {
  const char* path;  // a readback path
  const char* json;  // its value as compact JSON
};

// Runs `program` on the fixture and checks every expectation against the written file.
void CheckReport(const char* program, const char* fixture, const std::vector<Expect>& expects) {
  TempDir out;
  auto run =
      report_harness::RunReport(program, {report_harness::TestDataPath(fixture)}, out.path());
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  ASSERT_FALSE(run.result.OutLines().empty());
  std::vector<std::string> paths;
  for (const Expect& e : expects) paths.push_back(e.path);
  std::vector<std::string> got = report_harness::Readback(run.result.OutLines().back(), paths);
  ASSERT_EQ(got.size(), expects.size());
  for (size_t i = 0; i < expects.size(); ++i) {
    EXPECT_EQ(got[i], expects[i].json) << program << ": " << expects[i].path;
  }
}

constexpr char kBold10[] = R"({"name": "Arial", "size": 10.0, "bold": true})";
constexpr char kBold12[] = R"({"name": "Arial", "size": 12.0, "bold": true})";
constexpr char kPlain10[] = R"({"name": "Arial", "size": 10.0, "bold": false})";
constexpr char kTurquoise[] = R"({"pattern": "solid", "indexed": 15, "rgb": null})";
// The pivot format of the outer field's subtotal lines, labels and data.
constexpr char kSubtotalFormat[] =
    R"([{"dxf_id": 0, "data_only": false, "label_only": false, "field_position": 0, )"
    R"("references": [{"field": 0, "default_subtotal": true}]}])";

// The fixture's table: caption, headings, North (P1, P2), North Total, South (P1),
// South Total, Grand Total in rows 1 to 8.
TEST(ReadbackTest, CorvaneFormatsItsPivotSheet) {
  CheckReport(
      "corvane", "traces/inventory.txt",
      {{"sheets", R"(["Sheet1", "inventory"])"},
       {"active", R"("Sheet1")"},
       {"worksheets/Sheet1/column_widths/A/width", "18.7109375"},
       {"worksheets/Sheet1/column_widths/B/width", "20.7109375"},
       {"worksheets/Sheet1/column_widths/C/width", "50.7109375"},
       {"worksheets/Sheet1/column_widths/D/width", "15.7109375"},
       {"worksheets/Sheet1/row_fonts/1", kBold12},
       {"worksheets/Sheet1/row_fonts/8", kBold12},
       {"worksheets/Sheet1/cells/A8/font", kBold12},
       {"worksheets/Sheet1/cells/D8/value", "10"},
       // Subtotal rows: filled and bold 10 across the table only.
       {"worksheets/Sheet1/cells/A5/value", R"("North Total")"},
       {"worksheets/Sheet1/cells/A5/fill", kTurquoise},
       {"worksheets/Sheet1/cells/C5/fill", kTurquoise},
       {"worksheets/Sheet1/cells/D5/fill", kTurquoise},
       {"worksheets/Sheet1/cells/D5/font", kBold10},
       {"worksheets/Sheet1/cells/D5/number_format", R"("#,##0")"},
       {"worksheets/Sheet1/cells/A7/fill", kTurquoise},
       {"worksheets/Sheet1/cells/E5", "null"},
       // Other rows: no fill, the standard font.
       {"worksheets/Sheet1/cells/A3/fill", "null"},
       {"worksheets/Sheet1/cells/D4/fill", "null"},
       {"worksheets/Sheet1/cells/D4/font", kPlain10},
       {"worksheets/Sheet1/selection/0/sqref", R"("A1")"},
       {"pivots/0/name", R"("Corvane")"},
       {"pivots/0/location", R"("A1:D8")"},
       {"pivots/0/row_fields", R"(["Warehouse", "Group", "Part"])"},
       {"pivots/0/data_fields/0/name", R"("Duplicate Parts in Inventory")"},
       {"pivots/0/data_fields/0/num_fmt_id", "3"},
       {"pivots/0/missing_caption", R"("0")"},
       {"pivots/0/cache_source", R"({"sheet": "inventory", "ref": "A1:E1048576"})"},
       // Not rebuilt on open, no records: a reader shows the stored cells.
       {"pivots/0/refresh_on_load", "false"},
       {"pivots/0/save_data", "false"},
       // The subtotal rows' fill and font, also kept as the table's own format.
       {"pivots/0/formats", kSubtotalFormat},
       {"dxfs", R"([{"font": {"name": "Arial", "size": 10.0, "bold": true, "italic": false}, )"
                R"("fill": {"pattern": "solid", "rgb": "FF00FFFF", "fg_rgb": "FF00FFFF"}}])"}});
}

TEST(ReadbackTest, TessivalFormatsItsPivotSheet) {
  CheckReport(
      "tessival", "traces/inventory.txt",
      {{"worksheets/Sheet1/column_widths/A/width", "17.7109375"},
       {"worksheets/Sheet1/column_widths/B/width", "20.7109375"},
       {"worksheets/Sheet1/column_widths/C/width", "55.7109375"},
       // Column D keeps the width the table's layout fitted to "Total" (29 pixels).
       {"worksheets/Sheet1/column_widths/D/width", "4.8515625"},
       {"worksheets/Sheet1/column_widths/E/width", "20.7109375"},
       {"worksheets/Sheet1/row_fonts/1", kBold12},
       {"worksheets/Sheet1/row_fonts/8", kBold12},
       {"worksheets/Sheet1/cells/A2/fill", kTurquoise},
       {"worksheets/Sheet1/cells/D2/fill", kTurquoise},
       {"worksheets/Sheet1/cells/A5/fill", kTurquoise},
       // The subtotal rows keep the font the table gave them.
       {"worksheets/Sheet1/cells/A5/font", kPlain10},
       {"worksheets/Sheet1/cells/A4/fill", "null"},
       {"worksheets/Sheet1/selection/0/sqref", R"("A1")"},
       {"pivots/0/name", R"("Tessival")"},
       {"pivots/0/data_fields/0/name", R"("Duplicate Parts in Demand For Given Year")"},
       {"pivots/0/missing_caption", "null"},
       // The subtotal rows' fill, kept as the table's own format; the second row is
       // filled through Rows, as a cell and row format only.
       {"pivots/0/formats", kSubtotalFormat},
       {"dxfs",
        R"([{"font": null, "fill": {"pattern": "solid", "rgb": "FF00FFFF", "fg_rgb": "FF00FFFF"}}])"},
       {"pivots/0/refresh_on_load", "false"}});
}

std::vector<Expect> ChartExpectations(int series, const char* title) {
  const std::string sheet = "chartsheets/Americas Vs. Europe/";
  static std::vector<std::string> keep;  // backing store for the built paths
  std::vector<Expect> out;
  auto add = [&](std::string path, std::string json) {
    keep.push_back(std::move(path));
    keep.push_back(std::move(json));
    out.push_back({keep[keep.size() - 2].c_str(), keep.back().c_str()});
  };
  keep.reserve(200);
  add("active", R"("Americas Vs. Europe")");
  add("sheets", R"(["Americas Vs. Europe", "Sheet1", "spend"])");
  add(sheet + "zoom", "74");
  add(sheet + "charts/0/type", R"("BarChart3D")");
  add(sheet + "charts/0/bar_dir", R"("col")");
  add(sheet + "charts/0/grouping", R"("standard")");
  add(sheet + "charts/0/title", std::string("\"Americas Vs. Europe : ") + title + "\"");
  add(sheet + "charts/0/x_axis/delete", "false");
  add(sheet + "charts/0/y_axis", R"({"delete": false, "title": "$$$", "num_fmt": "#,##0"})");
  add(sheet + "charts/0/z_axis/delete", "true");
  add(sheet + "charts/0/z_axis/title", "null");
  add(sheet + "charts/0/legend_position", R"("b")");
  add(sheet + "charts/0/view3d", R"({"r_ang_ax": true, "h_percent": null})");
  // Gray walls and floor, against which the pale series fills show.
  add(sheet + "charts/0/floor", R"("C0C0C0")");
  add(sheet + "charts/0/side_wall", R"("C0C0C0")");
  add(sheet + "charts/0/back_wall", R"("C0C0C0")");
  add("pivots/0/refresh_on_load", "false");
  for (int i = 0; i < series; ++i) {
    std::string s = sheet + "charts/0/series/" + std::to_string(i) + "/";
    add(s + "name", "\"Sheet1!$A$" + std::to_string(4 + i) + "\"");
    // The ten category cells one by one, which LibreOffice draws as one level in order.
    add(s + "cat",
        "\"(Sheet1!$B$3,Sheet1!$C$3,Sheet1!$D$3,Sheet1!$E$3,Sheet1!$F$2,Sheet1!$G$3,Sheet1!$H$3,"
        "Sheet1!$I$3,Sheet1!$J$3,Sheet1!$K$2)\"");
    add(s + "cat_cells",
        R"(["Brazil", "Canada", "Mexico", "USA", "Americas Total", "France", "Germany", "Italy", )"
        R"("UK", "Europe Total"])");
    add(s + "val", "\"Sheet1!$B$" + std::to_string(4 + i) + ":$K$" + std::to_string(4 + i) + "\"");
  }
  add(sheet + "charts/0/series/" + std::to_string(series), "null");
  return out;
}

TEST(ReadbackTest, VelmoraChartsThreeRowsOverTenColumns) {
  auto expects = ChartExpectations(3, "Spend By Supplier Geography");
  expects.push_back({"pivots/0/name", R"("Velmora")"});
  expects.push_back({"pivots/0/col_fields", R"(["Region", "Country"])"});
  CheckReport("velmora", "traces/spend.txt", expects);
}

TEST(ReadbackTest, OrrindelChartsFourRowsOverTenColumns) {
  auto expects = ChartExpectations(4, "Spend By Site Geography");
  expects.push_back({"pivots/0/name", R"("Orrindel")"});
  CheckReport("orrindel", "traces/spend.txt", expects);
}

// The chart sheet is named after the first two outer column items in the application's
// order, which is not the order of code points: accents sort with their base letter,
// case is ignored, and a hyphen only breaks a tie.
TEST(ReadbackTest, ItemOrderNamesTheChartSheet) {
  const struct {
    const char* first_in_file;  // Windows-1252
    const char* second_in_file;
    const char* name;  // UTF-8
  } cases[] = {
      {"Z\xFCrich", "\xC9vry", "Évry Vs. Zürich"},
      {"Europe", "americas", "americas Vs. Europe"},
      {"North-East", "Northeast", "Northeast Vs. North-East"},
  };
  for (const auto& c : cases) {
    std::string export_bytes = "Supplier|Buyer|Country|Region|Total Cost\n";
    const char* countries[] = {"Brazil", "Canada", "Chile", "Peru",
                               "France", "Italy",  "Spain", "UK"};
    for (const char* supplier : {"S1", "S2", "S3"}) {
      for (int k = 0; k < 8; ++k) {
        export_bytes += std::string(supplier) + "|B|" + countries[k] + "|" +
                        (k < 4 ? c.first_in_file : c.second_in_file) + "|" + std::to_string(k + 1) +
                        "\n";
      }
    }
    TempDir in, out;
    report_harness::WriteFile(in.Join("spend.txt"), export_bytes);
    auto run = report_harness::RunReport("velmora", {in.Join("spend.txt")}, out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    std::vector<std::string> got =
        report_harness::Readback(run.result.OutLines().back(), {"active"});
    EXPECT_EQ(got, std::vector<std::string>{"\"" + std::string(c.name) + "\""}) << c.name;
  }
}

// A decimal of more than 15 significant digits, as databases print floats, is read as
// a number rounded to 15 digits and summed; a digit string of 16 digits is a code and
// stays text, left out of the sum.
TEST(ReadbackTest, LongDecimalsAreSummedAndLongCodesStayText) {
  TempDir in, out;
  report_harness::WriteFile(in.Join("parts.txt"),
                            "Warehouse|Description|Part Group|Part Number|Quantity\n"
                            "North|a|G|P1|0.30000000000000004\n"
                            "North|b|G|P2|1234.5600000000001\n"
                            "North|c|G|P3|1234567890123456\n");
  auto run = report_harness::RunReport("corvane", {in.Join("parts.txt")}, out.path());
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  std::vector<std::string> got = report_harness::Readback(
      run.result.OutLines().back(),
      {"worksheets/parts/cells/E2/value", "worksheets/parts/cells/E3/value",
       "worksheets/parts/cells/E4/value", "worksheets/Sheet1/cells/A7/value",
       "worksheets/Sheet1/cells/D7/value"});
  EXPECT_EQ(got, (std::vector<std::string>{"0.3", "1234.56", R"("1234567890123456")",
                                           R"("Grand Total")", "1234.86"}));
}

// Item labels are taken as they stand: blanks at the end of an outer item stay in the
// chart sheet's name, in the title and in the pivot sheet's label cell.
TEST(ReadbackTest, TrailingBlanksOfAnOuterItemStayInTheNameAndTitle) {
  std::string export_bytes = "Supplier|Buyer|Country|Region|Total Cost\n";
  const char* countries[] = {"Brazil", "Canada", "Chile", "Peru", "France", "Italy", "Spain", "UK"};
  for (const char* supplier : {"S1", "S2", "S3"}) {
    for (int c = 0; c < 8; ++c) {
      export_bytes += std::string(supplier) + "|B|" + countries[c] + "|" +
                      (c < 4 ? "Americas  " : "Europe") + "|" + std::to_string(c + 1) + "\n";
    }
  }
  TempDir in, out;
  report_harness::WriteFile(in.Join("spend.txt"), export_bytes);
  auto run = report_harness::RunReport("velmora", {in.Join("spend.txt")}, out.path());
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  std::vector<std::string> got = report_harness::Readback(
      run.result.OutLines().back(), {"active", "chartsheets/Americas   Vs. Europe/charts/0/title",
                                     "worksheets/Sheet1/cells/B2/value"});
  EXPECT_EQ(got,
            (std::vector<std::string>{R"("Americas   Vs. Europe")",
                                      R"("Americas   Vs. Europe : Spend By Supplier Geography")",
                                      R"("Americas  ")"}));
}

// A row field of dates, as the import reads m/d/yyyy and yyyy-mm-dd: its shared items are
// dates with the date flags, the first and last date, and the cells' date format, and its
// labels are date cells. Dates among other numbers are dates all the same, each beside
// the numbers as the application caches them: mixed types, with the first and last date
// and no number flags; so are dates among text.
TEST(ReadbackTest, DatesOnAnAxisAreCachedAsDates) {
  const struct {
    const char* what;
    const char* days[3];
    const char* field;   // the cache field "Day"
    const char* labels;  // B3, B4, B5
  } cases[] = {
      {"dates",
       {"1/2/2005", "2005-01-03", "1/2/2005"},
       R"({"name": "Day", "num_fmt_id": 14, "contains_date": true, "dates": )"
       R"(["2005-01-02 00:00:00", "2005-01-03 00:00:00"], "contains_number": false, )"
       R"("mixed": false, "items": ["2005-01-02 00:00:00", "2005-01-03 00:00:00", null]})",
       R"("2005-01-02 00:00:00" "2005-01-03 00:00:00" "East Total")"},
      {"dates among numbers",
       {"1/2/2005", "7", "2005-01-03"},
       R"({"name": "Day", "num_fmt_id": 0, "contains_date": true, "dates": )"
       R"(["2005-01-02 00:00:00", "2005-01-03 00:00:00"], "contains_number": false, )"
       R"("mixed": true, "items": ["2005-01-02 00:00:00", 7.0, "2005-01-03 00:00:00", null]})",
       R"(7 "2005-01-02 00:00:00" "East Total")"},
      {"a date among text",
       {"soon", "2005-01-03", "later"},
       R"({"name": "Day", "num_fmt_id": 14, "contains_date": true, "dates": )"
       R"(["2005-01-03 00:00:00", "2005-01-03 00:00:00"], "contains_number": false, )"
       R"("mixed": true, "items": ["soon", "2005-01-03 00:00:00", "later", null]})",
       R"("2005-01-03 00:00:00" "soon" "East Total")"},
  };
  for (const auto& c : cases) {
    TempDir in, out;
    report_harness::WriteFile(in.Join("dated.txt"), std::string("Region|PO|Day|Part|Qty\n") +
                                                        "East|1|" + c.days[0] + "|P1|5\n" +
                                                        "East|2|" + c.days[1] + "|P2|3\n" +
                                                        "West|3|" + c.days[2] + "|P1|2\n");
    auto run = report_harness::RunReport("corvane", {in.Join("dated.txt")}, out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    std::vector<std::string> got = report_harness::Readback(
        run.result.OutLines().back(),
        {"pivots/0/cache_fields/2", "pivots/0/cache_fields/0", "worksheets/Sheet1/cells/B3/value",
         "worksheets/Sheet1/cells/B4/value", "worksheets/Sheet1/cells/A5/value"});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], c.field) << c.what;
    EXPECT_EQ(got[1],
              R"({"name": "Region", "num_fmt_id": 0, "contains_date": false, "dates": null, )"
              R"("contains_number": false, "mixed": false, "items": ["East", "West", null]})")
        << c.what;
    EXPECT_EQ(got[2] + " " + got[3] + " " + got[4], c.labels) << c.what;
  }
}

// The book holds no formulas: it asks for no recalculation at open (which would make the
// application ask to save an unchanged book at close), and names the calculation engine
// the current application writes.
TEST(ReadbackTest, TheBookAsksForNoRecalculationAtOpen) {
  for (const char* program : {"corvane", "velmora"}) {
    TempDir out;
    auto run = report_harness::RunReport(
        program, {report_harness::TestDataPath("traces/spend.txt")}, out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    report_harness::RunResult part = report_harness::Run(
        {"/usr/bin/unzip", "-p", run.result.OutLines().back(), "xl/workbook.xml"});
    ASSERT_EQ(part.exit_status, 0) << part.Describe();
    EXPECT_NE(part.out.find("</sheets><calcPr calcId=\"191029\"/>"), std::string::npos)
        << program << ": " << part.out;
    EXPECT_EQ(part.out.find("fullCalcOnLoad"), std::string::npos) << program;
  }
}

// Costs whose sum passes the largest double: the pivot cell shows #NUM!, and the chart's
// cache leaves that point empty instead of holding a number no reader takes.
TEST(ReadbackTest, AnOverflowingSumIsNumErrorInTheCellAndNoPointInTheChart) {
  std::string export_bytes = "Supplier|Buyer|Country|Region|Total Cost\n";
  const char* countries[] = {"Brazil", "Canada", "Chile", "Peru", "France", "Italy", "Spain", "UK"};
  for (const char* supplier : {"S1", "S2", "S3"}) {
    for (int c = 0; c < 8; ++c) {
      export_bytes += std::string(supplier) + "|B|" + countries[c] + "|" +
                      (c < 4 ? "Americas" : "Europe") + "|" + std::to_string(c + 1) + "\n";
    }
  }
  export_bytes += "S1|B|Brazil|Americas|1e308\nS1|B|Brazil|Americas|1e308\n";
  TempDir in, out;
  report_harness::WriteFile(in.Join("spend.txt"), export_bytes);
  auto run = report_harness::RunReport("velmora", {in.Join("spend.txt")}, out.path());
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  const std::string xlsx = run.result.OutLines().back();
  // B4: S1 in Brazil; F4: its Americas subtotal, which holds the overflow too.
  std::vector<std::string> got = report_harness::Readback(
      xlsx, {"worksheets/Sheet1/cells/B4/value", "worksheets/Sheet1/cells/F4/value",
             "worksheets/Sheet1/cells/C4/value"});
  EXPECT_EQ(got, (std::vector<std::string>{R"("#NUM!")", R"("#NUM!")", "2"}));
  report_harness::RunResult chart =
      report_harness::Run({"/usr/bin/unzip", "-p", xlsx, "xl/charts/chart1.xml"});
  ASSERT_EQ(chart.exit_status, 0) << chart.Describe();
  EXPECT_EQ(chart.out.find("inf"), std::string::npos);
  // The first series' values: ten cells, the first and fifth (B4, F4) without a point.
  size_t values = chart.out.find("<c:val>");
  ASSERT_NE(values, std::string::npos);
  std::string cache = chart.out.substr(values, chart.out.find("</c:val>", values) - values);
  EXPECT_NE(cache.find("<c:ptCount val=\"10\"/><c:pt idx=\"1\"><c:v>2</c:v></c:pt>"),
            std::string::npos)
      << cache;
  EXPECT_EQ(cache.find("<c:pt idx=\"4\">"), std::string::npos) << cache;
}

}  // namespace
