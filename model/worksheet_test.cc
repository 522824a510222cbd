// The hook a reader of a sheet's cells on another thread relies on: it runs once before
// the first change of the cells or the whole-row formats, and never for what the part's
// head alone shows. Cells set in runs, as the import sets them. And the column's narrow
// storage: whatever it switches to, every reader sees the cells as they were set.
#include "model/worksheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/workbook.h"

namespace engine {
namespace {

// Each case gets a fresh workbook, installs a counting hook and performs one action. The table
// says whether the hook must have run once, however many changes the action made, or not at all.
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
         // SetRun takes at least one cell and wants the last one not empty, so a single number is
         // the smallest run it accepts. The bits 0 are those of 0.0.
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
         // The const reference picks the const row_styles(). Through `s` itself the editable
         // overload would be chosen, which counts as a change and would make this case fail.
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
    // Set before the hook is installed, so it is not counted. It also gives the sheet its first
    // column, without which column(1) in the "reads" case would be null.
    sheet.SetText(1, 1, "head");
    int calls = 0;
    // The cell set and the run of cells both write row 2 of column 1, so a hook that ran after the
    // change would find a number there.
    sheet.set_before_change([&] {
      // The change has not happened yet.
      EXPECT_EQ(sheet.Get(2, 1).kind, CellKind::kEmpty) << c.what;
      ++calls;
    });
    c.act(sheet);
    EXPECT_EQ(calls, c.calls) << c.what;
    // The sheet's destructor runs a hook still waiting, as it is after the cases that expect 0
    // calls. `calls` is gone before `book` is, so the hook has to be cleared while both still
    // exist.
    sheet.set_before_change(nullptr);
  }
}

// The destructor counts as a change, so the first book raises the count to 1 as it goes. On the
// second the hook is cleared first, so neither the cell set nor the destruction may move the count
// from 1.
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

// A cell in the form SetRun takes it, with the payload as raw bits: a number's bit pattern, a
// text's pool id, a truth value or an error code.
struct RunCell {
  CellKind kind;
  uint64_t bits;
  uint16_t style;
};

// Copies the payload's eight bytes instead of converting them, so a text's id 7 stays the bit
// pattern 7 and does not become the number 7.0.
Cell CellOf(const RunCell& c) {
  Cell cell;
  cell.kind = c.kind;
  std::memcpy(&cell.number, &c.bits, 8);
  cell.style = c.style;
  return cell;
}

// Comparing bit patterns tells -0.0 from 0.0, which == does not, and lets a NaN match itself,
// which == never does.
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
      // SetRun leaves the row of an empty cell as it is, so its equal in single calls is no call
      // at all. Setting an empty cell here would wipe what the row held.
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
    // SetRun takes nullptr for a run without formats, so both forms get used: the first case
    // passes nullptr, the second the formats 3 and 0.
    bool any_style = false;
    for (uint16_t s : styles) any_style |= s != 0;
    run.SetRun(2, c.first_row, kinds.size(), kinds.data(), bits.data(),
               any_style ? styles.data() : nullptr);
    // The format each row was last given.
    std::map<int, uint16_t> expected;
    // Later cells overwrite earlier ones. In "a run over cells set before", row 6 starts with
    // format 3 and the run's fifth cell, a number without format, lands on it, so 0 is expected
    // there. Rows 2 and 5 meet empty cells of the run and keep what they had.
    for (const auto& [row, cell] : c.before) expected[row] = cell.style;
    for (size_t k = 0; k < c.run.size(); ++k) {
      if (c.run[k].kind != CellKind::kEmpty) {
        expected[c.first_row + static_cast<int>(k)] = c.run[k].style;
      }
    }
    // Checks the sheet filled cell by cell against the map first. Comparing only the two sheets
    // would miss a mistake in formats that both share.
    for (int row = 1; row <= one.max_row(); ++row) {
      EXPECT_EQ(one.Get(row, 2).style, expected.count(row) ? expected[row] : 0)
          << c.name << " row " << row;
    }
    // Sizes come before cells, and a mismatch ends the whole test, because the loop below takes
    // its range from `one` alone.
    ASSERT_EQ(run.max_row(), one.max_row()) << c.name;
    ASSERT_EQ(run.max_col(), one.max_col()) << c.name;
    ASSERT_EQ(run.column(2)->size(), one.column(2)->size()) << c.name;
    // Goes one row past the used extent, where both sheets must give an empty cell.
    for (int row = 1; row <= one.max_row() + 1; ++row) {
      Cell x = one.Get(row, 2), y = run.Get(row, 2);
      EXPECT_EQ(y.kind, x.kind) << c.name << " row " << row;
      EXPECT_EQ(y.style, x.style) << c.name << " row " << row;
      EXPECT_EQ(std::memcmp(&x.number, &y.number, 8), 0) << c.name << " row " << row;
    }
  }
}

