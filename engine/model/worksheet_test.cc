// The hook a reader of a sheet's cells on another thread relies on: it runs once before
// the first change of the cells or the whole-row formats, and never for what the part's
// head alone shows.
#include "engine/model/worksheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/model/workbook.h"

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
  // Nothing was changed, so it is the sheet's destructor that runs the hook.
  book.reset();
  EXPECT_EQ(calls, 1);
  book = std::make_unique<Workbook>("data.txt");
  Worksheet& sheet = book->InsertWorksheet(0, "data");
  sheet.set_before_change([&] { ++calls; });
  sheet.set_before_change(nullptr);
  sheet.Set(1, 1, Cell::Number(2));
  book.reset();
  // Still 1 from the first workbook: neither the Set nor the end of the second one ran the cleared
  // hook.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
