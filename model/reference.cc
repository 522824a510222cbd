/*
 * Turns A1 text into areas by moving one position through the string. ParseA1Areas cuts the list
 * at commas, and ParseA1Area reads one or two ends from each piece and accepts it only if nothing
 * is left over. Column and row numbers count from 1, so 0 in an End marks a part that was not
 * read.
 */
#include "model/reference.h"

#include <cctype>

namespace engine {

namespace {

// Reads letters as a column number; 0 when there are none or it is past the last column.
int ReadColumn(std::string_view s, size_t* pos) {
  int col = 0;
  size_t start = *pos;
  while (*pos < s.size() && std::isalpha(static_cast<unsigned char>(s[*pos]))) {
    // Letters are digits 1 to 26 with no zero: "AB" gives 1 * 26 + 2 = 28.
    col = col * 26 + (std::toupper(static_cast<unsigned char>(s[*pos])) - 'A' + 1);
    if (col > kMaxColumns) return 0;
    ++*pos;
  }
  return *pos == start ? 0 : col;
}

int ReadRow(std::string_view s, size_t* pos) {
  long row = 0;
  size_t start = *pos;
  while (*pos < s.size() && std::isdigit(static_cast<unsigned char>(s[*pos]))) {
    row = row * 10 + (s[*pos] - '0');
    // The position stays on the digit that passed the limit, so the caller finds leftover text and
    // rejects the reference. Stopping here also keeps the sum from overflowing.
    if (row > kMaxRows) return 0;
    ++*pos;
  }
  return *pos == start ? 0 : static_cast<int>(row);
}

void SkipDollar(std::string_view s, size_t* pos) {
  if (*pos < s.size() && s[*pos] == '$') ++*pos;
}

// One end of an area: a cell, a column alone or a row alone.
struct End {
  int row = 0, col = 0;
};

bool ReadEnd(std::string_view s, size_t* pos, End* end) {
  SkipDollar(s, pos);
  end->col = ReadColumn(s, pos);
  SkipDollar(s, pos);
  end->row = ReadRow(s, pos);
  return end->col != 0 || end->row != 0;
}

}  // namespace

bool ParseA1Area(std::string_view text, Area* area) {
  size_t pos = 0;
  End a, b;
  if (!ReadEnd(text, &pos, &a)) return false;
  if (pos == text.size()) {
    if (a.row == 0 || a.col == 0) return false;  // "A" or "1" alone is no reference
    *area = Area{a.row, a.col, a.row, a.col};
    return true;
  }
  if (text[pos] != ':') return false;
  ++pos;
  if (!ReadEnd(text, &pos, &b) || pos != text.size()) return false;
  bool a_cell = a.row && a.col, b_cell = b.row && b.col;
  // Corners may come in any order: "C5:A2" becomes rows 2 to 5, columns 1 to 3.
  if (a_cell && b_cell) {
    *area = Area{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                 std::max(a.col, b.col)};
  } else if (!a.row && !b.row && a.col && b.col) {
    *area = Area{1, std::min(a.col, b.col), kMaxRows, std::max(a.col, b.col)};
  } else if (!a.col && !b.col && a.row && b.row) {
    *area = Area{std::min(a.row, b.row), 1, std::max(a.row, b.row), kMaxColumns};
  } else {
    // Mixed ends such as "A1:B" or "A:1".
    return false;
  }
  return true;
}

bool ParseA1Areas(std::string_view text, std::vector<Area>* areas) {
  areas->clear();
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    Area a;
    // Without a comma the length exceeds what remains, and substr cuts it at the end. An empty
    // piece, as after a trailing comma, fails.
    if (!ParseA1Area(text.substr(start, comma - start), &a)) return false;
    areas->push_back(a);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace engine