// A column checked against a plain map of the cells set: every switch of the narrow
// storage (ids and integers widening, runs of kinds or formats giving way to one a row)
// keeps each cell's kind, payload and format, through Get, GetRange and ForEachText.
class CheckedColumn {
 public:
  // Each change is checked as it is made, under `name`.
  explicit CheckedColumn(std::string name)
      : name_(std::move(name)), book_("book.txt"), sheet_(book_.InsertWorksheet(0, "cells")) {}

  // The model takes the whole cell, so a cell with format 0 also removes the format its row had.
  // The size grows even when the cell set is empty.
  void Set(int row, const Cell& cell) {
    sheet_.Set(row, 1, cell);
    Cell& m = model_[row];
    m = cell;
    size_ = std::max(size_, row);
    Changed();
  }
  // Only the format changes; kind and payload stay. On a row not set before, the model gains an
  // empty cell with that format, and the size reaches the row even for format 0.
  void SetStyle(int row, uint16_t style) {
    sheet_.SetStyle(row, 1, style);
    model_[row].style = style;
    size_ = std::max(size_, row);
    Changed();
  }
  void SetRun(int first_row, const std::vector<Cell>& cells) {
    std::vector<CellKind> kinds;
    std::vector<uint64_t> bits;
    std::vector<uint16_t> styles;
    bool styled = false;
    for (const Cell& c : cells) {
      kinds.push_back(c.kind);
      bits.push_back(PayloadBits(c));
      styles.push_back(c.style);
      styled |= c.style != 0;
    }
    // Taken before size_ grows, since it decides how the run's empty cells count. With 100 rows
    // set, a run at row 60 is over them and its empty cells are skipped; a run at row 101 is not,
    // and even an empty cell's format is expected to be kept.
    const bool over = first_row <= size_;
    sheet_.SetRun(1, first_row, cells.size(), kinds.data(), bits.data(),
                  styled ? styles.data() : nullptr);
    for (size_t k = 0; k < cells.size(); ++k) {
      const int row = first_row + static_cast<int>(k);
      // Over cells set before, an empty cell of the run leaves its row as it was; past
      // them, the run is taken whole.
      if (over && cells[k].kind == CellKind::kEmpty) continue;
      model_[row] = cells[k];
      if (!styled) model_[row].style = 0;
    }
    size_ = std::max(size_, first_row + static_cast<int>(cells.size()) - 1);
    Changed();
  }

  int size() const { return size_; }

  // Compares every row, and one past the end, with what was set.
  void Check(const std::string& what) const {
    const Column* column = sheet_.column(1);
    ASSERT_NE(column, nullptr) << what;
    ASSERT_EQ(column->size(), size_) << what;
    // Three cells longer than the column, so GetRange also has to fill rows past the end with
    // empty cells.
    std::vector<Cell> range(static_cast<size_t>(size_) + 3);
    column->GetRange(0 + 1, range.size(), range.data());
    std::vector<uint32_t> texts, seen;
    // Row 0 and the two rows after the last are not in the model, so the default cell is what Get
    // must return for them.
    for (int row = 0; row <= size_ + 2; ++row) {
      Cell expected;
      auto it = model_.find(row);
      if (it != model_.end()) expected = it->second;
      const uint64_t bits = PayloadBits(expected);
      // Gathered by rising row, the order in which ForEachText must report the ids.
      if (expected.kind == CellKind::kText) texts.push_back(expected.text);
      const Cell got = column->Get(row);
      EXPECT_EQ(got.kind, expected.kind) << what << " row " << row;
      EXPECT_EQ(got.style, expected.style) << what << " row " << row;
      EXPECT_EQ(Bits(got.number), bits) << what << " row " << row;
      if (row >= 1) {
        const Cell& ranged = range[static_cast<size_t>(row - 1)];
        EXPECT_EQ(ranged.kind, got.kind) << what << " range row " << row;
        EXPECT_EQ(ranged.style, got.style) << what << " range row " << row;
        EXPECT_EQ(Bits(ranged.number), Bits(got.number)) << what << " range row " << row;
      }
    }
    column->ForEachText([&](uint32_t id) { seen.push_back(id); });
    EXPECT_EQ(seen, texts) << what;
    // A range from the middle, and the texts of a slice.
    if (size_ > 2) {
      // Get and GetRange count rows from 1, while ForEachText takes indices from 0. With size_ 10,
      // `from` is 5: the range covers rows 5 to 10, six cells, but the slice covers indices 5 to
      // 9, which are rows 6 to 10. That is why the loop below starts at from + 1.
      const int from = size_ / 2;
      std::vector<Cell> half(static_cast<size_t>(size_ - from + 1));
      column->GetRange(from, half.size(), half.data());
      for (size_t k = 0; k < half.size(); ++k) {
        const Cell got = column->Get(from + static_cast<int>(k));
        EXPECT_EQ(half[k].kind, got.kind) << what << " half " << k;
        EXPECT_EQ(half[k].style, got.style) << what << " half " << k;
        EXPECT_EQ(Bits(half[k].number), Bits(got.number)) << what << " half " << k;
      }
      std::vector<uint32_t> slice, expected_slice;
      column->ForEachText(static_cast<size_t>(from), static_cast<size_t>(size_),
                          [&](uint32_t id) { slice.push_back(id); });
      for (int row = from + 1; row <= size_; ++row) {
        auto it = model_.find(row);
        if (it != model_.end() && it->second.kind == CellKind::kText) {
          expected_slice.push_back(it->second.text);
        }
      }
      EXPECT_EQ(slice, expected_slice) << what;
    }
  }

