// The limits a laid-out pivot table keeps: the rows and columns of its sheet, and a
// ceiling on its data cells. A layout is checked exactly; a bound from the counts of the
// axis fields' visible items and of the records tells, without laying the table out,
// that a table surely keeps them.
#ifndef ENGINE_PIVOT_LAYOUT_LIMITS_H_
#define ENGINE_PIVOT_LAYOUT_LIMITS_H_

#include <cstdint>
#include <string>

#include "engine/pivot/pivot_table.h"

namespace engine::pivot {

// How far a table reaches: its last sheet row and column, and the leaf and line counts of
// its two axes (the data cells are leaves times leaves, and lines times lines); of the
// lines, those that are subtotals, which a refusal names.
struct TableSize {
  int64_t last_row = 0, last_col = 0;
  double leaf_rows = 0, leaf_columns = 0, row_lines = 0, column_lines = 0;
  double row_subtotals = 0, column_subtotals = 0;
};

// The lines of one axis: all of them, the leaves among them and the subtotals.
struct AxisLines {
  double lines = 0, leaves = 0, subtotals = 0;
};

// The size of a table with `row_fields` and `column_fields` fields and these lines, laid
// out from A1.
TableSize SizeOf(int row_fields, int column_fields, const AxisLines& rows,
                 const AxisLines& columns);

// Why the table `name` cannot take `size`, in words; "" when it can.
std::string LimitRefusal(const std::string& name, const TableSize& size);

// A size no smaller than the one the table's layout would take.
TableSize SizeBound(PivotTableState& table);

// Why a subtotal the table shows now cannot be labelled: "<item> Total" of a text item
// would hold more characters than a cell (counted in UTF-16 units); "" when every label
// fits. Names the item, shortened, and its field.
std::string LabelRefusal(PivotTableState& table);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_LAYOUT_LIMITS_H_
