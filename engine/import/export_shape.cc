/*
 * Looks at an imported sheet for two signs of an unusable export: a first line left whole in A1,
 * and headings with no data below. Row 1 is scanned first, and its result decides whether the
 * separator is examined at all. The separator check precedes the data check, so a file failing
 * both is reported by its separator.
 */
#include "engine/import/export_shape.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace engine {

namespace {

// The separator line 1 seems to use instead of `separator`, or nullptr when it looks
// like none: the most frequent of tab, semicolon and comma.
const char* LikelySeparator(std::string_view line, char separator) {
  static constexpr struct {
    char c;
    const char* name;
  } kCandidates[] = {{'\t', "tab"}, {';', "semicolon"}, {',', "comma"}};
  const char* best = nullptr;
  long most = 0;
  for (const auto& k : kCandidates) {
    if (k.c == separator) continue;
    long n = std::count(line.begin(), line.end(), k.c);
    // Strictly greater, so a tie goes to the earlier candidate: one tab and one comma give "tab".
    // A count of zero never wins, which leaves nullptr.
    if (n > most) most = n, best = k.name;
  }
  return best;
}

bool HasCellBelowRow1(const Worksheet& sheet) {
  for (int col = 1; col <= sheet.max_col(); ++col) {
    // A column of fewer than two rows is passed over without reading a cell.
    const int rows = sheet.column(col)->size();
    for (int row = 2; row <= rows; ++row) {
      if (sheet.Get(row, col).kind != CellKind::kEmpty) return true;
    }
  }
  return false;
}

}  // namespace

bool CheckExportShape(const Worksheet& sheet, char separator, ImportError* error) {
  bool has_row1 = false, more_than_a1 = false;
  for (int col = 1; col <= sheet.max_col(); ++col) {
    if (sheet.Get(1, col).kind == CellKind::kEmpty) continue;
    has_row1 = true;
    more_than_a1 |= col > 1;
  }
  // Data may still lie further down; an empty row 1 passes regardless.
  if (!has_row1) return true;
  const std::string sep(1, separator);
  Cell a1 = sheet.Get(1, 1);
  if (!more_than_a1 && a1.kind == CellKind::kText) {
    std::string_view line = sheet.Text(a1);
    const char* likely = LikelySeparator(line, separator);
    if (likely && line.find(separator) == std::string_view::npos) {
      *error = ImportError{"line 1 holds no \"" + sep + "\"; it looks " + likely +
                               "-separated; the export must be \"" + sep + "\"-delimited",
                           0, 0};
      return false;
    }
  }
  if (!HasCellBelowRow1(sheet)) {
    *error = ImportError{"the export has no data lines, only the headings in line 1", 0, 0};
    return false;
  }
  return true;
}

}  // namespace engine
