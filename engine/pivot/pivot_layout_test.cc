// Classic layouts cell for cell: small exports, the calls a report makes, and the whole
// pivot sheet as it reads back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "engine/pivot/layout.h"
#include "engine/pivot/pivot_table.h"
#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

// Region, an unused column, City, Part, Qty: the shape of the duplicates reports.
const std::vector<std::string> kInventory = {
    "Region|Bin|City|Part|Qty", "East|b1|Boston|P1|5", "East|b2|Boston|P2|3",
    "East|b3|Albany|P1|2",      "West|b4|Denver|P1|7",
};

// Supplier, an unused column, Country, Region, Total Cost: the shape of the spend reports.
const std::vector<std::string> kSpend = {
    "Supplier|PO|Country|Region|Total Cost",
    "Acme|1|Brazil|Americas|10",
    "Acme|2|Mexico|Americas|5",
    "Acme|3|France|Europe|4",
    "Bolt|4|USA|Americas|8",
    "Bolt|5|France|Europe|6",
    "Bolt|6|Germany|Europe|1",
    "Acme|7|Brazil|Americas|2",
};

// Baseline for the inventory cases, which alter a copy through With. Only Region keeps its
// subtotal, so East closes with one line of 5 + 3 + 2 = 10.
TableSetup InventorySetup() {
  TableSetup s;
  s.rows = {"Region", "City", "Part"};
  s.data = "Qty";
  s.caption = "Duplicate Parts in Inventory";
  s.number_format = "#,##0";
  s.no_subtotals = {"City", "Part", "Qty"};
  // A whole-column source such as A:E takes in the empty rows below the data, which form a
  // "(blank)" item in each field; this keeps that item out of the table.
  s.hide_blank_everywhere = true;
  // Given as the number 0 but expected in the grids as '0, the notation for text. It appears where
  // a data cell has nothing to show.
  s.null_string = Value::Short(0);
  return s;
}

// Baseline for the spend cases. Region is listed before Country and is therefore the outer column
// field, with its own total column: Acme has 10 + 2 for Brazil and 5 for Mexico, so Americas Total
// is 17.
TableSetup SpendSetup() {
  TableSetup s;
  s.rows = {"Supplier"};
  s.columns = {"Region", "Country"};
  s.data = "Total Cost";
  s.caption = "Sum of Total Cost";
  s.no_subtotals = {"Supplier"};
  // Blanks are hidden field by field here, where the inventory setup uses the single switch; every
  // axis field needs its own entry.
  s.hide = {{"Supplier", "(blank)"}, {"Region", "(blank)"}, {"Country", "(blank)"}};
  s.grand = false;
  s.sort = {{"Region", 1}};
  return s;
}

// Takes the setup by value, so the change touches a private copy and the result can be used
// directly inside the initializer of kCases.
template <class F>
TableSetup With(TableSetup s, F&& change) {
  change(s);
  return s;
}

struct LayoutCase {
  const char* name;
  std::vector<std::string> data;
  std::string source;
  TableSetup setup;
  std::vector<std::string> grid;
  // When given, the layout as Compute makes it, without a sheet (see LayoutLines).
  std::vector<std::string> lines = {};
};

// A layout line by line: the column lines ("C"), then the row lines ("R"), each as its
// kind, the members it repeats from the line before, its members' captions, and the leaf
// lines it adds up; a row line then shows each of its data cells as the sum (or "-"
// without numbers) and the records it adds up.
std::vector<std::string> LayoutLines(const PivotTableState& t, const pivot::Layout& layout,
                                     const StyleTable& styles) {
  using pivot::Line;
  auto text = [&](const char* axis, const Line& l, const std::vector<int>& fields,
                  const pivot::Leaves& leaves) {
    static const char* const kKinds[] = {"leaf", "subtotal", "grand", "total"};
    std::string out =
        std::string(axis) + " " + kKinds[l.kind()] + " r" + std::to_string(l.repeat());
    for (int j = 0; j < l.size(); ++j) {
      const PivotCacheItem& item = t.cache->fields[fields[j]].items[leaves.Code(l.leaf(), j)];
      out += (j ? "," : " ") + pivot::ItemCaption(*t.cache, item, styles);
    }
    return out + " [" + std::to_string(l.first()) + "," + std::to_string(l.last()) + ")";
  };
  std::vector<std::string> out;
  for (const Line& l : layout.columns) {
    out.push_back(text("C", l, t.column_fields, layout.column_leaves));
  }
  std::vector<pivot::Aggregate> by_column;
  for (const Line& l : layout.rows) {
    std::string line = text("R", l, t.row_fields, layout.row_leaves) + " |";
    layout.SumRow(l, &by_column);
    for (const Line& c : layout.columns) {
      const pivot::Aggregate a = pivot::Layout::SumColumns(by_column, c);
      line += " " + (a.numbers ? automation::FormatDouble(a.sum) : std::string("-")) + ":" +
              std::to_string(a.records);
    }
    out.push_back(line);
  }
  return out;
}

