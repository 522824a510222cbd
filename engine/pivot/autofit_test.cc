// Fitting a pivot table's columns at each layout (HasAutoFormat, on by default), and
// the text widths and displayed numbers the fit measures.
#include "engine/pivot/autofit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "model/displayed_text.h"
#include "model/text_width.h"
#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

const Font kArial10{};
const Font kArialBold12 = [] {
  Font f;
  f.bold = true;
  f.size = 12;
  return f;
}();

TEST(TextWidth, PixelsOfArialAtScreenSize) {
  struct {
    const char* text;
    const Font& font;
    int pixels;
  } cases[] = {
      {"0", kArial10, 7},  // the standard font's digit: one unit of column width
      {"0123456789", kArial10, 70},
      {"0", kArialBold12, 9},
      // S9 u7 m11 _4 o7 f4 _4 T8 o7 t4 a7 l3 _4 C9 o7 s7 t4, each advance rounded.
      {"Sum of Total Cost", kArial10, 106},
      {"iiii", kArial10, 12},
      {"WWWW", kArial10, 48},
      {"Zürich", kArial10, 36},  // ü as wide as u
      {"Αθήνα", kArial10, 38},   // Greek from the table
      {"Москва", kArial10, 45},  // Cyrillic from the table
      {"東京", kArial10, 26},    // outside the table: one em each
      {"e\u0301", kArial10, 7},  // a combining accent adds nothing
      {"\xff", kArial10, 7},     // not UTF-8: a digit's width
      {"", kArial10, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPixels(c.text, c.font), c.pixels) << c.text;
}

TEST(TextWidth, ColumnWidthOfPixels) {
  struct {
    int pixels;
    double chars;
  } cases[] = {{7, 1}, {106, 15.14}, {64, 9.14}, {1, 0.14}, {10000, 255}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ColumnWidthForPixels(c.pixels), c.chars) << c.pixels;
}

TEST(DisplayedText, NumbersThroughTheirFormat) {
  struct {
    double value;
    const char* code;
    bool date;
    const char* text;
  } cases[] = {
      {0, "General", false, "0"},
      {1234.5, "General", false, "1234.5"},
      {-12.5, "General", false, "-12.5"},
      {0.1 + 0.2, "General", false, "0.3"},
      {2.0 / 3, "General", false, "0.666666667"},
      {12345678901, "General", false, "12345678901"},
      {123456789012, "General", false, "1.23457E+11"},
      {1e-10, "General", false, "1E-10"},
      {1234567, "#,##0", false, "1,234,567"},
      {-1234.5, "#,##0", false, "-1,235"},
      {999.5, "#,##0", false, "1,000"},
      {-0.4, "#,##0", false, "0"},
      {3.14159, "0.00", false, "3.14"},
      {1234.5, "#,##0.00", false, "1,234.50"},
      {0.256, "0%", false, "26%"},
      {-5, "#,##0;(#,##0)", false, "(5)"},
      {12, "\"Qty \"0", false, "Qty 12"},
      {38354, "m/d/yyyy", true, "1/2/2005"},
      {38354, "d-mmm-yy", true, "2-Jan-05"},
      {38354.75, "h:mm", true, "18:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.code, c.date), c.text) << c.value << " " << c.code;
  }
}

// A spend table: one row field, two column fields, the wizard's defaults.
const std::vector<std::string> kSpend = {
    "Supplier|Buyer|Country|Region|Total Cost",
    "Consolidated Precision Castings International|Ann|Brazil|Americas|1234567.5",
    "Acme|Bob|France|Europe|10",
    "Acme|Bob|Germany|Europe|-7",
};

Ref SpendTable(Book& book, bool autoformat_argument, bool autoformat) {
  Ref range = book.DataSheet().Get("Range", {Value::String("A:E")});
  std::vector<automation::Named> args = {{"SourceType", Value::Long(1)},
                                         {"SourceData", Value::Object(range.object())},
                                         {"TableDestination", Value::String("")},
                                         {"TableName", Value::String("T")}};
  if (autoformat_argument) args.push_back({"HasAutoFormat", Value::Bool(autoformat)});
  book.ActiveSheet().CallNamed("PivotTableWizard", args);
  Ref table = book.ActiveSheet().Get("PivotTables", {Value::String("T")});
  std::vector<Value> columns = {Value::String("Region"), Value::String("Country")};
  table.CallNamed("AddFields", {{"RowFields", Value::String("Supplier")},
                                {"ColumnFields", Value::Array(columns)}});
  Ref cost = table.Get("PivotFields", {Value::String("Total Cost")});
  cost.Set("Orientation", Value::Long(4));
  cost.Set("Function", Value::Long(-4157));
  book.Grid();  // lays the table out
  return table;
}

TEST(Autofit, EveryColumnOfTheTableFitsItsWidestText) {
  Book book(kSpend);
  SpendTable(book, false, true);
  ASSERT_EQ(
      Joined(book.Grid()),
      Joined({"Sum of Total Cost|Region|Country",
              "|Americas|Americas Total|Europe||Europe Total|(blank)|(blank) Total|Grand Total",
              "Supplier|Brazil||France|Germany||(blank)", "Acme|||10|-7|3|||3",
              "Consolidated Precision Castings International|1234567.5|1234567.5|||||"
              "|1234567.5",
              "(blank)", "Grand Total|1234567.5|1234567.5|10|-7|3|||1234570.5"}));
  const std::map<int, double>& widths = book.active().column_widths();
  // Each column as wide as its widest text in Arial 10: A the long name, B "1234567.5",
  // C "Americas Total", D "France", E "Germany", F "Europe Total", G "(blank)",
  // H "(blank) Total", I "Grand Total".
  std::map<int, double> expected = {{1, 37.57}, {2, 8.57}, {3, 12.57}, {4, 5.86}, {5, 7.57},
                                    {6, 10.57}, {7, 5.57}, {8, 10.29}, {9, 9.71}};
  EXPECT_EQ(widths, expected);
  // The long name is not clipped: the stored width, trunc((w * 7 + 5) / 7 * 256) / 256,
  // gives a column as many pixels wide as the name plus its margins and gridline.
  double stored = std::trunc((widths.at(1) * 7 + 5) / 7 * 256) / 256;
  int name_pixels = TextPixels(kSpend[1].substr(0, kSpend[1].find('|')), kArial10);
  EXPECT_EQ(std::lround(stored * 7), name_pixels + 5);
  EXPECT_GT(widths.at(1), 4 * 8.43);  // far wider than the standard width
}

TEST(Autofit, ColumnWidthSetLaterWinsUntilTheNextLayout) {
  Book book(kSpend);
  Ref table = SpendTable(book, false, true);
  book.ActiveSheet().Get("Columns", {Value::String("A:A")}).Set("ColumnWidth", Value::Short(18));
  book.Grid();
  EXPECT_EQ(book.active().column_widths().at(1), 18);
  table.Set("ColumnGrand", Value::Bool(false));  // a change lays the table out again
  book.Grid();
  EXPECT_EQ(book.active().column_widths().at(1), 37.57);  // the long name, fitted again
}

TEST(Autofit, HasAutoFormatOffLeavesTheWidths) {
  Book book(kSpend);
  SpendTable(book, true, false);
  EXPECT_TRUE(book.active().column_widths().empty());
  Book on(kSpend);
  SpendTable(on, true, true);
  EXPECT_EQ(on.active().column_widths().size(), 9u);
}

// Columns longer than one piece of measuring: each is as wide as its widest text or
// placeholder number, wherever it lies, as one pass over the cells measures them.
TEST(Autofit, LongColumnsFitWhereverTheWidestCellLies) {
  Workbook book("long.txt");
  Worksheet& ws = book.InsertWorksheet(0, "long");
  const uint16_t thousands = book.styles().AddFormat(CellFormat{0, 0, 3});  // #,##0
  const uint16_t bold =
      book.styles().AddFormat(CellFormat{book.styles().AddFont(kArialBold12), 0, 0});
  constexpr int kRows = 150000;  // three pieces
  for (int r = 1; r <= kRows; ++r) {
    ws.SetText(r, 1, r == 140001 ? "a much longer label, late in the column" : "label");
    ws.Set(r, 2, Cell::Number(r == 5 ? -98765 : r == 140000 ? 1234567 : r % 1000, thousands));
    if (r % 50000 == 1) ws.SetText(r, 3, r == 100001 ? "wide in bold" : "bold", bold);
    if (r == kRows) ws.SetText(r, 3, "wide in the plain font");
  }
  pivot::AutofitColumns(Area{1, 1, kRows, 3}, ws, book);
  // A: the longer label in row 140,001; B: "1,234,567" in row 140,000 (wider than
  // "-98,765" in row 5); C: "wide in the plain font" in the last row, wider than "wide in
  // bold" in bold 12.
  EXPECT_EQ(ws.column_widths(), (std::map<int, double>{{1, 32}, {2, 8.14}, {3, 17}}));
}

// After the report's steps: a column whose numbers no longer fit in the fonts they now
// have is widened to what the widest of them needs, and no more; texts are not measured,
// a column that fits keeps its width, none narrows, and a column not offered stays.
TEST(Autofit, WidenForNumbersOnlyWhereANumberNoLongerFits) {
  Workbook book("t.txt");
  Worksheet& ws = book.InsertWorksheet(0, "t");
  StyleTable& styles = book.styles();
  const uint16_t bold12 = styles.AddFont(kArialBold12);
  const uint16_t thousands = styles.AddFormat(CellFormat{0, 0, 3});              // #,##0
  const uint16_t thousands_bold12 = styles.AddFormat(CellFormat{bold12, 0, 3});  // #,##0
  const uint16_t text_bold12 = styles.AddFormat(CellFormat{bold12, 0, 0});
  for (int c = 1; c <= 6; ++c)
    ws.Set(2, c, Cell::Number(3750, thousands));       // 32 pixels: fits in 4.57
  ws.Set(3, 1, Cell::Number(3750, thousands_bold12));  // 40 pixels
  ws.Set(4, 1, Cell::Number(-12, thousands_bold12));
  ws.SetText(3, 2, "a label in bold, wider than the column", text_bold12);
  ws.Set(3, 3, Cell::Number(7, thousands_bold12));           // fits
  ws.Set(3, 4, Cell::Number(1001224, thousands_bold12));     // not offered
  ws.Set(3, 5, Cell::Number(1001224, thousands_bold12));     // 71 pixels, fits in 20
  ws.Set(3, 6, Cell::Number(1001224, thousands_bold12));     // 71 pixels
  ws.Set(9, 6, Cell::Number(1001224999, thousands_bold12));  // below the table
  for (int c = 1; c <= 6; ++c) ws.column_widths()[c] = c == 5 ? 20 : 4.57;
  ws.column_widths()[7] = 1;
  pivot::WidenForNumbers(Area{1, 1, 8, 7}, {1, 2, 3, 5, 6, 7}, ws, book);
  EXPECT_EQ(ws.column_widths(),
            (std::map<int, double>{
                {1, 5.71}, {2, 4.57}, {3, 4.57}, {4, 4.57}, {5, 20}, {6, 10.14}, {7, 1}}));
  // No more than needed: one pixel less would not show "3,750" in bold 12.
  EXPECT_EQ(TextPixels("3,750", kArialBold12), 40);
  EXPECT_EQ(ColumnWidthForPixels(40), 5.71);
  EXPECT_EQ(TextPixels("1,001,224", kArialBold12), 71);
}

// At the end of a report: the grand total row set in bold 24 after the layout widens the
// columns the layout fitted whose sums no longer fit, and only those; a width the report
// set itself stays, even where a sum does not fit it.
TEST(Autofit, FinalFontsWidenOnlyTheFittedColumns) {
  Book book(kSpend);
  SpendTable(book, false, true);
  book.ActiveSheet().Get("Columns", {Value::String("E:E")}).Set("ColumnWidth", Value::Short(3));
  Ref font = book.ActiveSheet().Get("Rows", {Value::String("7:7")}).Get("Font");
  font.Set("Bold", Value::Bool(true));
  font.Set("Size", Value::Short(24));
  WidenForFinalFonts(*book.doc());
  // The widths the layout fitted (Autofit.EveryColumnOfTheTableFitsItsWidestText), but
  // for E, which the report set.
  std::map<int, double> want = {{1, 37.57}, {2, 8.57}, {3, 12.57}, {4, 5.86}, {5, 3},
                                {6, 10.57}, {7, 5.57}, {8, 10.29}, {9, 9.71}};
  EXPECT_EQ(book.Grid().back(), "Grand Total|1234567.5|1234567.5|10|-7|3|||1234570.5");
  // B, C and I: "1234567.5" and "1234570.5" in bold 24, 153 pixels; D: "10" and F: "3"
  // fit; G and H hold no number; E: the report's own 3, too narrow for "-7" in bold 24,
  // stays.
  want[2] = want[3] = want[9] = 21.86;
  EXPECT_EQ(book.active().column_widths(), want);
  EXPECT_EQ(book.active().column_widths().at(5), 3);
}

}  // namespace
}  // namespace engine::pivot_testing
