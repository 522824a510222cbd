/*
 * Exercises chart sheets the way a macro would: calls go by member name through automation
 * references, and the results are checked both in the chart model and in what the members read
 * back. Each test starts from a small in-memory workbook with a pivot sheet in front of a data
 * sheet, adds a chart sheet, and then sets its source, series, axes, titles or sheet name. Order
 * matters: a new chart becomes the active one and is fetched from there, and titles must be
 * switched on before their text is set. Refused calls are compared by message, so the wording of
 * the errors is part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "engine/objects/chart_api.h"
#include "engine/objects/sheet_objects.h"
#include "model/reference.h"
#include "model/sheet_reference_text.h"

namespace engine {
namespace {

using automation::AutomationError;
using automation::Ref;
using automation::Value;

Value S(std::string s) { return Value::String(std::move(s)); }
Value L(int32_t v) { return Value::Long(v); }
Value I(int16_t v) { return Value::Short(v); }
Value B(bool v) { return Value::Bool(v); }

// One cell of a fixture: a text, or a number when text is null.
struct Put {
  std::string ref;
  const char* text;
  // Ignored when text is set, so text cells can leave it out of their braces.
  double number = 0;
};

// Returns void because ASSERT_TRUE leaves the function with a plain return. A reference that does
// not parse ends the filling, but the calling test runs on.
void Fill(Worksheet& ws, const std::vector<Put>& cells) {
  for (const Put& p : cells) {
    Area a;
    ASSERT_TRUE(ParseA1Area(p.ref, &a)) << p.ref;
    if (p.text) {
      // Only the top-left corner of the parsed area is written, so a multi-cell ref would still
      // fill one cell.
      ws.SetText(a.first_row, a.first_col, p.text);
    } else {
      ws.Set(a.first_row, a.first_col, Cell::Number(p.number));
    }
  }
}

// The pivot layout the reports chart: outer column items in B2 and G2 with their totals
// in F2 and K2, inner items in row 3, row items in A4:A6, numbers in B4:K6.
std::vector<Put> PivotCells(bool numeric_outer) {
  // F3 and K3 stay empty, as do C2:E2 and H2:J2. No single row therefore labels all ten columns,
  // which is why the report builds its categories from a union of both rows.
  std::vector<Put> cells = {
      {"A1", "Sum of Spend"}, {"B1", "Region"}, {"B3", "BR"},   {"C3", "CA"}, {"D3", "MX"},
      {"E3", "US"},           {"G3", "DE"},     {"H3", "FR"},   {"I3", "IT"}, {"J3", "UK"},
      {"A4", "North"},        {"A5", "South"},  {"A6", "West"},
  };
  // The year items are stored as numbers, not as text. A number in row 2 stops that row from
  // counting as labels, which changes how many series B2:K6 gives.
  if (numeric_outer) {
    cells.insert(
        cells.end(),
        {{"B2", nullptr, 2023}, {"F2", "2023 Total"}, {"G2", nullptr, 2024}, {"K2", "2024 Total"}});
  } else {
    cells.insert(
        cells.end(),
        {{"B2", "Americas"}, {"F2", "Americas Total"}, {"G2", "Europe"}, {"K2", "Europe Total"}});
  }
  for (int r = 4; r <= 6; ++r) {
    for (int c = 2; c <= 11; ++c) {
      // Each number encodes its place as row * 100 + column: B4 holds 402 and K6 holds 611, so no
      // two cells are equal.
      cells.push_back({ColumnName(c) + std::to_string(r), nullptr, r * 100.0 + c});
    }
  }
  return cells;
}

// A workbook as the reports leave it before charting: the pivot sheet "Sheet1" (active)
// before the data sheet.
struct Book {
  std::shared_ptr<Document> doc = std::make_shared<Document>();
  // Points into the workbook held by doc. It is used after chart sheets have been inserted, so it
  // relies on worksheets keeping their address when the sheet order changes.
  Worksheet* pivot = nullptr;

  explicit Book(const std::vector<Put>& cells) {
    doc->book = std::make_unique<Workbook>("export.txt");
    doc->book->InsertWorksheet(0, "export");
    // Inserting at 0 again pushes "export" to index 1, which gives the order Sheet1, export.
    pivot = &doc->book->InsertWorksheet(0, "Sheet1");
    doc->book->Activate(0);
    Fill(*pivot, cells);
  }
  Ref Charts() const {
    // The engine:: prefix is needed because the member function of the same name hides the free
    // one.
    return Ref(engine::Charts(doc, automation::Invocation{}).AsObject(), "Charts");
  }
  // Looks the active chart up anew on each call, so the result depends on which sheet is active at
  // that moment.
  Ref ActiveChart() const { return Ref(engine::ActiveChart(doc).AsObject(), "ActiveChart"); }
  Ref PivotSheet() const { return Ref(MakeSheetObject(doc, pivot), "PivotSheet"); }
  // Takes the range from the pivot sheet explicitly, so it still means Sheet1 cells while a chart
  // sheet is active.
  Value Range(const char* ref) const {
    return Value::Object(PivotSheet().Get("Range", {S(ref)}).object());
  }
  // The index is the zero-based position among all sheets, worksheets included. EXPECT_EQ only
  // records a mismatch and the cast follows regardless, so callers must pass the position of a
  // chart sheet.
  ChartSheet& chart_sheet(int index) const {
    EXPECT_EQ(doc->book->sheet(index).kind(), SheetKind::kChartSheet);
    return static_cast<ChartSheet&>(doc->book->sheet(index));
  }
  std::vector<std::string> SheetNames() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc->book->sheet_count(); ++i) out.push_back(doc->book->sheet(i).name());
    return out;
  }
};

// The reason a call was refused, or "(not refused)".
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& e) {
    return e.reason();
  }
  return "(not refused)";
}

std::string Text(const SheetReference& ref) { return SheetReferenceText(ref); }

TEST(ChartAdd, InsertsBeforeTheActiveSheetAndBecomesActiveChart) {
  Book book({});
  book.doc->book->Activate(1);  // the data sheet
  Ref charts = book.Charts();
  charts.Call("Add");
  // Index 1 was active, so the chart takes that index and "export" moves on to 2.
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Sheet1", "Chart1", "export"}));
  EXPECT_EQ(book.doc->book->active_index(), 1);
  EXPECT_EQ(book.ActiveChart().GetValue("Name").AsString(), "Chart1");

  // A chart that has been given no data yet already has a type and a legend on the right, but no
  // title and no series.
  const ChartModel& fresh = book.chart_sheet(1).chart();
  EXPECT_EQ(fresh.chart_type, ChartType::kColumnClustered);
  EXPECT_TRUE(fresh.has_legend);
  EXPECT_EQ(fresh.legend_position, LegendPosition::kRight);
  EXPECT_FALSE(fresh.has_title);
  EXPECT_TRUE(fresh.series.empty());

  charts.Call("Add");
  // Chart1 was active by now, so the second chart lands in front of it: the tab order is the
  // reverse of the order of creation.
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Sheet1", "Chart2", "Chart1", "export"}));
  EXPECT_EQ(charts.GetValue("Count").AsLong(), 2);
  // Item counts chart sheets only, from 1 and in tab order. Item 1 is therefore Chart2, the newer
  // chart, although Sheet1 is the first tab. Lookup by name ignores case.
  EXPECT_EQ(charts.Get("Item", {I(1)}).GetValue("Name").AsString(), "Chart2");
  EXPECT_EQ(charts.Get("Item", {S("chart1")}).GetValue("Name").AsString(), "Chart1");
  EXPECT_EQ(Refusal([&] { charts.Get("Item", {S("Sheet1")}); }),
            "\"Sheet1\" is a worksheet, not a chart sheet");
  EXPECT_EQ(Refusal([&] { charts.Get("Item", {L(3)}); }),
            "subscript out of range: the workbook has 2 chart sheets, not 3");
}

TEST(ChartAdd, ActiveChartRefusedOnAWorksheet) {
  Book book({});
  try {
    // Called directly and not through a Ref, so the exception caught here is CallRefused, and its
    // what() carries the message.
    engine::ActiveChart(book.doc);
    ADD_FAILURE() << "not refused";
  } catch (const automation::CallRefused& e) {
    EXPECT_STREQ(e.what(), "no chart is active: the active sheet \"Sheet1\" is a worksheet");
  }
}

// SetSourceData's label rule on small blocks; series are described by their first and
// last members.
TEST(ChartSetSourceData, LabelDetection) {
  struct Case {
    const char* name;
    std::vector<Put> cells;
    const char* source;
    int plot_by;  // 0: not passed
    // Expected number of series once label rows or columns have been taken out of the block.
    size_t series;
    // Of the first series: values, categories ("" none), linked name ("" literal "Series1").
    const char* values;
    const char* categories;
    const char* name_ref;
    // Values of the last series. Together with the first series and the count, this shows where
    // the split of the block starts and ends.
    const char* last_values;
  };
  // A3 is not listed and so stays empty, which makes the corner of A3:C5 blank. Two cases share
  // the block to show that PlotBy swaps the roles of row 3 and column A: categories in one case,
  // names in the other.
  const std::vector<Put> corner_empty = {{"B3", "x"},        {"C3", "y"},        {"A4", "North"},
                                         {"A5", "South"},    {"B4", nullptr, 1}, {"C4", nullptr, 2},
                                         {"B5", nullptr, 3}, {"C5", nullptr, 4}};
  // In the first case row 2 of B2:K6 holds no numbers and becomes the categories, leaving rows 3
  // to 6 as four series. Column B has numbers below, so it is data and the series get literal
  // names. Only one row is taken as labels, so the text in row 3 is plotted as series 1. With
  // numeric years row 2 is data too, which gives five series and no categories.
  const Case cases[] = {
      {"pivot, text outer items", PivotCells(false), "B2:K6", 1, 4, "Sheet1!$B$3:$K$3",
       "Sheet1!$B$2:$K$2", "", "Sheet1!$B$6:$K$6"},
      {"pivot, numeric outer items: row 2 is series 1", PivotCells(true), "B2:K6", 1, 5,
       "Sheet1!$B$2:$K$2", "", "", "Sheet1!$B$6:$K$6"},
      {"top-left empty, by rows", corner_empty, "A3:C5", 1, 2, "Sheet1!$B$4:$C$4",
       "Sheet1!$B$3:$C$3", "Sheet1!$A$4", "Sheet1!$B$5:$C$5"},
      {"top-left empty, by columns", corner_empty, "A3:C5", 2, 2, "Sheet1!$B$4:$B$5",
       "Sheet1!$A$4:$A$5", "Sheet1!$B$3", "Sheet1!$C$4:$C$5"},
      {"text corner, text row and column",
       {{"A1", "Region"},
        {"B1", "Q1"},
        {"C1", "Q2"},
        {"A2", "N"},
        {"A3", "S"},
        {"B2", nullptr, 1},
        {"C2", nullptr, 2},
        {"B3", nullptr, 3},
        {"C3", nullptr, 4}},
       "A1:C3",
       1,
       2,
       "Sheet1!$B$2:$C$2",
       "Sheet1!$B$1:$C$1",
       "Sheet1!$A$2",
       "Sheet1!$B$3:$C$3"},
      {"numbers only",
       {{"A1", nullptr, 1}, {"B1", nullptr, 2}, {"A2", nullptr, 3}, {"B2", nullptr, 4}},
       "A1:B2",
       1,
       2,
       "Sheet1!$A$1:$B$1",
       "",
       "",
       "Sheet1!$A$2:$B$2"},
      {"a number in the first column makes it data",
       {{"A1", "k"}, {"B1", "v"}, {"A2", nullptr, 7}, {"B2", nullptr, 8}},
       "A1:B2",
       2,
       2,
       "Sheet1!$A$2",
       "",
       "Sheet1!$A$1",
       "Sheet1!$B$2"},
      // The label row would leave nothing to plot, so it is plotted; the first column
      // holds no numbers below it (there are none), so A1 names the series.
      {"one text row",
       {{"A1", "a"}, {"B1", "b"}},
       "A1:B1",
       1,
       1,
       "Sheet1!$B$1",
       "",
       "Sheet1!$A$1",
       "Sheet1!$B$1"},
      {"PlotBy omitted on a tall block: by columns",
       {{"A1", nullptr, 1},
        {"B1", nullptr, 2},
        {"A2", nullptr, 3},
        {"B2", nullptr, 4},
        {"A3", nullptr, 5},
        {"B3", nullptr, 6}},
       "A1:B3",
       0,
       2,
       "Sheet1!$A$1:$A$3",
       "",
       "",
       "Sheet1!$B$1:$B$3"},
  };
  for (const Case& c : cases) {
    Book book(c.cells);
    book.Charts().Call("Add");
    Ref chart = book.ActiveChart();
    // Leaving PlotBy out lets the shape of the block decide: A1:B3 has three rows and two columns,
    // and is plotted as two series by columns.
    if (c.plot_by) {
      chart.CallNamed("SetSourceData", {{"Source", book.Range(c.source)},
                                        {"PlotBy", I(static_cast<int16_t>(c.plot_by))}});
    } else {
      chart.CallNamed("SetSourceData", {{"Source", book.Range(c.source)}});
    }

    // Sheet1 was active at index 0 when the chart was added, so the chart sheet is now at 0.
    const ChartModel& m = book.chart_sheet(0).chart();
    // Has to be an ASSERT, since front() and back() below are undefined on an empty vector. A
    // wrong count ends the whole test, and later cases are not run.
    ASSERT_EQ(m.series.size(), c.series) << c.name;
    EXPECT_EQ(chart.Get("SeriesCollection").GetValue("Count").AsLong(), static_cast<int>(c.series))
        << c.name;
    const ChartSeries& first = m.series.front();
    EXPECT_EQ(Text(first.values), c.values) << c.name;
    EXPECT_EQ(Text(first.categories), c.categories) << c.name;
    EXPECT_EQ(Text(first.name), c.name_ref) << c.name;
    // A series has either a linked name cell or a literal name, so a linked one must leave the
    // literal empty.
    EXPECT_EQ(first.literal_name, *c.name_ref ? "" : "Series1") << c.name;
    EXPECT_EQ(Text(m.series.back().values), c.last_values) << c.name;
    if (!*c.name_ref) {
      // Literal names count up with the series: the last of the five in the numeric pivot case is
      // "Series5".
      EXPECT_EQ(m.series.back().literal_name, "Series" + std::to_string(c.series)) << c.name;
    }
  }
}

// Category labels for the ten columns B to K: row 3 for the inner items, row 2 for the totals in F
// and K, where row 3 is empty. That is 4 + 1 + 4 + 1 = 10 cells, one for each value of a series.
const char* kUnion = "=(Sheet1!R3C2:R3C5,Sheet1!R2C6,Sheet1!R3C7:R3C10,Sheet1!R2C11)";
// The same four areas in A1 notation, the form in which the model and the members give them back;
// R3C2:R3C5 becomes $B$3:$E$3.
const char* kUnionA1 = "(Sheet1!$B$3:$E$3,Sheet1!$F$2,Sheet1!$G$3:$J$3,Sheet1!$K$2)";

// The report's chart procedure, call for call.
void BuildReportChart(const Book& book, Ref chart, const std::string& sheet_name) {
  // Set first because the calls on axis 3 below need a type with a series axis, and only the 3-D
  // column chart has one.
  chart.Set("ChartType", L(-4100));
  chart.CallNamed("SetSourceData", {{"Source", book.Range("B2:K6")}, {"PlotBy", I(1)}});
  // SetSourceData has made four series, of which the first is the text in row 3. Deleting it moves
  // the three data rows to numbers 1 to 3, which the loop relies on.
  chart.Get("SeriesCollection", {I(1)}).Call("Delete");
  for (int i = 1; i <= 3; ++i) {
    Ref series = chart.Get("SeriesCollection", {I(static_cast<int16_t>(i))});
    series.Set("XValues", S(kUnion));
    // Row 3 + i pairs each series with its row item: series 1 links to R4C1 (A4, "North") and
    // series 3 to R6C1 (A6, "West").
    series.Set("Name", S("=Sheet1!R" + std::to_string(3 + i) + "C1"));
  }
  // The name is passed as a pointer to the caller's string, which must stay alive until the call
  // returns.
  chart.CallNamed("Location", {{"Where", I(1)}, {"Name", Value::StringRef(&sheet_name)}});
  chart.SetIndexed("HasAxis", {I(1)}, B(true));
  // Hides the series axis without removing it: Axes(3) can still be fetched further down.
  chart.SetIndexed("HasAxis", {I(3)}, B(false));
  chart.SetIndexed("HasAxis", {I(2)}, B(true));
  // Must come before ChartTitle is fetched, which is refused while the chart has no title. The
  // same holds for HasTitle and AxisTitle of axis 2 below.
  chart.Set("HasTitle", B(true));
  chart.Get("ChartTitle").Get("Characters").Set("Text", S(sheet_name + " : Spend By Region"));
  chart.Get("Axes", {I(3)}).Set("HasTitle", B(false));
  chart.Get("Axes", {I(2)}).Set("HasTitle", B(true));
  chart.Get("Axes", {I(2)}).Get("AxisTitle").Get("Characters").Set("Text", S("$$$"));
  chart.Get("Axes", {I(2)}).Get("TickLabels").Set("NumberFormat", S("#,##0"));
  chart.Set("HasLegend", B(true));
  chart.Get("Legend").Set("Position", L(-4107));
  chart.Set("RightAngleAxes", B(true));
  chart.Set("HeightPercent", I(100));
  chart.Set("AutoScaling", B(true));
  chart.Set("HasDataTable", B(false));
  chart.Call("Select");
  chart.Call("Deselect");
}

TEST(ChartReport, WholeChartThroughAutomation) {
  Book book(PivotCells(false));
  book.Charts().Call("Add");
  Ref chart = book.ActiveChart().As("ReportChart");
  BuildReportChart(book, chart, "Americas Vs. Europe");

  EXPECT_EQ(book.SheetNames(),
            (std::vector<std::string>{"Americas Vs. Europe", "Sheet1", "export"}));
  // The rename leaves the chart sheet in place and active.
  EXPECT_EQ(book.doc->book->active_index(), 0);
  const ChartModel& m = book.chart_sheet(0).chart();
  EXPECT_EQ(m.chart_type, ChartType::k3DColumn);
  ASSERT_EQ(m.series.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    std::string row = std::to_string(4 + i);
    const ChartSeries& s = m.series[i];
    EXPECT_EQ(Text(s.name), "Sheet1!$A$" + row) << i;
    EXPECT_EQ(s.literal_name, "") << i;
    EXPECT_EQ(Text(s.categories), kUnionA1) << i;
    // Series 1 was the inner-item row; the rest renumbered.
    EXPECT_EQ(Text(s.values), "Sheet1!$B$" + row + ":$K$" + row) << i;
  }
  // The model's axes count from 0 and the automation members from 1, so axes[2] is the series axis
  // set through index 3.
  EXPECT_TRUE(m.axes[0].visible);
  EXPECT_TRUE(m.axes[1].visible);
  EXPECT_FALSE(m.axes[2].visible);
  EXPECT_FALSE(m.axes[0].has_title);
  EXPECT_TRUE(m.axes[1].has_title);
  EXPECT_EQ(m.axes[1].title, "$$$");
  EXPECT_EQ(m.axes[1].number_format, "#,##0");
  EXPECT_FALSE(m.axes[2].has_title);
  EXPECT_EQ(m.axes[0].number_format, "");
  EXPECT_TRUE(m.has_title);
  EXPECT_EQ(m.title, "Americas Vs. Europe : Spend By Region");
  EXPECT_TRUE(m.has_legend);
  EXPECT_EQ(m.legend_position, LegendPosition::kBottom);
  EXPECT_TRUE(m.right_angle_axes);
  EXPECT_EQ(m.height_percent, 100);
  EXPECT_TRUE(m.auto_scaling);
  EXPECT_FALSE(m.has_data_table);

  // What the members read back: A1 formula texts and the linked cell's content.
  Ref first = chart.Get("SeriesCollection", {L(1)});
  // The categories were set in R1C1 notation but read back in A1 notation, with the leading equals
  // sign restored.
  EXPECT_EQ(first.GetValue("XValues").AsString(), std::string("=") + kUnionA1);
  EXPECT_EQ(first.GetValue("Values").AsString(), "=Sheet1!$B$4:$K$4");
  // The name is a link to A4, and reading it gives the cell's text, not the reference.
  EXPECT_EQ(first.GetValue("Name").AsString(), "North");
  // Lookup by name also goes through the linked cells and ignores case: "west" matches A6, so the
  // third series is found.
  EXPECT_EQ(chart.Get("SeriesCollection", {S("west")}).GetValue("Values").AsString(),
            "=Sheet1!$B$6:$K$6");
  EXPECT_FALSE(chart.GetValue("HasAxis", {I(3)}).AsBool());
  EXPECT_EQ(chart.Get("Axes", {L(2)}).Get("TickLabels").GetValue("NumberFormat").AsString(),
            "#,##0");
  EXPECT_EQ(chart.Get("ChartTitle").GetValue("Text").AsString(),
            "Americas Vs. Europe : Spend By Region");
}

// A reference taken before Location follows the chart to its renamed sheet; the name
// argument is read when the call is made.
TEST(ChartLocation, OldReferenceFollowsTheChart) {
  Book book(PivotCells(false));
  book.Charts().Call("Add");
  Ref chart = book.ActiveChart();
  // Kept to check by address that Location renames this very sheet and does not replace it with a
  // new one.
  ChartSheet* sheet = &book.chart_sheet(0);

  std::string name = "placeholder";
  std::vector<automation::Named> args = {{"Where", I(1)}, {"Name", Value::StringRef(&name)}};
  // Changed after the argument list was built. The new name arrives only if StringRef keeps the
  // address and the call reads the string late.
  name = "APAC Vs. EMEA";
  chart.CallNamed("Location", args);
  EXPECT_EQ(sheet->name(), "APAC Vs. EMEA");

  // Makes the worksheet active, so the edits that follow can reach the chart only through the old
  // reference and not by way of the active sheet.
  book.PivotSheet().Call("Activate");
  chart.Set("HasTitle", B(true));
  chart.Get("ChartTitle").Set("Text", S("after the move"));
  EXPECT_EQ(sheet->chart().title, "after the move");
  EXPECT_EQ(chart.GetValue("Name").AsString(), "APAC Vs. EMEA");
  EXPECT_EQ(book.Charts().Get("Item", {S("apac vs. emea")}).GetValue("Name").AsString(),
            "APAC Vs. EMEA");
  chart.Call("Select");
  EXPECT_EQ(&book.doc->book->active_sheet(), sheet);

  // The chart sheet may take its own name in another case.
  chart.CallNamed("Location", {{"Where", L(1)}, {"Name", S("apac VS. emea")}});
  EXPECT_EQ(sheet->name(), "apac VS. emea");
}

TEST(ChartLocation, RefusedNames) {
  struct Case {
    // A std::string and not a char pointer, so that a case can hold a NUL character (built with an
    // explicit length) and StringRef has an object to point to.
    std::string name;
    const char* why;
    const char* shown = nullptr;  // the name as the message quotes it, when not as given
  };
  // Names that clash with a sheet or with the reserved word are refused whatever their case, and
  // the message quotes the existing spelling: "EXPORT" is reported as "export".
  const Case cases[] = {
      {"A very long supplier name Vs. Another long one",
       "it is 46 characters long, and a sheet name holds at most 31"},
      // 13 emoji count 26 units: with " Vs. B" 32, one more than a name holds.
      {[] {
         std::string name;
         for (int i = 0; i < 13; ++i) name += "\U0001F600";
         return name + " Vs. B";
       }(),
       "it has 19 characters that count as 32 (a character beyond U+FFFF, such as an emoji, "
       "counts twice), and a sheet name holds at most 31"},
      {"N:A Vs. EMEA", "a sheet name cannot hold the character :"},
      {"N\\A Vs. EMEA", "a sheet name cannot hold the character \\"},
      {"N/A Vs. EMEA", "a sheet name cannot hold the character /"},
      {"N?A Vs. EMEA", "a sheet name cannot hold the character ?"},
      {"N*A Vs. EMEA", "a sheet name cannot hold the character *"},
      {"[N] Vs. EMEA", "a sheet name cannot hold the character ["},
      {"APAC Vs. EMEA]", "a sheet name cannot hold the character ]"},
      {"'APAC Vs. EMEA", "a sheet name cannot begin or end with an apostrophe"},
      {"APAC Vs. EMEA'", "a sheet name cannot begin or end with an apostrophe"},
      {"History", "\"History\" is a reserved name"},
      {"hISTORY", "\"History\" is a reserved name"},
      {"sheet1", "another sheet is already named \"Sheet1\""},
      {"EXPORT", "another sheet is already named \"export\""},
      {"", "a sheet name cannot be empty"},
      // Control characters, which the message shows escaped to stay on one line.
      {"APAC\tVs. EMEA", "a sheet name cannot hold a control character (U+0009)",
       "APAC\\u0009Vs. EMEA"},
      {"APAC Vs.\nEMEA", "a sheet name cannot hold a control character (U+000A)",
       "APAC Vs.\\u000AEMEA"},
      {std::string("N\0A", 3), "a sheet name cannot hold a control character (U+0000)",
       "N\\u0000A"},
      {"\x1f Vs. EMEA", "a sheet name cannot hold a control character (U+001F)",
       "\\u001F Vs. EMEA"},
      {"APAC\x7f", "a sheet name cannot hold a control character (U+007F)", "APAC\\u007F"},
  };
  for (const Case& c : cases) {
    Book book(PivotCells(false));
    book.Charts().Call("Add");
    Ref chart = book.ActiveChart();
    // Set before the refused call, so that the check below can tell whether earlier changes
    // survive the refusal.
    chart.Set("HasTitle", B(true));
    std::string reason = Refusal([&] {
      chart.CallNamed("Location", {{"Where", I(1)}, {"Name", Value::StringRef(&c.name)}});
    });
    std::string shown = c.shown ? c.shown : c.name;
    EXPECT_EQ(reason, "the chart sheet cannot be named \"" + shown + "\": " + c.why) << shown;
    // The chart stays on its sheet with what was set so far.
    EXPECT_EQ(book.chart_sheet(0).name(), "Chart1") << c.name;
    EXPECT_TRUE(book.chart_sheet(0).chart().has_title) << c.name;
    EXPECT_EQ(book.doc->book->active_index(), 0) << c.name;
  }
}

// Chart types and legend positions read back as the numbers they were set to.
TEST(ChartMembers, NumbersReadBack) {
  Book book(PivotCells(false));
  book.Charts().Call("Add");
  Ref chart = book.ActiveChart();
  for (int type : {54, -4100, 51}) {
    chart.Set("ChartType", L(type));
    EXPECT_EQ(chart.GetValue("ChartType").AsLong(), type);
  }
  Ref legend = chart.Get("Legend");
  // A new chart's legend is on the right, so this is the number for that position. The loop starts
  // with another value and comes back to this one last, so each step is a real change.
  EXPECT_EQ(legend.GetValue("Position").AsLong(), -4152);
  for (int position : {-4107, 2, -4131, -4160, -4152}) {
    legend.Set("Position", L(position));
    EXPECT_EQ(legend.GetValue("Position").AsLong(), position);
  }
}

TEST(ChartMembers, Refusals) {
  struct Case {
    const char* what;
    // The Ref is const, yet the calls change the chart: constness covers the reference, not the
    // object behind it.
    std::function<void(const Book&, const Ref&)> call;
    // Only a part of the message, looked up as a substring.
    const char* reason;
  };
  // Each call starts from the state set up in the loop below: a 3-D column chart on sheet Chart1
  // with three series, rows 4 to 6 of the pivot.
  const Case cases[] = {
      {"series past the end", [](const Book&, const Ref& c) { c.Get("SeriesCollection", {L(5)}); },
       "the chart has 3 series; there is no series 5"},
      {"series 0", [](const Book&, const Ref& c) { c.Get("SeriesCollection").Get("Item", {L(0)}); },
       "the chart has 3 series; there is no series 0"},
      {"XValues on a missing sheet",
       [](const Book&, const Ref& c) {
         c.Get("SeriesCollection", {L(1)}).Set("XValues", S("='No Such'!R1C1:R1C3"));
       },
       "there is no sheet named \"No Such\""},
      {"XValues on a chart sheet",
       [](const Book&, const Ref& c) {
         c.Get("SeriesCollection", {L(1)}).Set("XValues", S("=Chart1!R1C1"));
       },
       "\"Chart1\" is a chart sheet; a series refers to worksheet cells"},
      {"XValues relative",
       [](const Book&, const Ref& c) {
         // Brackets mark an offset from some base cell; the references accepted in the report use
         // absolute numbers such as R3C2.
         c.Get("SeriesCollection", {L(1)}).Set("XValues", S("=Sheet1!R[1]C"));
       },
       "\"=Sheet1!R[1]C\" is not a reference: \"R[1]C\": relative R1C1 references"},
      {"Values over whole columns",
       [](const Book&, const Ref& c) {
         c.Get("SeriesCollection", {L(1)}).Set("Values", S("=Sheet1!A:A"));
       },
       "not whole rows or columns (A:A)"},
      {"Name linked to several cells",
       [](const Book&, const Ref& c) {
         // Set in R1C1 notation but quoted in the message in A1 notation: R4C1:R5C1 becomes
         // $A$4:$A$5.
         c.Get("SeriesCollection", {L(1)}).Set("Name", S("=Sheet1!R4C1:R5C1"));
       },
       "a series name refers to one cell, not \"Sheet1!$A$4:$A$5\""},
      {"Name as a badly quoted text",
       [](const Book&, const Ref& c) {
         // The text is ="a"b", whose middle quote stands alone. The doubled form is accepted, as
         // the literal name test shows.
         c.Get("SeriesCollection", {L(1)}).Set("Name", S("=\"a\"b\""));
       },
       "is not a quoted text: a quote inside is not doubled"},
      {"a deleted series",
       [](const Book&, const Ref& c) {
         Ref s = c.Get("SeriesCollection", {L(1)});
         s.Call("Delete");
         // Two series remain, so number 1 still exists, but the reference through which Delete was
         // called is refused and does not pass on to the next series.
         s.Set("Name", S("x"));
       },
       "the series has been deleted"},
      {"Source not a range",
       [](const Book&, const Ref& c) {
         c.CallNamed("SetSourceData", {{"Source", S("B2:K6")}});
       },
       "Source must be a Range, not a string"},
      {"PlotBy 3",
       [](const Book& b, const Ref& c) {
         c.CallNamed("SetSourceData", {{"Source", b.Range("B2:K6")}, {"PlotBy", I(3)}});
       },
       "PlotBy must be 1 (rows) or 2 (columns), not 3"},
      {"too many series",
       [](const Book& b, const Ref& c) {
         // Row 1 holds only text and becomes the label row, so the 300 rows give 299 series, above
         // the limit of 255.
         c.CallNamed("SetSourceData", {{"Source", b.Range("A1:B300")}, {"PlotBy", I(1)}});
       },
       "a chart holds at most 255 series, and A1:B300 plotted by rows gives 299"},
      {"chart type", [](const Book&, const Ref& c) { c.Set("ChartType", L(4)); },
       "chart type 4 is not supported"},
      {"series axis of a 2-D chart",
       [](const Book&, const Ref& c) {
         // The setup made the chart 3-D, so it has to be switched to a 2-D type before the series
         // axis can be refused.
         c.Set("ChartType", L(51));
         c.Get("Axes", {L(3)});
       },
       "only a 3-D column chart (type -4100) has a series axis; this chart is type 51"},
      {"secondary axis group",
       [](const Book&, const Ref& c) {
         // The second index is the axis group, not a second axis.
         c.GetValue("HasAxis", {L(2), L(2)});
       },
       "the chart has only the primary axis group (1), not group 2"},
      {"title switched off",
       [](const Book&, const Ref& c) {
         c.Set("HasTitle", B(false));
         c.Get("ChartTitle");
       },
       "the chart has no title (HasTitle is False)"},
      {"title reference kept after the title is switched off",
       [](const Book&, const Ref& c) {
         c.Set("HasTitle", B(true));
         Ref t = c.Get("ChartTitle").Get("Characters");
         c.Set("HasTitle", B(false));
         // The reference was valid when taken, so the title has to be checked again at each use
         // and not only when ChartTitle is fetched.
         t.Set("Text", S("x"));
       },
       "the chart has no title (HasTitle is False)"},
      {"title of 256 characters",
       [](const Book&, const Ref& c) {
         c.Set("HasTitle", B(true));
         c.Get("ChartTitle").Get("Characters").Set("Text", S(std::string(256, 'x')));
       },
       "a chart title holds at most 255 characters; this one has 256"},
      {"axis title before HasTitle",
       [](const Book&, const Ref& c) { c.Get("Axes", {L(1)}).Get("AxisTitle"); },
       "the category axis has no title (HasTitle is False)"},
      {"legend position",
       [](const Book&, const Ref& c) { c.Get("Legend").Set("Position", L(-4161)); },
       "unknown legend position -4161"},
      {"legend switched off",
       [](const Book&, const Ref& c) {
         c.Set("HasLegend", B(false));
         c.Get("Legend");
       },
       "the chart has no legend (HasLegend is False)"},
      {"HeightPercent", [](const Book&, const Ref& c) { c.Set("HeightPercent", L(501)); },
       "HeightPercent must lie between 5 and 500, not 501"},
      {"Location as an object",
       [](const Book&, const Ref& c) {
         c.CallNamed("Location", {{"Where", I(2)}, {"Name", S("Sheet1")}});
       },
       "(Where 2) is not supported"},
      {"HasAxis set without its index",
       [](const Book&, const Ref& c) { c.Set("HasAxis", B(true)); },
       "HasAxis is set with the axis type"},
  };
  for (const Case& c : cases) {
    Book book(PivotCells(false));
    book.Charts().Call("Add");
    Ref chart = book.ActiveChart();
    chart.Set("ChartType", L(-4100));
    chart.CallNamed("SetSourceData", {{"Source", book.Range("B2:K6")}, {"PlotBy", I(1)}});
    // Removes the row of inner item texts, leaving the three series that the expected messages
    // count.
    chart.Get("SeriesCollection", {I(1)}).Call("Delete");
    std::string reason = Refusal([&] { c.call(book, chart); });
    // A call that is not refused fails here too, because no expected reason occurs in "(not
    // refused)".
    EXPECT_NE(reason.find(c.reason), std::string::npos)
        << c.what << ": expected \"" << c.reason << "\" in \"" << reason << "\"";
  }
}

// A Series reference names a position: after Delete the next series has the same number.
TEST(ChartSeries, DeleteRenumbersAndLiteralNames) {
  Book book(PivotCells(false));
  book.Charts().Call("Add");
  Ref chart = book.ActiveChart();
  chart.CallNamed("SetSourceData", {{"Source", book.Range("B2:K6")}, {"PlotBy", I(1)}});
  Ref series = chart.Get("SeriesCollection");
  series.Get("Item", {L(2)}).Call("Delete");
  EXPECT_EQ(series.GetValue("Count").AsLong(), 3);
  // Series 2 was row 4; with it gone, number 2 is row 5.
  EXPECT_EQ(series.Get("Item", {L(2)}).GetValue("Values").AsString(), "=Sheet1!$B$5:$K$5");
  // Literal names are fixed when the source is set and are not renumbered: the series now at
  // position 2 keeps the name it had as the third.
  EXPECT_EQ(series.Get("Item", {L(2)}).GetValue("Name").AsString(), "Series3");

  Ref third = series.Get("Item", {L(3)});
  // A1 notation is accepted without dollar signs. After the deletion, the third series is the one
  // plotted from row 6.
  third.Set("Name", S("=Sheet1!A6"));
  EXPECT_EQ(third.GetValue("Name").AsString(), "West");
  third.Set("Name", S("Plain text"));
  // Refers to an element of the series vector, so it stays valid only while no series is added or
  // deleted. The remaining calls just change this one.
  const ChartSeries& s = book.chart_sheet(0).chart().series[2];
  // Plain text replaces the link to A6 and does not sit beside it, so the name has a single
  // source.
  EXPECT_TRUE(s.name.empty());
  EXPECT_EQ(s.literal_name, "Plain text");
  third.Set("Name", S("=\"No\"\"rth\""));  // the recorder's quoted form, quote doubled
  EXPECT_TRUE(s.name.empty());
  EXPECT_EQ(s.literal_name, "No\"rth");
  // A Range object serves as a reference too.
  third.Set("XValues", book.Range("B3:K3"));
  EXPECT_EQ(Text(s.categories), "Sheet1!$B$3:$K$3");
  EXPECT_EQ(series.ForEach().size(), 3u);
}

}  // namespace
}  // namespace engine