// Every cell of `ws` in the notation of Render, without settling a table.
std::string SheetCells(const Workbook& book, const Worksheet& ws) {
  std::string out;
  for (int r = 1; r <= ws.max_row(); ++r) {
    for (int c = 1; c <= ws.max_col(); ++c) out += Render(book, ws, r, c) + "|";
    out += "\n";
  }
  return out;
}

const LayoutCase kCases[] = {
    {"three row fields, outer subtotals, blanks hidden",
     kInventory,
     "A:E",
     InventorySetup(),
     {
         "Duplicate Parts in Inventory",
         "Region|City|Part|Total",
         "East|Albany|P1|2",
         "|Boston|P1|5",
         "||P2|3",
         "East Total|||10",
         "West|Denver|P1|7",
         "West Total|||7",
         "Grand Total|||17",
     }},
    {"grand totals off",
     kInventory,
     "A:E",
     With(InventorySetup(), [](TableSetup& s) { s.grand = false; }),
     {
         "Duplicate Parts in Inventory",
         "Region|City|Part|Total",
         "East|Albany|P1|2",
         "|Boston|P1|5",
         "||P2|3",
         "East Total|||10",
         "West|Denver|P1|7",
         "West Total|||7",
     }},
    {"inner subtotals kept: each level closes its own groups, inner first",
     kInventory,
     "A:E",
     With(InventorySetup(), [](TableSetup& s) { s.no_subtotals = {"Part"}; }),
     {
         "Duplicate Parts in Inventory",
         "Region|City|Part|Total",
         "East|Albany|P1|2",
         "|Albany Total||2",
         "|Boston|P1|5",
         "||P2|3",
         "|Boston Total||8",
         "East Total|||10",
         "West|Denver|P1|7",
         "|Denver Total||7",
         "West Total|||7",
         "Grand Total|||17",
     },
     {
         "C total r0 [0,1)",
         "R leaf r0 East,Albany,P1 [0,1) | 2:1",
         "R subtotal r1 East,Albany [0,1) | 2:1",
         "R leaf r1 East,Boston,P1 [1,2) | 5:1",
         "R leaf r2 East,Boston,P2 [2,3) | 3:1",
         "R subtotal r1 East,Boston [1,3) | 8:2",
         "R subtotal r0 East [0,3) | 10:3",
         "R leaf r0 West,Denver,P1 [3,4) | 7:1",
         "R subtotal r1 West,Denver [3,4) | 7:1",
         "R subtotal r0 West [3,4) | 7:1",
         "R grand r0 [0,4) | 17:4",
     }},
    {"blanks kept: the empty rows below the data are one (blank) line with no value",
     kInventory,
     "A:E",
     With(InventorySetup(),
          [](TableSetup& s) {
            s.caption = "";  // the automatic caption follows Count -> Sum
            s.hide_blank_everywhere = false;
            s.null_string.reset();
            s.number_format = "";
          }),
     {
         "Sum of Qty",
         "Region|City|Part|Total",
         "East|Albany|P1|2",
         "|Boston|P1|5",
         "||P2|3",
         "East Total|||10",
         "West|Denver|P1|7",
         "West Total|||7",
         "(blank)|(blank)|(blank)",
         "(blank) Total",
         "Grand Total|||17",
     },
     // The blank rows below the data weigh as many records as they are rows.
     {
         "C total r0 [0,1)",
         "R leaf r0 East,Albany,P1 [0,1) | 2:1",
         "R leaf r1 East,Boston,P1 [1,2) | 5:1",
         "R leaf r2 East,Boston,P2 [2,3) | 3:1",
         "R subtotal r0 East [0,3) | 10:3",
         "R leaf r0 West,Denver,P1 [3,4) | 7:1",
         "R subtotal r0 West [3,4) | 7:1",
         "R leaf r0 (blank),(blank),(blank) [4,5) | -:1048571",
         "R subtotal r0 (blank) [4,5) | -:1048571",
         "R grand r0 [0,5) | 17:1048575",
     }},
    {"blanks kept, the NullString shown in their data cells",
     kInventory,
     "A:E",
     With(InventorySetup(), [](TableSetup& s) { s.hide_blank_everywhere = false; }),
     {
         "Duplicate Parts in Inventory",
         "Region|City|Part|Total",
         "East|Albany|P1|2",
         "|Boston|P1|5",
         "||P2|3",
         "East Total|||10",
         "West|Denver|P1|7",
         "West Total|||7",
         "(blank)|(blank)|(blank)|'0",
         "(blank) Total|||'0",
         "Grand Total|||17",
     }},
    {"one row field, two nested column fields, two outer items",
     kSpend,
     "A:E",
     SpendSetup(),
     {
         "Sum of Total Cost|Region|Country",
         "|Americas|||Americas Total|Europe||Europe Total",
         "Supplier|Brazil|Mexico|USA||France|Germany",
         "Acme|12|5||17|4||4",
         "Bolt|||8|8|6|1|7",
     },
     {
         "C leaf r0 Americas,Brazil [0,1)",
         "C leaf r1 Americas,Mexico [1,2)",
         "C leaf r1 Americas,USA [2,3)",
         "C subtotal r0 Americas [0,3)",
         "C leaf r0 Europe,France [3,4)",
         "C leaf r1 Europe,Germany [4,5)",
         "C subtotal r0 Europe [3,5)",
         "R leaf r0 Acme [0,1) | 12:2 5:1 -:0 17:3 4:1 -:0 4:1",
         "R leaf r0 Bolt [1,2) | -:0 -:0 8:1 8:1 6:1 1:1 7:2",
     }},
    {"descending outer column items",
     kSpend,
     "A:E",
     With(SpendSetup(),
          [](TableSetup& s) {
            s.sort = {{"Region", 2}};
          }),
     {
         "Sum of Total Cost|Region|Country",
         "|Europe||Europe Total|Americas|||Americas Total",
         "Supplier|France|Germany||Brazil|Mexico|USA",
         "Acme|4||4|12|5||17",
         "Bolt|6|1|7|||8|8",
     }},
    {"three outer column items, grand totals on, blanks kept",
     {"Site|X|Kind|Zone|Cost", "S1||a|Z1|1", "S1||b|Z2|2", "S2||a|Z3|3", "S2||a|Z1|4"},
     "A:E",
     With(TableSetup{},
          [](TableSetup& s) {
            s.rows = {"Site"};
            s.columns = {"Zone", "Kind"};
            s.data = "Cost";
          }),
     {
         "Sum of Cost|Zone|Kind",
         "|Z1|Z1 Total|Z2|Z2 Total|Z3|Z3 Total|(blank)|(blank) Total|Grand Total",
         "Site|a||b||a||(blank)",
         "S1|1|1|2|2|||||3",
         "S2|4|4|||3|3|||7",
         "(blank)",
         "Grand Total|5|5|2|2|3|3|||10",
     }},
    {"numeric outer row items, month names in calendar order, one item for Jan and jan",
     {"Year|Month|Amount", "2023|Feb|1.5", "2022|Jan|2", "2023|jan|3", "2022|Dec|4"},
     "A1:C5",
     With(TableSetup{},
          [](TableSetup& s) {
            s.rows = {"Year", "Month"};
            s.data = "Amount";
            s.function = 0;  // no blank in the column: Sum by default
          }),
     {
         "Sum of Amount",
         "Year|Month|Total",
         "2022|Jan|2",
         "|Dec|4",
         "2022 Total||6",
         "2023|Jan|3",
         "|Feb|1.5",
         "2023 Total||4.5",
         "Grand Total||10.5",
     }},
    {"item kinds in order; texts differing only by case are one item",
     {"Kind|Qty", "abc|1", "ABC|2", "'1|4", "1|8", "TRUE|16", "#N/A|32", "FALSE|64", "Mar|128",
      "jan|256"},
     "A1:B10",
     With(TableSetup{},
          [](TableSetup& s) {
            s.rows = {"Kind"};
            s.data = "Qty";
          }),
     {
         "Sum of Qty",
         "Kind|Total",
         "1|8",
         "jan|256",
         "Mar|128",
         "'1|4",
         "abc|3",
         "FALSE|64",
         "TRUE|16",
         "#N/A|32",
         "Grand Total|511",
     }},
    {"a numeric heading names a column field with numeric items",
     {"Name|2024|Qty", "a|1|5", "b|1|3", "a|2|1"},
     "A1:C4",
     With(TableSetup{},
          [](TableSetup& s) {
            s.rows = {"Name"};
            s.columns = {"2024"};
            s.data = "Qty";
          }),
     {
         "Sum of Qty|'2024",  // the field button holds the name as text
         "Name|1|2|Grand Total",
         "a|5|1|6",
         "b|3||3",
         "Grand Total|8|1|9",
     }},
    {"blank cells in every column, Count by default, dates as dates",
     {"A|B|C", "d:45000||1", "|y|", "d:45000|y|2", "||x"},
     "A1:C5",
     With(TableSetup{},
          [](TableSetup& s) {
            s.rows = {"A"};
            s.columns = {"B"};
            s.data = "C";
            s.function = 0;
          }),
     {
         "Count of C|B",
         "A|y|(blank)|Grand Total",
         "3/15/2023|1|1|2",
         "(blank)||1|1",
         "Grand Total|1|2|3",
     }},
    {"blank cells in every column, blanks hidden, the NullString in an empty cell",
     {"A|B|C", "x||1", "|y|", "x|y|", "z|y|4"},
     "A1:C5",
     With(TableSetup{},
          [](TableSetup& s) {
            s.rows = {"A"};
            s.columns = {"B"};
            s.data = "C";
            s.hide_blank_everywhere = true;
            s.null_string = Value::Short(0);
          }),
     {
         "Sum of C|B",
         "A|y|Grand Total",
         "x|'0|'0",
         "z|4|4",
         "Grand Total|4|4",
     }},
};

