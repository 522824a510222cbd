#include "launcher/spend_chart_cells.h"

#include <cctype>

#include "launcher/cell_text.h"
#include "launcher/launcher.h"

namespace launcher {

namespace {

using automation::Ref;
using automation::Value;

// The outer item in row 2 of `column`.
std::string OuterItem(const Ref& sheet, int column) {
  Value item = sheet.Get("Cells", {Value::Short(2), Value::Short(static_cast<int16_t>(column))})
                   .GetValue("Value");
  return OuterItemText(item, sheet, 2, column);
}

// The sheet's name as a formula writes it: quoted unless it is letters, digits and "_".
std::string SheetPrefix(const std::string& name) {
  bool plain = !name.empty();
  for (unsigned char c : name) {
    plain = plain && (std::isalnum(c) || c == '_');
  }
  if (plain) return name + "!";
  std::string quoted = "'";
  // An apostrophe inside a quoted sheet name is doubled: Bob's becomes 'Bob''s'!.
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'!";
}

std::string R1C1(const std::string& prefix, int row, int column) {
  return prefix + "R" + std::to_string(row) + "C" + std::to_string(column);
}

// Column letters have no zero digit, hence the column - 1 in both places. For 28, 27 % 26 = 1
// gives B, then 27 / 26 = 1 gives A in front: "AB".
std::string ColumnLetters(int column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return letters;
}

// PivotCell.PivotCellType of a subtotal's label, and of the grand total's.
constexpr int kSubtotalCell = 2;
constexpr int kGrandTotalCell = 3;

int CellType(const Ref& sheet, int row, int column) {
  return sheet
      .Get("Cells",
           {Value::Short(static_cast<int16_t>(row)), Value::Short(static_cast<int16_t>(column))})
      .Get("PivotCell")
      .GetValue("PivotCellType")
      .AsLong();
}

int TableColumns(const Ref& sheet, const std::string& table_name) {
  return sheet.Get("PivotTables", {Value::String(table_name)})
      .Get("TableRange1")
      .Get("Columns")
      .GetValue("Count")
      .AsLong();
}

}  // namespace

bool FitsFixedCells(const SpendChartCells& cells, const std::string& table_name) {
  if (!cells.outer_items_are_labels) return false;
  if (cells.sheet.GetValue("Index").AsLong() != 1) return false;
  // F2 and K2 must be the subtotals of the outer items that B2 and G2 show: the table's
  // own roles of the cells say so, whatever their labels read.
  if (TableColumns(cells.sheet, table_name) < 11) return false;
  if (CellType(cells.sheet, 2, 6) != kSubtotalCell) return false;
  if (CellType(cells.sheet, 2, 11) != kSubtotalCell) return false;
  // The block "B2:..." gives each series the ten values of columns B to K only when
  // column B holds a number below its label row; otherwise SetSourceData takes column B
  // for the series' names, and nine values would stand under the ten categories.
  const int last_row = 3 + static_cast<int>(cells.series_names.size());
  for (int row = 3; row <= last_row; ++row) {
    if (cells.sheet.Get("Cells", {Value::Short(static_cast<int16_t>(row)), Value::Short(2)})
            .GetValue("Value")
            .IsNumeric()) {
      return true;
    }
  }
  return false;
}

SpendChartCells CellsOfTable(const std::string& table_name, int rows) {
  SpendChartCells cells;
  Ref PivotSheet = ExcelApp.Get("ActiveSheet").As("PivotSheet");
  cells.sheet = PivotSheet;
  const std::string sheet = SheetPrefix(PivotSheet.GetValue("Name").AsString());
  const int table_columns = TableColumns(PivotSheet, table_name);
  // Row 2 holds each outer item over its first inner item, and the item's subtotal after
  // its inner items; the cells' roles in the table tell the subtotal columns, and the
  // grand total's, from the items, whatever the items are called. The column of the
  // next subtotal from `column` on, or past the table when the grand total or the
  // table's end comes first.
  auto subtotal_from = [&](int column) {
    for (; column <= table_columns; ++column) {
      const int type = CellType(PivotSheet, 2, column);
      if (type == kSubtotalCell) return column;
      if (type == kGrandTotalCell) break;
    }
    return table_columns + 1;
  };
  cells.first_outer_item = OuterItem(PivotSheet, 2);
  const int first_total = subtotal_from(3);
  if (first_total > table_columns) {
    throw automation::AutomationError("PivotSheet", "Cells", automation::CallKind::kGet,
                                      "the outer column item \"" + cells.first_outer_item +
                                          "\" of the pivot table \"" + table_name +
                                          "\" has no subtotal column to chart");
  }
  const int second = first_total + 1;
  if (second > table_columns || CellType(PivotSheet, 2, second) == kGrandTotalCell) {
    throw automation::AutomationError(
        "PivotSheet", "Cells", automation::CallKind::kGet,
        "the chart compares the first two outer column items of the pivot table \"" + table_name +
            "\", and it has only one, \"" + cells.first_outer_item + "\"",
        automation::Cause::kOneOuterItem, cells.first_outer_item);
  }
  cells.second_outer_item = OuterItem(PivotSheet, second);
  const int second_total = subtotal_from(second + 1);
  if (second_total > table_columns) {
    throw automation::AutomationError("PivotSheet", "Cells", automation::CallKind::kGet,
                                      "the outer column item \"" + cells.second_outer_item +
                                          "\" of the pivot table \"" + table_name +
                                          "\" has no subtotal column to chart");
  }

  const int first_row = 4, last_row = first_row + rows - 1;
  cells.source = "A2:" + ColumnLetters(second_total) + std::to_string(last_row);
  cells.categories = "=(" + R1C1(sheet, 3, 2) + ":" + R1C1("", 3, first_total - 1) + "," +
                     R1C1(sheet, 2, first_total) + "," + R1C1(sheet, 3, second) + ":" +
                     R1C1("", 3, second_total - 1) + "," + R1C1(sheet, 2, second_total) + ")";
  for (int row = first_row; row <= last_row; ++row) {
    cells.series_names.push_back("=" + R1C1(sheet, row, 1));
  }
  return cells;
}

}  // namespace launcher