 private:
  // Numbers the changes, so that a failure names the first call after which the column read
  // wrongly.
  void Changed() { Check(name_ + ", change " + std::to_string(++changes_)); }

  std::string name_;
  int changes_ = 0;
  // Declared before sheet_, which refers to a sheet this book owns and is initialised from it.
  Workbook book_;
  Worksheet& sheet_;
  // The cells as last set, by row. A row not in it is expected to read as an empty cell without
  // format.
  std::map<int, Cell> model_;
  int size_ = 0;
};

// Cells with consecutive pool ids: Texts(250, 10) gives 250 to 259, so in a run from row 1 the
// last id that fits a byte, 255, is on row 6.
std::vector<Cell> Texts(uint32_t first, size_t n, uint16_t style = 0) {
  std::vector<Cell> cells;
  for (size_t k = 0; k < n; ++k)
    cells.push_back(Cell::Text(first + static_cast<uint32_t>(k), style));
  return cells;
}

// Consecutive numbers from `first` up: Numbers(-130, 300) gives -130 to 169, past both ends of a
// signed byte.
std::vector<Cell> Numbers(double first, size_t n, uint16_t style = 0) {
  std::vector<Cell> cells;
  for (size_t k = 0; k < n; ++k)
    cells.push_back(Cell::Number(first + static_cast<double>(k), style));
  return cells;
}