TEST(PivotLayout, Cases) {
  for (const LayoutCase& c : kCases) {
    Book book(c.data);
    Ref table = book.Wizard(c.source);
    Apply(table, c.setup);
    if (!c.lines.empty()) {
      // The layout alone: the sheet stays as it was, and the table still to be laid out.
      PivotTableState& state = *book.doc()->pivots.at(0);
      const Workbook& wb = *book.doc()->book;
      const std::string cells = SheetCells(wb, book.active());
      EXPECT_EQ(Joined(LayoutLines(state, pivot::Compute(state), wb.styles())), Joined(c.lines))
          << c.name;
      EXPECT_EQ(SheetCells(wb, book.active()), cells) << c.name;
      EXPECT_TRUE(state.dirty) << c.name;
    }
    EXPECT_EQ(Joined(book.Grid()), Joined(c.grid)) << c.name;
    std::string range = table.Get("TableRange1").GetValue("Address").AsString();
    std::string expected_range = "$A$1:$" +
                                 ColumnName(static_cast<int>(SplitPipes(c.grid[1]).size())) + "$" +
                                 std::to_string(c.grid.size());
    EXPECT_EQ(range, expected_range) << c.name;
  }
}

// Label cells keep the value and the number format of their item; data cells take the
// data field's format.
// A line keeps its kind, level, leaves and repeat in 8 bytes: each reads back as made at
// the largest an axis can have (16,384 fields, a sheet's rows of leaves and a blank one),
// and setting a leaf line's repeat changes nothing else.
TEST(PivotLayout, LinesKeepTheirPartsAtTheLargest) {
  using pivot::Line;
  constexpr uint32_t kLastLeaf = 1u << 20;  // the blank one after a sheet's rows of leaves
  constexpr int kLastLevel = 16383;
  const struct {
    Line line;
    Line::Kind kind;
    int level;
    uint32_t first, last;
    int repeat, size;
  } kLines[] = {
      {Line::Leaf(kLastLeaf, kLastLevel), Line::kLeaf, kLastLevel, kLastLeaf, kLastLeaf + 1, 0,
       kLastLevel + 1},
      {Line::Leaf(0, 0), Line::kLeaf, 0, 0, 1, 0, 1},
      {Line::Subtotal(0, kLastLeaf, kLastLevel - 1), Line::kSubtotal, kLastLevel - 1, 0,
       kLastLeaf + 1, kLastLevel - 1, kLastLevel},
      {Line::Subtotal(kLastLeaf, kLastLeaf, 0), Line::kSubtotal, 0, kLastLeaf, kLastLeaf + 1, 0, 1},
      {Line::Grand(kLastLeaf + 1), Line::kGrand, 0, 0, kLastLeaf + 1, 0, 0},
      {Line::Grand(0), Line::kGrand, 0, 0, 0, 0, 0},
      {Line::Total(), Line::kTotal, 0, 0, 1, 0, 0},
  };
  for (const auto& c : kLines) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " level " << c.level);
    EXPECT_EQ(c.line.kind(), c.kind);
    EXPECT_EQ(c.line.level(), c.level);
    EXPECT_EQ(c.line.first(), c.first);
    EXPECT_EQ(c.line.last(), c.last);
    EXPECT_EQ(c.line.repeat(), c.repeat);
    EXPECT_EQ(c.line.size(), c.size);
  }
  Line leaf = Line::Leaf(kLastLeaf, kLastLevel);
  leaf.set_repeat(kLastLevel);
  EXPECT_EQ(leaf.repeat(), kLastLevel);
  leaf.set_repeat(0);
  EXPECT_EQ(leaf.repeat(), 0);
  EXPECT_EQ(leaf.kind(), Line::kLeaf);
  EXPECT_EQ(leaf.level(), kLastLevel);
  EXPECT_EQ(leaf.leaf(), kLastLeaf);
}

