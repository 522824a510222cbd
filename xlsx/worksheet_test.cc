#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model/workbook.h"
#include "xlsx/parts.h"

namespace xlsx {
namespace {

TEST(XlsxWorksheet, ColumnWidthsFollowTheDigitWidthFormula) {
  struct {
    double chars;
    double stored;
  } cases[] = {{18, 18.7109375}, {20, 20.7109375}, {50, 50.7109375},
               {15, 15.7109375}, {8.43, 9.140625}, {1, 1.7109375}};
  // The expected values equal (chars * 7 + 5) / 7 cut down to a multiple of 1/256: 18 gives 131 /
  // 7 = 18.714..., which is cut to 4790/256 = 18.7109375. Such fractions are exact in binary, so
  // the comparison needs no tolerance.
  for (const auto& c : cases) EXPECT_EQ(ColumnWidthValue(c.chars), c.stored) << c.chars;
}

TEST(XlsxWorksheet, CellReferences) {
  struct {
    int row, col;
    const char* ref;
  } cases[] = {{1, 1, "A1"},
               {4, 2, "B4"},
               {1, 26, "Z1"},
               {9, 27, "AA9"},
               {1, 702, "ZZ1"},
               {1, 703, "AAA1"},
               {1048576, 16384, "XFD1048576"}};
  // Column letters count in base 26 without a zero, so the cases sit where a letter is added: 26
  // is Z and 27 is AA, 702 (26 * 26 + 26) is ZZ and 703 is AAA.
  for (const auto& c : cases) {
    char buf[32];
    EXPECT_EQ(std::string(buf, WriteCellReference(buf, c.row, c.col)), c.ref) << c.ref;
  }
}

TEST(XlsxWorksheet, SelectionSqref) {
  using engine::Area;
  struct {
    std::vector<Area> areas;
    const char* sqref;
  } cases[] = {
      {{Area{}}, "A1"},
      {{Area{1, 1, engine::kMaxRows, 7}}, "A:G"},
      {{Area{2, 1, 9, 4}}, "A2:D9"},
      {{Area{2, 1, 2, 1}, Area{4, 3, 6, 5}, Area{1, 1, 1, engine::kMaxColumns}}, "A2 C4:E6 1:1"},
  };
  // An area lists first row, first column, last row, last column. Full height drops the row
  // numbers (A:G), full width drops the letters (1:1), a single cell is written once, and several
  // areas are joined by spaces.
  for (const auto& c : cases) {
    engine::Selection sel;
    sel.areas = c.areas;
    EXPECT_EQ(SqrefText(sel), c.sqref) << c.sqref;
  }
}

TEST(XlsxWorksheet, CellElements) {
  engine::Workbook book("t.txt");
  engine::Worksheet& sheet = book.InsertWorksheet(0, "Sheet1");
  uint32_t north = book.strings().Intern("North");
  book.strings().Intern("unused");
  uint32_t blank = book.strings().Intern(" lead");
  uint32_t markup = book.strings().Intern("a<b & \"c\"\r");
  struct {
    engine::Cell cell;
    const char* xml;
  } cases[] = {
      {engine::Cell::Number(5007), "<c r=\"B4\"><v>5007</v></c>"},
      {engine::Cell::Number(0.25, 3), "<c r=\"B4\" s=\"3\"><v>0.25</v></c>"},
      {engine::Cell::Number(std::numeric_limits<double>::quiet_NaN()),
       "<c r=\"B4\" t=\"e\"><v>#NUM!</v></c>"},
      {engine::Cell::Text(north), "<c r=\"B4\" t=\"s\"><v>0</v></c>"},
      {engine::Cell::Text(blank, 4), "<c r=\"B4\" s=\"4\" t=\"s\"><v>1</v></c>"},
      {engine::Cell::Text(markup), "<c r=\"B4\" t=\"s\"><v>2</v></c>"},
      {engine::Cell::Bool(true), "<c r=\"B4\" t=\"b\"><v>1</v></c>"},
      {engine::Cell::Error(engine::kErrNA, 2), "<c r=\"B4\" s=\"2\" t=\"e\"><v>#N/A</v></c>"},
      {[] {
         engine::Cell c;
         c.style = 5;
         return c;
       }(),
       "<c r=\"B4\" s=\"5\"/>"},
  };
  // Indexes follow the pool's ids among the texts that cells hold ("unused" is in none),
  // whatever the order of the cells.
  sheet.Set(1, 1, engine::Cell::Text(markup));
  sheet.Set(2, 1, engine::Cell::Text(blank));
  sheet.Set(3, 1, engine::Cell::Text(markup));
  sheet.Set(1, 2, engine::Cell::Text(north));
  SharedStrings strings(book);
  EXPECT_EQ(strings.count(), 4u);
  EXPECT_EQ(strings.ids().ToVector(), (std::vector<uint32_t>{north, blank, markup}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    ByteBuffer out;
    WriteCell(out, "B4", cases[i].cell, strings);
    EXPECT_EQ(std::string(out.data(), out.size()), cases[i].xml) << "case " << i;
  }
}

// The table gathered on several threads, in pieces of a column that split a long one,
// or taking a sheet's texts as known, is the one a walk of every cell gives: indexes by
// pool id among the texts cells hold, and every text cell counted.
TEST(XlsxSharedStrings, GatheredOnThreadsOrKnownIsTheWalksTable) {
  engine::Workbook book("export.txt");
  engine::Worksheet& report = book.InsertWorksheet(0, "report");
  book.InsertChartSheet(1, "chart");
  engine::Worksheet& data = book.InsertWorksheet(2, "data");
  // Texts interned ahead of the data's: one no cell holds, one the report alone holds.
  book.strings().Intern("held by no cell");
  book.strings().Intern("held by the report");
  // Column A: a few texts over rows that span three pieces; B: numbers with a text at
  // each piece's edge; C: one text far down.
  constexpr int kRows = 300000;
  for (int r = 1; r <= kRows; ++r) {
    data.SetText(r, 1, "item " + std::to_string(r % 7));
    data.Set(r, 2, engine::Cell::Number(r));
  }
  for (int r : {131072, 131073, 262144, 262145}) data.SetText(r, 2, "edge " + std::to_string(r));
  data.SetText(kRows - 1, 3, "far down");
  report.SetText(1, 1, "held by the report");
  report.SetText(2, 1, "item 3");
  report.SetText(3, 2, "the report's own");

  std::set<uint32_t> held;
  uint64_t texts = 0;
  for (const engine::Worksheet* sheet : {&report, &data}) {
    for (int c = 1; c <= sheet->max_col(); ++c) {
      for (int r = 1; r <= sheet->max_row(); ++r) {
        engine::Cell cell = sheet->Get(r, c);
        if (cell.kind != engine::CellKind::kText) continue;
        held.insert(cell.text);
        ++texts;
      }
    }
  }
  const std::vector<uint32_t> ids(held.begin(), held.end());

  const SharedStrings alone(data, book.strings().size());
  engine::Workbook other("other.txt");
  engine::Worksheet& elsewhere = other.InsertWorksheet(0, "data");
  struct Case {
    const char* what;
    int threads;
    KnownTexts known;
  } cases[] = {
      {"one thread", 1, {}},
      {"two threads", 2, {}},
      {"fifteen threads", 15, {}},
      {"the data sheet known", 4, {&data, &alone.ids(), alone.count()}},
      {"a sheet of another book known: ignored", 4, {&elsewhere, &alone.ids(), alone.count()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedStrings strings(book, c.threads, c.known);
    EXPECT_EQ(strings.count(), texts);
    EXPECT_EQ(strings.ids().ToVector(), ids);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(strings.Index(ids[i]), i);
  }
}

// When cells hold every text of the pool, a text's index is its id and the table keeps
// neither: the same indexes and ids as a walk gives, gathered on threads or with the
// data sheet known, also when a text interned later is held by no cell, or by the
// report alone.
TEST(XlsxSharedStrings, EveryTextHeldIndexesByIdAlone) {
  constexpr int kRows = 200000;
  struct Case {
    const char* what;
    const char* later;  // a text interned after the data sheet's, or none
    bool report_holds_it;
    bool known;
  } cases[] = {
      {"every text held, one thread", nullptr, false, false},
      {"every text held, the data sheet known", nullptr, false, true},
      {"a later text held by the report, the data sheet known", "report", true, true},
      {"a later text held by no cell, the data sheet known", "unheld", false, true},
      {"a later text held by no cell, four threads", "unheld", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Workbook book("export.txt");
    engine::Worksheet& report = book.InsertWorksheet(0, "report");
    engine::Worksheet& data = book.InsertWorksheet(1, "data");
    for (int r = 1; r <= kRows; ++r) data.SetText(r, 1, "part " + std::to_string(r));
    const SharedStrings alone(data, book.strings().size());
    ASSERT_EQ(alone.ids().size(), static_cast<size_t>(kRows));
    if (c.later) {
      const uint32_t id = book.strings().Intern(c.later);
      if (c.report_holds_it) report.Set(1, 1, engine::Cell::Text(id));
    }
    KnownTexts known;
    if (c.known) known = {&data, &alone.ids(), alone.count()};
    SharedStrings strings(book, c.known ? 4 : 1, known);
    const bool later_held = c.later && c.report_holds_it;
    const size_t held = static_cast<size_t>(kRows) + (later_held ? 1 : 0);
    EXPECT_EQ(strings.count(), held);
    ASSERT_EQ(strings.ids().size(), held);
    for (size_t i = 0; i < held; ++i) {
      ASSERT_EQ(strings.ids()[i], i);
      ASSERT_EQ(strings.Index(static_cast<uint32_t>(i)), i);
    }
    EXPECT_TRUE(alone.ids().Lead(strings.ids()));
  }
}

TEST(XlsxWorksheet, SharedStringElements) {
  struct {
    const char* text;
    const char* xml;
  } cases[] = {
      {"North", "<si><t>North</t></si>"},
      {"", "<si><t></t></si>"},
      {" lead", "<si><t xml:space=\"preserve\"> lead</t></si>"},
      {"a<b & \"c\"\r", "<si><t xml:space=\"preserve\">a&lt;b &amp; \"c\"_x000D_</t></si>"},
  };
  // A blank at either end, CR included, brings xml:space="preserve". Quotes stay as they are in
  // element text, and CR becomes _x000D_.
  for (const auto& c : cases) {
    ByteBuffer out;
    WriteSharedString(out, c.text);
    EXPECT_EQ(std::string(out.data(), out.size()), c.xml) << c.text;
  }
}

}  // namespace
}  // namespace xlsx