// Every case starts with a new column and is checked after each single change, so the order of
// calls in a case is the path through the storage that it tests.
TEST(WorksheetStorage, EveryCellReadsAsSetAcrossTheStoragesSwitches) {
  const double kHuge = 3e9, kFraction = 0.25;
  struct Case {
    const char* name;
    std::function<void(CheckedColumn&)> act;
  } cases[] = {
      {"ids cross from 1 byte to 2, 3, 4",
       [](CheckedColumn& c) {
         c.SetRun(1, Texts(250, 10));
         c.Set(12, Cell::Text(70000));
         // The ids run from 0xFFFFF0 to 0x1000003. Row 28 holds 0xFFFFFF, the last that fits 3
         // bytes, and row 29 needs the fourth, so the crossing falls inside one run.
         c.SetRun(13, Texts(0xFFFFF0, 20));
         c.Set(40, Cell::Text(0xFFFFFFFF));
       }},
      {"small integers of both signs, then a fraction",
       [=](CheckedColumn& c) {
         c.SetRun(1, Numbers(-130, 300));
         c.Set(301, Cell::Number(-1));
         c.Set(302, Cell::Number(kFraction));
         c.SetRun(303, Numbers(-3, 5));
       }},
      {"small integers, then a number past 32 bits, -0 and the int32 bounds",
       [=](CheckedColumn& c) {
         c.SetRun(1, Numbers(-5, 10));
         c.Set(11, Cell::Number(2147483647.0));
         c.Set(12, Cell::Number(-2147483648.0));
         // 3e9 lies above the int32 maximum 2147483647 but below 2 to the 32nd, so it would come
         // back wrong if it were held as a signed 32-bit integer.
         c.Set(13, Cell::Number(kHuge));
         // -0.0 compares equal to the integer 0 but has other bits. Held as that integer it would
         // lose its sign, and the bitwise check would fail.
         c.Set(14, Cell::Number(-0.0));
         c.Set(15, Cell::Number(std::numeric_limits<double>::infinity()));
         c.Set(16, Cell::Number(-7));
       }},
      {"-0 first, among small integers",
       [](CheckedColumn& c) {
         c.SetRun(1, {Cell::Number(-0.0), Cell::Number(3), Cell::Number(0)});
       }},
      {"negative integers stay negative as the column widens",
       [](CheckedColumn& c) {
         c.SetRun(1, Numbers(-3, 3));
         c.Set(4, Cell::Text(5));
         c.Set(5, Cell::Number(-100000));
         c.Set(6, Cell::Text(0x12345678));
         c.Set(7, Cell::Number(-0.5));
       }},
      {"truth values and error codes among texts and numbers",
       [](CheckedColumn& c) {
         // Payloads of different kinds can be the same small number, so only the kind of each row
         // tells what its payload means.
         c.SetRun(1, {Cell::Bool(true), Cell::Bool(false), Cell::Error(kErrNA),
                      Cell::Error(kErrDiv0), Cell::Text(3), Cell::Number(-2)});
       }},
      {"a few large sums among small integers, held beside the column",
       [=](CheckedColumn& c) {
         c.SetRun(1, Numbers(1, 3000));
         c.Set(3001, Cell::Number(25e6));
         c.SetRun(3002, {Cell::Number(kHuge), Cell::Number(4), Cell::Number(kFraction)});
         c.Set(3005, Cell::Number(-0.0));
         c.SetRun(3006, Numbers(-100, 200));
         c.Set(10, Cell::Number(70000));  // an overwrite goes beside too
         c.Set(3001, Cell::Number(3));    // and back
         // Row 3002 held 3e9. Its entry beside the column has to go with it, or the text would sit
         // at a payload index that still has a number beside it.
         c.Set(3002, Cell::Text(2));      // a text over one: a kind a row
         c.Set(3003, Cell{});
         c.Set(3004, Cell::Number(5e6));
         // The id needs 3 bytes. A signed 3-byte integer reaches 8388607, so the 5e6 on row 3004
         // now fits the column itself, as does the 6e6 set next.
         c.Set(3010, Cell::Text(0x123456));  // a wider column takes back what fits
         c.Set(3004, Cell::Number(6e6));
       }},
      {"numbers beside grow many: the column widens and takes them back",
       [](CheckedColumn& c) {
         c.SetRun(1, Numbers(0, 100));
         for (int k = 0; k < 40; ++k) c.Set(101 + k, Cell::Number(1000 + k));
         c.SetRun(141, Numbers(1e6, 30));
         c.Set(171, Cell::Number(0.5));
       }},
      {"numbers beside after empty rows, through the switch to a kind a row",
       [](CheckedColumn& c) {
         // Rows 2 to 99 stay empty and hold no payload while kinds are runs, so row 100 has
         // payload index 1 and row 2100 has 2001. Once every row holds a payload these become 99
         // and 2099, and numbers kept beside by payload index must move along.
         c.Set(1, Cell::Text(1));
         c.SetRun(100, Numbers(0, 2000));
         c.Set(2100, Cell::Number(1e7));
         c.Set(2101, Cell::Number(-1e7));
         c.Set(150, Cell::Text(3));  // a kind changed: a kind a row
         c.Set(2102, Cell::Number(2e7));
       }},
      {"each width's smallest value, and ids past the numbers' width",
       [](CheckedColumn& c) {
         // A number held beside leaves the width's smallest value in its place. A real -128 in a
         // column of 1-byte payloads must not be mistaken for that mark; the later -32768,
         // -8388608 and -2147483648 ask the same of 2, 3 and 4 bytes.
         c.SetRun(1, {Cell::Number(-127), Cell::Number(-128), Cell::Number(127)});
         c.SetRun(4, Numbers(0, 2000));
         c.Set(2004, Cell::Number(-32768));
         c.Set(2005, Cell::Number(-8388608));
         c.Set(2006, Cell::Text(0x12345));  // the ids widen the column past some beside
         c.Set(2007, Cell::Number(-2147483648.0));
       }},
      {"a sparse column of labels far apart, then dense",
       [](CheckedColumn& c) {
         c.Set(1, Cell::Text(1));
         c.Set(2, Cell::Text(2));
         for (int row = 100; row < 20000; row += 997)
           c.Set(row, Cell::Text(static_cast<uint32_t>(row)));
         // Kinds changing every row: one a row from here.
         std::vector<Cell> mixed;
         // Repeats text, empty, number. The last k, 2999, leaves 2 when divided by 3, so the run
         // ends on a number, as SetRun wants.
         for (int k = 0; k < 3000; ++k) {
           mixed.push_back(k % 3 == 0 ? Cell::Text(7) : k % 3 == 1 ? Cell{} : Cell::Number(k));
         }
         c.SetRun(20001, mixed);
         c.Set(5, Cell::Number(1.5));
       }},
      {"a sparse column's empty cell set, and its label cleared",
       [](CheckedColumn& c) {
         c.Set(1, Cell::Text(1));
         c.SetRun(500, Texts(9, 3));
         // The row lies inside a run of empty cells, so the new payload goes between those of rows
         // 1 and 500, and the later labels must still be found.
         c.Set(300, Cell::Number(4));  // an empty row takes a cell
         // Takes id 10 out from between 9 and 11, which must stay on rows 500 and 502.
         c.Set(501, Cell{});           // a label cleared
         c.Set(1, Cell::Text(2));
       }},
      {"formats as runs broken by others, at blocks' edges, past 255",
       [](CheckedColumn& c) {
         c.SetRun(1, Numbers(1, 1000, 1));
         for (int row : {64, 65, 128, 129, 500, 999, 1000, 1}) c.SetStyle(row, 9);
         c.SetStyle(65, 1);  // back to its neighbours' format
         c.SetStyle(64, 1);
         c.SetStyle(500, 300);
         c.SetStyle(1003, 2);  // past the cells
         // Setting a cell with format 0 clears the row's format 1, which breaks the run of formats
         // through Set instead of SetStyle.
         c.Set(700, Cell::Number(3, 0));
       }},
      {"a run's last row, at a block's start, joins the next run",
       [](CheckedColumn& c) {
         // Rows 1 to 65 get format 1 and rows 66 to 165 format 2. Giving row 65 and then row 64
         // format 2 moves the border between the two runs back one row at a time.
         std::vector<Cell> cells = Numbers(0, 65, 1);
         for (const Cell& n : Numbers(0, 100, 2)) cells.push_back(n);
         c.SetRun(1, cells);
         c.SetStyle(65, 2);
         c.SetStyle(64, 2);
       }},
      {"one run of formats joined from both sides",
       [](CheckedColumn& c) {
         c.SetRun(1, Texts(1, 10, 4));
         // Row 5 splits the run of format 4 in two and row 6 lengthens the piece between. Turning
         // them back joins row 5 to the run before it, and then row 6 closes the gap.
         c.SetStyle(5, 7);
         c.SetStyle(6, 7);
         c.SetStyle(5, 4);
         c.SetStyle(6, 4);  // one run again
         c.SetStyle(10, 0);
         c.SetStyle(1, 0);
       }},
      {"formats changing every row give way to one a row, then widen",
       [](CheckedColumn& c) {
         std::vector<Cell> cells = Numbers(0, 4000);
         // Neighbouring rows always differ, the formats going 0, 1, 2, 0, so each run is one row
         // long and runs save nothing.
         for (size_t k = 0; k < cells.size(); ++k) cells[k].style = static_cast<uint16_t>(k % 3);
         c.SetRun(1, cells);
         c.SetStyle(10, 400);
         c.SetRun(4001, Numbers(5, 10, 2));
       }},
      {"a run over cells set before, switching kinds and widths in it",
       [=](CheckedColumn& c) {
         c.SetRun(1, Texts(1, 100));
         std::vector<Cell> run = Numbers(0, 50);
         // Falls on row 63, which already holds text id 63 and must keep it. The fraction lands on
         // row 70 and the 4-byte id on row 80, both among rows set before.
         run[3] = Cell{};
         run[10] = Cell::Number(kFraction, 5);
         run[20] = Cell::Text(0x1000000);
         c.SetRun(60, run);  // over rows 60 to 100 and past them
         c.SetRun(200, {Cell{}, Cell::Text(4), Cell{}});
       }},
      {"cells set in any order, past the end and back",
       [](CheckedColumn& c) {
         c.Set(50, Cell::Number(5));
         c.Set(3, Cell::Text(3, 2));
         c.SetStyle(70, 1);
         // The row had only format 1 until now. The cell set brings format 0, so the format goes
         // as the value comes.
         c.Set(70, Cell::Bool(true));
         c.Set(49, Cell{});
         c.Set(50, Cell::Text(1));
         c.SetStyle(80, 0);  // no format, but the column reaches it
       }},
  };
  for (const Case& c : cases) {
    CheckedColumn column(c.name);
    c.act(column);
  }
}

