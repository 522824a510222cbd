// The texts a report step holds of cells: the headings of the data sheet, and the outer
// column items the spend charts are named after. A value converts to text as the
// automation runtime converts it (a number or date to its text); an error value (#N/A,
// #REF!) has none, and the run ends at the step that read the cell, with a message that
// names the cell, what its text is for and what to change in the export.
#ifndef LAUNCHER_CELL_TEXT_H_
#define LAUNCHER_CELL_TEXT_H_

#include <cstdint>
#include <string>

#include "automation/dispatch.h"

namespace launcher {

// The heading of column `column` of DataSheet: row 1, read through Cells and Value.
std::string HeadingText(int16_t column);

// `value`, which the step read from the cell at `row`, `column` of `sheet`, an outer
// column item of the pivot table, as text.
std::string OuterItemText(const automation::Value& value, const automation::Ref& sheet, int row,
                          int column);

}  // namespace launcher

#endif  // LAUNCHER_CELL_TEXT_H_
