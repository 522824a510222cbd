// Fitting a laid-out pivot table's columns to their contents, as the application does
// each time it lays out a table whose HasAutoFormat is on (the wizard's default).
#ifndef ENGINE_PIVOT_AUTOFIT_H_
#define ENGINE_PIVOT_AUTOFIT_H_

#include <map>
#include <set>

#include "model/area.h"
#include "model/workbook.h"

namespace engine::pivot {

// Sets the width of each column of `table` on `sheet` to show the widest text its cells
// in the table display, each measured in its cell's font; a column with no text keeps
// its width. A width set afterwards (ColumnWidth) wins until the next layout. Returns
// the widths it set, by column.
std::map<int, double> AutofitColumns(const Area& table, Worksheet& sheet, const Workbook& book);

// Widens each of `columns` (of `table`, each with a width) whose numbers no longer fit it
// in the fonts their cells have now, as after a font set once the table was laid out:
// to the width that shows the widest number, measured as AutofitColumns measures. A
// column whose numbers fit keeps its width, texts are not measured, and no column
// narrows.
void WidenForNumbers(const Area& table, const std::set<int>& columns, Worksheet& sheet,
                     const Workbook& book);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_AUTOFIT_H_
