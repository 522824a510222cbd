// The hook a reader of a sheet's cells on another thread relies on: it runs once before
// the first change of the cells or the whole-row formats, and never for what the part's
// head alone shows. And cells set in runs, as the import sets them.
#include "model/worksheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/workbook.h"

namespace engine {
namespace {

TEST(WorksheetBeforeChange, RunsOnceBeforeTheFirstChangeOfCellsOrRowFormats) {
  struct Case {
    const char* what;
    std::function<void(Worksheet&)> act;
    int calls;
  };
  const Case cases[] = {
      {"a cell set", [](Worksheet& s) { s.Set(2, 1, Cell::Number(1)); }, 1},
      {"a text set", [](Worksheet& s) { s.SetText(3, 3, "new"); }, 1},
      {"a run of cells set",
       [](Worksheet& s) {
         const CellKind kind = CellKind::kNumber;
         const uint64_t bits = 0;
         s.SetRun(1, 2, 1, &kind, &bits, nullptr);
       },
       1},
      {"a cell format", [](Worksheet& s) { s.SetStyle(1, 1, 2); }, 1},
      {"a whole-row format", [](Worksheet& s) { s.row_styles()[5] = 1; }, 1},
      {"rows reserved", [](Worksheet& s) { s.ReserveRows(100); }, 1},
      {"two changes", [](Worksheet& s) { s.Set(1, 1, Cell{}), s.SetStyle(1, 2, 1); }, 1},
      {"reads",
       [](Worksheet& s) {
         const Worksheet& c = s;
         (void)c.Get(1, 1), (void)c.row_styles().size(), (void)c.column(1)->size();
       },
       0},
      {"the head: selection, zoom, widths, name",
       [](Worksheet& s) {
         s.selection().active_row = 4;
         s.set_zoom(80);
         s.column_widths()[1] = 12;
         s.set_name("renamed");
       },
       0},
  };
  for (const Case& c : cases) {
    Workbook book("data.txt");
    Worksheet& sheet = book.InsertWorksheet(0, "data");
    sheet.SetText(1, 1, "head");
    int calls = 0;
    sheet.set_before_change([&] {
      // The change has not happened yet.
      EXPECT_EQ(sheet.Get(2, 1).kind, CellKind::kEmpty) << c.what;
      ++calls;
    });
    c.act(sheet);
    EXPECT_EQ(calls, c.calls) << c.what;
    sheet.set_before_change(nullptr);
  }
}

TEST(WorksheetBeforeChange, RunsWhenTheSheetGoesAndNotOnceCleared) {
  int calls = 0;
  auto book = std::make_unique<Workbook>("data.txt");
  book->InsertWorksheet(0, "data").set_before_change([&] { ++calls; });
  book.reset();
  EXPECT_EQ(calls, 1);
  book = std::make_unique<Workbook>("data.txt");
  Worksheet& sheet = book->InsertWorksheet(0, "data");
  sheet.set_before_change([&] { ++calls; });
  sheet.set_before_change(nullptr);
  sheet.Set(1, 1, Cell::Number(2));
  book.reset();
  EXPECT_EQ(calls, 1);
}

struct RunCell {
  CellKind kind;
  uint64_t bits;
  uint16_t style;
};

Cell CellOf(const RunCell& c) {
  Cell cell;
  cell.kind = c.kind;
  std::memcpy(&cell.number, &c.bits, 8);
  cell.style = c.style;
  return cell;
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// A run of cells set at once leaves the sheet as setting them one by one does: the same
// kinds, payloads, formats, column size and used extent, after cells set before or not.
TEST(Worksheet, SetRunEqualsSettingCellsOneByOne) {
  const RunCell t{CellKind::kText, 7, 0}, n{CellKind::kNumber, Bits(2.5), 0},
      styled{CellKind::kNumber, Bits(0.05), 3}, e{CellKind::kEmpty, 0, 0}, b{CellKind::kBool, 1, 0},
      err{CellKind::kError, kErrNA, 0}, wide{CellKind::kText, 9, 300};
  struct Case {
    const char* name;
    std::vector<std::pair<int, RunCell>> before;  // cells set first, one by one
    int first_row;
    std::vector<RunCell> run;
  } cases[] = {
      {"texts into an empty column", {}, 1, {t, t, e, t}},
      {"a format in a column's first run", {}, 1, {styled, n}},
      {"after a gap, numbers widen the column", {{1, t}}, 4, {t, n, b, err}},
      {"a format appears in the run", {{1, t}, {2, n}}, 3, {n, styled, e, n}},
      {"the column had formats before", {{2, styled}}, 5, {t, e, n}},
      {"a run over cells set before", {{1, t}, {2, n}, {6, styled}}, 2, {e, t, styled, e, n}},
      {"a run starting on the last cell", {{3, t}}, 3, {n, t}},
      // Formats are held in a byte a cell until one is past 255.
      {"a format past 255 in the run", {{1, styled}}, 2, {n, wide, styled}},
      {"a format past 255 before the run", {{2, wide}}, 3, {styled, e, n}},
      {"a run over formatted cells widens them", {{1, styled}, {3, styled}}, 2, {wide, n}},
  };
  for (const Case& c : cases) {
    Workbook book("book.txt");
    Worksheet& one = book.InsertWorksheet(0, "one");
    Worksheet& run = book.InsertWorksheet(1, "run");
    for (const auto& [row, cell] : c.before) {
      one.Set(row, 2, CellOf(cell));
      run.Set(row, 2, CellOf(cell));
    }
    for (size_t k = 0; k < c.run.size(); ++k) {
      if (c.run[k].kind != CellKind::kEmpty) {
        one.Set(c.first_row + static_cast<int>(k), 2, CellOf(c.run[k]));
      }
    }
    std::vector<CellKind> kinds;
    std::vector<uint64_t> bits;
    std::vector<uint16_t> styles;
    for (const RunCell& cell : c.run) {
      kinds.push_back(cell.kind);
      bits.push_back(cell.bits);
      styles.push_back(cell.style);
    }
    bool any_style = false;
    for (uint16_t s : styles) any_style |= s != 0;
    run.SetRun(2, c.first_row, kinds.size(), kinds.data(), bits.data(),
               any_style ? styles.data() : nullptr);
    // The format each row was last given.
    std::map<int, uint16_t> expected;
    for (const auto& [row, cell] : c.before) expected[row] = cell.style;
    for (size_t k = 0; k < c.run.size(); ++k) {
      if (c.run[k].kind != CellKind::kEmpty) {
        expected[c.first_row + static_cast<int>(k)] = c.run[k].style;
      }
    }
    for (int row = 1; row <= one.max_row(); ++row) {
      EXPECT_EQ(one.Get(row, 2).style, expected.count(row) ? expected[row] : 0)
          << c.name << " row " << row;
    }
    ASSERT_EQ(run.max_row(), one.max_row()) << c.name;
    ASSERT_EQ(run.max_col(), one.max_col()) << c.name;
    ASSERT_EQ(run.column(2)->size(), one.column(2)->size()) << c.name;
    for (int row = 1; row <= one.max_row() + 1; ++row) {
      Cell x = one.Get(row, 2), y = run.Get(row, 2);
      EXPECT_EQ(y.kind, x.kind) << c.name << " row " << row;
      EXPECT_EQ(y.style, x.style) << c.name << " row " << row;
      EXPECT_EQ(std::memcmp(&x.number, &y.number, 8), 0) << c.name << " row " << row;
    }
  }
}

}  // namespace
}  // namespace engine
