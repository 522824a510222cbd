/*
 * Decides whether a spend chart can use its fixed pivot cells and, on any other layout, finds the
 * actual ones by scanning the pivot sheet. FitsFixedCells compares the sheet's position and two
 * subtotal labels with what the fixed cells assume. CellsOfTable walks along row 2 to locate the
 * first two outer items and their subtotals, then writes the source block, categories and series
 * names for those columns. It reads the active sheet, so it has to run while the pivot sheet is
 * still active.
 */
#include "launcher/spend_chart_cells.h"

#include <cctype>

#include "launcher/launcher.h"

namespace launcher {

namespace {

using automation::Ref;
using automation::Value;

std::string CellText(const Ref& sheet, int row, int column) {
  return sheet
      .Get("Cells",
           {Value::Short(static_cast<int16_t>(row)), Value::Short(static_cast<int16_t>(column))})
      .GetValue("Value")
      .AsString();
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

}  // namespace

bool FitsFixedCells(const SpendChartCells& cells) {
  if (!cells.outer_items_are_labels) return false;
  if (cells.sheet.GetValue("Index").AsLong() != 1) return false;
  // With "North" in B2, F2 must read "North Total"; more or fewer inner items would move that
  // label to another column.
  return CellText(cells.sheet, 2, 6) == cells.first_outer_item + " Total" &&
         CellText(cells.sheet, 2, 11) == cells.second_outer_item + " Total";
}

SpendChartCells CellsOfTable(const std::string& table_name, int rows) {
  SpendChartCells cells;
  Ref PivotSheet = ExcelApp.Get("ActiveSheet").As("PivotSheet");
  cells.sheet = PivotSheet;
  const std::string sheet = SheetPrefix(PivotSheet.GetValue("Name").AsString());
  const int table_columns = PivotSheet.Get("PivotTables", {Value::String(table_name)})
                                .Get("TableRange1")
                                .Get("Columns")
                                .GetValue("Count")
                                .AsLong();
  // Row 2 holds each outer item over its first inner item, blanks over the others, and
  // the item's subtotal label after them; row 3 holds the inner items.
  auto subtotal_after = [&](int column) {
    while (column <= table_columns && CellText(PivotSheet, 2, column).empty()) ++column;
    // Gives table_columns + 1 when the row has no further text, which the callers check for.
    return column;
  };
  cells.first_outer_item = CellText(PivotSheet, 2, 2);
  // Starts at 3 because column 2 holds the item itself. With four inner items the blanks are in
  // columns 3 to 5, the subtotal is in 6 and the second item in 7.
  const int first_total = subtotal_after(3);
  const int second = first_total + 1;
  // A column after the last subtotal with no inner item is the grand total.
  if (second > table_columns || CellText(PivotSheet, 3, second).empty()) {
    throw automation::AutomationError(
        "PivotSheet", "Cells", automation::CallKind::kGet,
        "the chart compares the first two outer column items of the pivot table \"" + table_name +
            "\", and it has only one, \"" + cells.first_outer_item + "\"",
        automation::Cause::kOneOuterItem, cells.first_outer_item);
  }
  cells.second_outer_item = CellText(PivotSheet, 2, second);
  const int second_total = subtotal_after(second + 1);
  if (second_total > table_columns) {
    throw automation::AutomationError("PivotSheet", "Cells", automation::CallKind::kGet,
                                      "the outer column item \"" + cells.second_outer_item +
                                          "\" of the pivot table \"" + table_name +
                                          "\" has no subtotal column to chart");
  }

  const int first_row = 4, last_row = first_row + rows - 1;
  // With 4 rows and the second subtotal in column 11 this is "A2:K7".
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
