// The pivot cells a spend report's chart is drawn from. The chart steps use fixed cells of
// "Sheet1": the outer items in B2 and G2, their inner items in B3:E3 and G3:J3, their
// subtotal labels in F2 and K2, the row items from A4 down. Those fit only when each of
// the first two outer items has four inner items and the pivot sheet is "Sheet1"; on any
// other layout the chart takes the cells where the pivot table put them.
#ifndef LAUNCHER_SPEND_CHART_CELLS_H_
#define LAUNCHER_SPEND_CHART_CELLS_H_

#include <string>
#include <vector>

#include "automation/dispatch.h"

namespace launcher {

struct SpendChartCells {
  automation::Ref sheet;  // the pivot sheet
  std::string first_outer_item, second_outer_item;
  std::string source;                     // the block SetSourceData takes, "B2:K6"
  std::string categories;                 // the union of the inner items and subtotal labels
  std::vector<std::string> series_names;  // one single-cell formula per charted row
  // False when an outer item is a number (a year, a code): its row is then no label row
  // for SetSourceData, and the fixed block would make it a series of its own.
  bool outer_items_are_labels = true;
};

// True when `cells` (the steps' fixed cells, the outer items as read from B2 and G2) fit
// the table `table_name`: its sheet is the first of the workbook, where the pivot table's
// new sheet goes (an export named "Sheet1.txt" takes that name itself); F2 and K2 are
// subtotal cells of the table (PivotCell.PivotCellType, so that an item named like a
// subtotal is not taken for one); the outer items are text; and column B holds a number
// below its label row, so that the fixed block's series take their ten values from
// columns B to K, the columns of the ten categories. Read after the steps' own reads.
bool FitsFixedCells(const SpendChartCells& cells, const std::string& table_name);

// The cells of the pivot table `table_name` on the active sheet, as it is laid out: the
// first two outer items, each item's inner items and subtotal column (the cells' own
// roles in the table tell a subtotal column from an item's), and the first `rows` row
// lines, in formulas on the table's own sheet. The source block starts at the
// empty cell left of the outer items, so that its first row and column are labels whatever
// the items are, and the first series is the inner items' row. Fails, naming the step that
// reads the second outer item, when the table has fewer than two, and names the item
// when one of the two has no subtotal column before the grand total.
SpendChartCells CellsOfTable(const std::string& table_name, int rows);

}  // namespace launcher

#endif  // LAUNCHER_SPEND_CHART_CELLS_H_