// A leaf's codes take 1 to 4 bytes each, by their field's item count: on either side of
// each switch of width, every code from 0 to the largest reads back as set, whatever
// its neighbours in the leaf and in the next leaf were set to, after them or before.
TEST(PivotLayout, LeafCodesReadBackInEveryWidth) {
  const std::vector<size_t> items = {1, 256, 257, 65536, 65537, 1 << 24, (1 << 24) + 1};
  const size_t w = items.size();
  auto code = [&](size_t leaf, size_t j) {
    const uint32_t largest = static_cast<uint32_t>(items[j] - 1);
    switch (leaf % 3) {
      case 0:
        return largest;
      case 1:
        return uint32_t{0};
      default:
        return static_cast<uint32_t>((leaf * 2654435761u + j) % items[j]);
    }
  };
  constexpr size_t kLeaves = 10;
  pivot::Leaves set(items), appended(items);
  set.Resize(kLeaves);
  for (size_t leaf = kLeaves; leaf-- > 0;) {  // the next leaf first, then this one
    for (size_t j = w; j-- > 0;) set.Set(leaf, j, code(leaf, j));
  }
  appended.Reserve(kLeaves);
  std::vector<uint32_t> codes(w);
  for (size_t leaf = 0; leaf < kLeaves; ++leaf) {
    for (size_t j = 0; j < w; ++j) codes[j] = code(leaf, j);
    appended.Append(codes.data());
  }
  ASSERT_EQ(appended.count, kLeaves);
  for (size_t leaf = 0; leaf < kLeaves; ++leaf) {
    for (size_t j = 0; j < w; ++j) {
      EXPECT_EQ(set.Code(leaf, j), code(leaf, j)) << "leaf " << leaf << " field " << j;
      EXPECT_EQ(appended.Code(leaf, j), code(leaf, j)) << "leaf " << leaf << " field " << j;
    }
  }
  // 1 + 1 + 2 + 2 + 3 + 3 + 4 bytes a leaf.
  EXPECT_EQ(set.BytesBelow(kLeaves), kLeaves * 16);
}

