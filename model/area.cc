/*
 * Writes column numbers and cell blocks as reference text.
 */
#include "model/area.h"

namespace engine {

std::string ColumnName(int col) {
  std::string s;
  while (col > 0) {
    // No letter stands for zero, hence the minus 1: 28 gives B, then 1 gives A, so AB.
    int r = (col - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + r));
    col = (col - 1) / 26;
  }
  return s;
}

std::string AreaName(const Area& a, bool absolute) {
  std::string d = absolute ? "$" : "";
  // The whole sheet passes both tests and is named by columns.
  if (a.whole_cols()) return d + ColumnName(a.first_col) + ":" + d + ColumnName(a.last_col);
  if (a.whole_rows()) return d + std::to_string(a.first_row) + ":" + d + std::to_string(a.last_row);
  std::string first = d + ColumnName(a.first_col) + d + std::to_string(a.first_row);
  if (a.rows() == 1 && a.cols() == 1) return first;
  return first + ":" + d + ColumnName(a.last_col) + d + std::to_string(a.last_row);
}

}  // namespace engine
