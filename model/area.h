// A rectangular block of cells, 1-based and inclusive; whole rows or columns run to the
// sheet's edge.
#ifndef MODEL_AREA_H_
#define MODEL_AREA_H_

#include <string>

#include "model/cell.h"

namespace engine {

struct Area {
  int first_row = 1, first_col = 1, last_row = 1, last_col = 1;

  int rows() const { return last_row - first_row + 1; }
  int cols() const { return last_col - first_col + 1; }
  bool whole_rows() const { return first_col == 1 && last_col == kMaxColumns; }
  bool whole_cols() const { return first_row == 1 && last_row == kMaxRows; }
  bool Contains(int row, int col) const {
    return row >= first_row && row <= last_row && col >= first_col && col <= last_col;
  }
  bool operator==(const Area&) const = default;
};

// "A", "Z", "AA" ... for a 1-based column number.
std::string ColumnName(int col);
// "B4", "A:G" (whole columns), "1:1" (whole rows), "A1:D9"; `absolute` adds the $ signs.
std::string AreaName(const Area& area, bool absolute = false);

}  // namespace engine

#endif  // MODEL_AREA_H_