// Label cells keep the value and the number format of their item; data cells take the
// data field's format.
TEST(PivotLayout, CellKindsAndFormats) {
  Book book({"When|Qty", "d:45000|1.5", "d:44000|2"});
  Ref table = book.Wizard("A1:B3");
  TableSetup s;
  s.rows = {"When"};
  s.data = "Qty";
  s.number_format = "#,##0";
  Apply(table, s);
  // The lines are not needed; the call settles the table, without which the cells read directly
  // below would not be laid out yet.
  book.Grid();
  const Worksheet& ws = book.active();
  const StyleTable& styles = book.doc()->book->styles();
  // Row 1 holds the caption and row 2 the headings, so row 3 is the first item: 44000, sorted
  // ahead of 45000 although it comes second in the source.
  Value label = CellValue(ws, styles, 3, 1);
  EXPECT_EQ(label.kind(), automation::Kind::kDate);
  EXPECT_EQ(label.AsDouble(), 44000);
  // Rows 3 and 4 are the two dates and row 5 is the grand total, which must carry the data format
  // too.
  for (int row = 3; row <= 5; ++row) {
    Cell value = ws.Get(row, 2);
    EXPECT_EQ(value.kind, CellKind::kNumber) << "row " << row;
    // 3 is the built-in number format id for #,##0.
    EXPECT_EQ(styles.format(value.style).num_fmt, 3) << "row " << row;
  }
  // The format shows no decimals, but the cell keeps the exact sum 1.5 + 2.
  EXPECT_EQ(ws.Get(5, 2).number, 3.5);
}

// A layout replaces the previous one: cells the smaller table no longer covers are
// cleared, and each change is seen by the next read.
TEST(PivotLayout, RelayoutClearsPreviousCells) {
  Book book(kInventory);
  Ref table = book.Wizard();
  Apply(table, InventorySetup());
  // Reading the grid here forces the first layout, so that there are nine lines of old cells to
  // clear. The assertion stops the test if that starting point is wrong.
  ASSERT_EQ(book.Grid().size(), 9u);
  // Naming Region alone takes City and Part off the rows, shrinking the table from four columns to
  // two.
  table.CallNamed("AddFields", {{"RowFields", Value::String("Region")}});
  table.Get("PivotFields", {Value::String("Region")})
      .Get("PivotItems", {Value::String("West")})
      .Set("Visible", Value::Bool(false));
  // The sheet is read back whole, so a leftover cell of the larger table would show up as extra
  // text. With West hidden its 7 leaves the grand total as well, giving 10.
  EXPECT_EQ(Joined(book.Grid()), Joined({
                                     "Duplicate Parts in Inventory",
                                     "Region|Total",
                                     "East|10",
                                     "Grand Total|10",
                                 }));
}

// The data field is summed from the cells the cache took, or from its items once
// something has read them (here PivotItems.Count): the same table either way. A sum of
// error values shows the first one its records hold, and a total the first of its lines.
TEST(PivotLayout, DataFieldWithAndWithoutItems) {
  struct {
    const char* name;
    std::string source;
    std::vector<std::string> rows;
    int function;
    size_t lines;  // of the grid: a whole-column source adds the "(blank)" row
    std::vector<std::string> grid = {};  // when given, the whole grid
  } cases[] = {
      {"numbers",
       "A:B",
       {"Region|Qty", "East|1.5", "West|-0", "East|2", "West|", "East|1.5"},
       0,
       6},
      {"errors", "A1:B5", {"Region|Qty", "East|1", "East|#N/A", "West|2", "West|#DIV/0!"}, 0, 5},
      {"the first of several errors",
       "A1:B6",
       {"Region|Qty", "West|#DIV/0!", "East|#N/A", "East|3", "East|#VALUE!", "West|#REF!"},
       -4157,
       5,
       {"Sum of Qty", "Region|Total", "East|#N/A", "West|#DIV/0!", "Grand Total|#N/A"}},
      {"count",
       "A:B",
       {"Region|Qty", "East|x", "East|TRUE", "West|3", "West|'", "East|#N/A", "West|"},
       -4112,
       6},
  };
  for (const auto& c : cases) {
    std::vector<std::string> grids[2];
    for (int items = 0; items < 2; ++items) {
      Book book(c.rows);
      Ref table = book.Wizard(c.source);
      if (items) {
        table.Get("PivotFields", {Value::String("Qty")}).Get("PivotItems").GetValue("Count");
      }
      TableSetup s;
      s.rows = {"Region"};
      s.data = "Qty";
      s.function = c.function;
      Apply(table, s);
      grids[items] = book.Grid();
    }
    EXPECT_EQ(Joined(grids[0]), Joined(grids[1])) << c.name;
    EXPECT_EQ(grids[0].size(), c.lines) << c.name << "\n" << Joined(grids[0]);
    if (!c.grid.empty()) {
      EXPECT_EQ(Joined(grids[0]), Joined(c.grid)) << c.name;
    }
  }
}