// Random changes, each checked against the map of cells: a fixed seed for each mix of
// long runs (the kinds and formats stay runs) and short ones (they give way to one a row).
TEST(WorksheetStorage, RandomChangesReadAsSet) {
  // Mostly the bounds of signed integers of 1 to 4 bytes and values just past them, with
  // fractions, infinity, NaN and -0.0, which no integer can stand for.
  const double kNumbers[] = {0.0,
                             -0.0,
                             1,
                             -1,
                             127,
                             -127,
                             -128,
                             128,
                             255,
                             32767,
                             -32768,
                             -32769,
                             8388607,
                             -8388608,
                             8388608,
                             2147483647.0,
                             -2147483648.0,
                             2147483648.0,
                             -2147483649.0,
                             4294967296.0,
                             0.5,
                             -2.75,
                             1e300,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
  const uint32_t kIds[] = {0, 1, 200, 255, 256, 70000, 0xFFFFFF, 0x1000000, 0xFFFFFFFF};
  const uint16_t kStyles[] = {0, 0, 0, 1, 2, 5, 300};
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    // The remainder of the raw generator gives the same draws with every standard library, which a
    // standard distribution would not promise, so a failing seed can be replayed.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Small integers mostly, as a report's sums are, and now and then any other cell.
    auto cell = [&](CellKind kind) {
      // One cell in four draws a format, and three of the seven choices are 0, so about one cell
      // in seven ends up with one.
      const uint16_t style = pick(4) == 0 ? kStyles[pick(std::size(kStyles))] : 0;
      switch (kind) {
        case CellKind::kNumber:
          return pick(8) == 0 ? Cell::Number(kNumbers[pick(std::size(kNumbers))], style)
                              : Cell::Number(static_cast<double>(pick(300)) - 150, style);
        case CellKind::kText:
          return Cell::Text(
              pick(6) == 0 ? kIds[pick(std::size(kIds))] : static_cast<uint32_t>(pick(100)), style);
        case CellKind::kBool:
          return Cell::Bool(pick(2) == 0, style);
        case CellKind::kError:
          return Cell::Error(pick(2) == 0 ? kErrNA : kErrDiv0, style);
        case CellKind::kEmpty:
          break;
      }
      Cell empty;
      empty.style = style;
      return empty;
    };
    // Counts on the five kinds having the values 0 to 4.
    auto kind = [&] { return static_cast<CellKind>(pick(5)); };
    // Seeds 1 and 3 draw a new kind about every 200 cells, seeds 2 and 4 about every 8.
    const size_t run_length = seed % 2 ? 200 : 8;
    CheckedColumn c("seed " + std::to_string(seed));
    int rows = 0;
    for (int op = 0; op < 500; ++op) {
      // From row 1 to 40 rows past the end, so changes fall on set cells, on gaps and beyond the
      // column.
      const int row = 1 + static_cast<int>(pick(static_cast<size_t>(rows) + 40));
      switch (pick(5)) {
        case 0:
          c.Set(row, cell(kind()));
          break;
        case 1:
          c.Set(row, Cell{});
          break;
        case 2:
          c.SetStyle(row, kStyles[pick(std::size(kStyles))]);
          break;
        default: {  // a run of a few kinds, past the end or over cells set before
          std::vector<Cell> run;
          const size_t n = 1 + pick(run_length);
          CellKind k = kind();
          while (run.size() < n) {
            if (pick(run_length) == 0) k = kind();
            run.push_back(cell(k));
          }
          // SetRun wants the last cell of a run not empty, so a run that happens to end on one
          // gets a text there.
          if (run.back().kind == CellKind::kEmpty) run.back() = cell(CellKind::kText);
          // One run in three starts at the random row, mostly over existing cells. The others
          // start 1 to 3 rows after the end, leaving a gap of up to two empty rows.
          c.SetRun(pick(3) == 0 ? row : rows + 1 + static_cast<int>(pick(3)), run);
          break;
        }
      }
      // Once a cell reads wrongly, each later check would report it again, so the test stops at
      // the first bad change and skips the remaining seeds.
      if (::testing::Test::HasFailure()) return;
      rows = c.size();
    }
  }
}

}  // namespace
}  // namespace engine