// Sets the way the layout groups records for one scope, then puts back its own choice.
class ForcedGrouping {
 public:
  explicit ForcedGrouping(pivot::Grouping g) { pivot::SetGrouping(g); }
  // Writes kChosen rather than the earlier setting, so these scopes must not be nested: the inner
  // one would end the outer one's choice. Running in the destructor, it also takes effect when the
  // scope is left by an exception.
  ~ForcedGrouping() { pivot::SetGrouping(pivot::Grouping::kChosen); }
};

// Tables of many item combinations, grouped each way the layout knows (an index of the
// combinations, sorting, sorting with keys renumbered by rank) and as it chooses: every
// leaf line must hold exactly the sum (bit for bit: the values are added in record order)
// and the place the combination has among the others, however many threads share the
// grouping.
TEST(PivotLayout, ManyCombinationsSumInRecordOrder) {
  struct {
    const char* name;
    int records, regions, cities, parts;
    std::string source;  // the blank rows below the data are hidden records
    bool hide_blanks;
  } const kShapes[] = {
      {"whole columns: the blank rows are one weighted record", 3000, 37, 53, 97, "A:E", true},
      {"one blank row below the data", 2500, 11, 89, 113, "A1:E2502", true},
      {"blank items kept, the blank rows last", 3000, 37, 53, 97, "A:E", false},
      {"few combinations (the layout's choice is an index)", 3000, 3, 5, 7, "A:E", false},
      {"records enough to be grouped in pieces on several threads", 140000, 37, 53, 997, "A:E",
       false},
  };
  const struct {
    const char* name;
    pivot::Grouping grouping;
  } kGroupings[] = {{"chosen", pivot::Grouping::kChosen},
                    {"indexed", pivot::Grouping::kIndexed},
                    {"sorted", pivot::Grouping::kSorted},
                    {"sorted, ranked", pivot::Grouping::kSortedRanked}};
  // "(blank)" is the last item of every field: "~" sorts it there among the labels.
  auto key_of = [](const std::string& label) { return label.empty() ? "~" : label; };
  auto label_of = [](const std::string& key) { return key == "~" ? "(blank)" : key; };
  for (const auto& shape : kShapes) {
    std::vector<std::string> rows = {"Region|Bin|City|Part|Qty"};
    std::map<std::tuple<std::string, std::string, std::string>, double> expected;
    auto label = [](char prefix, int v) {
      char text[16];
      std::snprintf(text, sizeof text, "%c%03d", prefix, v);
      return std::string(text);
    };
    for (int i = 0; i < shape.records; ++i) {
      std::string region = label('R', i * 7 % shape.regions);
      std::string city = label('C', i * 13 % shape.cities);
      std::string part = i % 50 == 49 ? "" : label('P', i * 31 % shape.parts);
      double qty = (i % 10) * 0.1 + i % 7 + 1e-3 * (i % 13);
      char q[32];
      std::snprintf(q, sizeof q, "%.17g", qty);
      rows.push_back(region + "|b|" + city + "|" + part + "|" + q);
      if (!part.empty() || !shape.hide_blanks)
        expected[{region, city, key_of(part)}] += std::stod(q);
    }
    // The blank rows below the data: one leaf of three "(blank)" items, without numbers.
    const bool blank_leaf = !shape.hide_blanks;
    TableSetup setup = With(InventorySetup(), [&](TableSetup& s) {
      s.number_format.clear();
      s.hide_blank_everywhere = shape.hide_blanks;
    });
    for (const auto& grouping : kGroupings) {
      ForcedGrouping forced(grouping.grouping);
      Book book(rows);
      Ref table = book.Wizard(shape.source);
      Apply(table, setup);
      book.Grid();  // settles the table
      const Worksheet& ws = book.active();
      std::vector<std::string> got, want;
      std::string region, city;
      for (int r = 3; r <= ws.max_row(); ++r) {
        std::string a = Render(*book.doc()->book, ws, r, 1);
        std::string b = Render(*book.doc()->book, ws, r, 2);
        std::string c = Render(*book.doc()->book, ws, r, 3);
        if (!a.empty()) region = a;
        if (!b.empty()) city = b;
        if (c.empty()) continue;  // a subtotal or the grand total
        char sum[32];
        std::snprintf(sum, sizeof sum, "%.17g", ws.Get(r, 4).number);
        bool number = ws.Get(r, 4).kind == CellKind::kNumber;
        got.push_back(region + "|" + city + "|" + c + "|" +
                      (number ? sum : Render(*book.doc()->book, ws, r, 4)));
      }
      for (const auto& [key, value] : expected) {
        char sum[32];
        std::snprintf(sum, sizeof sum, "%.17g", value);
        want.push_back(std::get<0>(key) + "|" + std::get<1>(key) + "|" +
                       label_of(std::get<2>(key)) + "|" + sum);
      }
      if (blank_leaf) want.push_back("(blank)|(blank)|(blank)|'0");  // the null string
      // The first line that differs: a table of many lines is not printed whole.
      size_t same = 0;
      while (same < got.size() && same < want.size() && got[same] == want[same]) ++same;
      EXPECT_EQ(got.size(), want.size()) << shape.name << ", grouped " << grouping.name;
      if (same < std::min(got.size(), want.size())) {
        ADD_FAILURE() << shape.name << ", grouped " << grouping.name << ", leaf line " << same
                      << ": " << got[same] << " instead of " << want[same];
      }
    }
  }
}

// A table long enough that the layout gives back the sums, lines and leaves it has read
// as it goes (blocks of thousands of lines): every data cell of the leaves, the subtotals
// of two fields and the grand totals holds its sum, and every row line of the definition
// names the items its row shows.
TEST(PivotLayout, LongTableSumsAndDescribesEveryLine) {
  constexpr int kRecords = 30000, kRegions = 4, kCities = 30, kParts = 2003, kBins = 3;
  std::vector<std::string> data = {"Region|Bin|City|Part|Qty"};
  // By region, city and part (-1: all), then by bin (kBins: all): the sum and the records.
  std::map<std::tuple<int, int, int>, std::array<std::pair<long, int>, kBins + 1>> expected;
  for (int i = 0; i < kRecords; ++i) {
    const int region = i % kRegions, city = i * 7 % kCities, part = i * 13 % kParts;
    const int bin = i % kBins, qty = i % 97;
    char line[64];
    std::snprintf(line, sizeof line, "R%d|B%d|C%02d|P%04d|%d", region, bin, city, part, qty);
    data.push_back(line);
    for (const auto& key : {std::tuple{region, city, part}, std::tuple{region, city, -1},
                            std::tuple{region, -1, -1}, std::tuple{-1, -1, -1}}) {
      for (int b : {bin, kBins}) {
        expected[key][b].first += qty;
        ++expected[key][b].second;
      }
    }
  }
  Book book(data);
  Ref table = book.Wizard("A1:E" + std::to_string(kRecords + 1));
  TableSetup s;
  s.rows = {"Region", "City", "Part"};
  s.columns = {"Bin"};
  s.data = "Qty";
  Apply(table, s);
  const std::vector<std::string> grid = book.Grid();
  const PivotTableDefinition& d = *book.doc()->pivots.at(0)->definition;
  // Header rows: the caption and the column field, then the row fields and the bins.
  ASSERT_EQ(grid.size(), 2 + d.row_items.size());
  ASSERT_GT(d.row_items.size(), 3 * 4096u);
  int region = -1, city = -1;
  std::vector<int> members;  // of the line before, outer first
  std::map<PivotLine::Type, size_t> lines;
  for (size_t i = 0; i < d.row_items.size(); ++i) {
    const std::vector<std::string> cells = SplitPipes(grid[2 + i]);
    ASSERT_EQ(cells.size(), 3u + kBins + 1) << grid[2 + i];
    const PivotLine line = d.row_items[i];
    ++lines[line.type];
    members.resize(static_cast<size_t>(line.repeat));
    members.insert(members.end(), line.x.begin(), line.x.end());
    std::tuple<int, int, int> key{-1, -1, -1};
    std::vector<int> want;  // the members the row shows
    if (!cells[0].empty() && cells[0][0] == 'R') region = std::stoi(cells[0].substr(1));
    if (!cells[1].empty()) city = std::stoi(cells[1].substr(1));
    if (cells[0] == "Grand Total") {
      EXPECT_EQ(line.type, PivotLine::Type::kGrand);
      want = {0};
      members = want;
    } else if (cells[0].ends_with(" Total")) {
      EXPECT_EQ(line.type, PivotLine::Type::kDefault) << grid[2 + i];
      key = {region, -1, -1};
      want = {region};
    } else if (cells[1].ends_with(" Total")) {
      EXPECT_EQ(line.type, PivotLine::Type::kDefault) << grid[2 + i];
      key = {region, city, -1};
      want = {region, city};
    } else {
      EXPECT_EQ(line.type, PivotLine::Type::kData) << grid[2 + i];
      const int part = std::stoi(cells[2].substr(1));
      key = {region, city, part};
      want = {region, city, part};
    }
    // The items of each field are all shown, in order of their labels: an item's
    // position is its number.
    EXPECT_EQ(members, want) << "row line " << i << ": " << grid[2 + i];
    ASSERT_TRUE(expected.count(key)) << grid[2 + i];
    for (int b = 0; b <= kBins; ++b) {
      const auto [sum, records] = expected[key][b];
      EXPECT_EQ(cells[3 + b], records ? std::to_string(sum) : "") << grid[2 + i];
    }
  }
  EXPECT_EQ(lines[PivotLine::Type::kDefault], size_t{kRegions + kRegions * kCities / 2});
  EXPECT_EQ(lines[PivotLine::Type::kGrand], 1u);
}

// The row lines are made into cells on several threads: what a cell needs from the
// workbook is still settled in the order the cells are met, so the texts a layout adds to
// the pool take ids in that order (the shared strings follow them), and every kind of
// label and value lands in its cell.
TEST(PivotLayout, LongTableAddsItsTextsInCellOrder) {
  constexpr int kRecords = 30000, kRegions = 4, kCities = 30, kParts = 2003;
  std::vector<std::string> data = {"Region|Bin|City|Part|Qty"};
  auto part_text = [](int part) -> std::string {
    switch (part % 6) {
      case 0:
        return std::to_string(part);  // a number
      case 1:
        return "d:" + std::to_string(40000 + part);  // a date
      case 2:
        return part % 4 == 2 ? "TRUE" : "FALSE";
      case 3:
        return "#N/A";
      default:
        char text[16];
        std::snprintf(text, sizeof text, "P%04d", part);
        return text;
    }
  };
  for (int i = 0; i < kRecords; ++i) {
    const int region = i % kRegions, city = i * 7 % kCities, part = i * 13 % kParts;
    // A part's quantities are all texts (no sum: the null string), or one is an error.
    const std::string qty = part % 7 == 0   ? "'x"
                            : part % 7 == 1 ? "#DIV/0!"
                                            : std::to_string(i % 97);
    data.push_back("R" + std::to_string(region) + "|b|C" + std::to_string(city) + "|" +
                   part_text(part) + "|" + qty);
  }
  Book book(data);
  Ref table = book.Wizard("A1:E" + std::to_string(kRecords + 1));
  TableSetup s;
  s.rows = {"Region", "City", "Part"};
  s.data = "Qty";
  s.no_subtotals = {"Part"};
  s.null_string = Value::String("none");
  Apply(table, s);
  const StringPool& pool = book.doc()->book->strings();
  const size_t before = pool.size();
  book.Grid();
  const Worksheet& ws = book.active();
  ASSERT_GT(ws.max_row(), 3 * 4096);
  // Row by row, left to right: the texts the layout added first met in the order of
  // their ids.
  std::vector<uint32_t> added;
  std::set<uint32_t> seen;
  std::map<std::string, int> kinds;
  for (int r = 1; r <= ws.max_row(); ++r) {
    for (int c = 1; c <= ws.max_col(); ++c) {
      const Cell cell = ws.Get(r, c);
      if (cell.kind == CellKind::kText && cell.text >= before && seen.insert(cell.text).second) {
        added.push_back(cell.text);
      }
      // A part's label (leaf lines alone have one), and its quantity's cell.
      if (r < 3 || c != 3 || cell.kind == CellKind::kEmpty) continue;
      const Cell qty = ws.Get(r, 4);
      std::string label = Render(*book.doc()->book, ws, r, c);
      int part = -1;
      if (cell.kind == CellKind::kText && label[0] == 'P') part = std::stoi(label.substr(1));
      if (cell.kind == CellKind::kNumber && cell.style == 0) part = static_cast<int>(cell.number);
      ++kinds[std::to_string(static_cast<int>(cell.kind)) + (cell.style ? "s" : "")];
      if (part < 0) continue;
      const CellKind want = part % 7 == 0   ? CellKind::kText
                            : part % 7 == 1 ? CellKind::kError
                                            : CellKind::kNumber;
      EXPECT_EQ(qty.kind, want) << "row " << r << ": " << label;
      if (want == CellKind::kText) {
        EXPECT_EQ(pool.Get(qty.text), "none") << "row " << r;
      }
    }
  }
  EXPECT_TRUE(std::is_sorted(added.begin(), added.end()));
  // The headers' "Sum of Qty" and "Total", then among the lines "none", "C0 Total" and
  // the other cities', "R0 Total" and the other regions', "Grand Total".
  ASSERT_EQ(added.size(), size_t{kRegions + kCities + 4});
  EXPECT_EQ(pool.Get(added[0]), "Sum of Qty");
  EXPECT_EQ(pool.Get(added.back()), "Grand Total");
  // Labels of every kind: numbers, dates (formatted), truth values, errors, texts.
  for (const char* kind : {"1", "1s", "2", "3", "4"}) EXPECT_GT(kinds[kind], 0) << kind;
}

}  // namespace
}  // namespace engine::pivot_testing
