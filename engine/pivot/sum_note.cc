#include "engine/pivot/sum_note.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"

namespace engine::pivot {

namespace {

// At most this many characters of the first text are quoted.
constexpr size_t kQuotedText = 60;

// `text` in double quotes on one line, a long text cut and ended with "...".
std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedText) return base::QuotedOnOneLine(text);
  // Not inside a UTF-8 sequence: a cut before a continuation byte moves back to the
  // start of its character.
  size_t end = kQuotedText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return base::QuotedOnOneLine(std::string(text.substr(0, end)) + "...");
}

}  // namespace

std::string TextLeftOutOfSum(const PivotTableState& t, bool suggest_general) {
  if (t.data.source < 0 || t.data.function != DataFunction::kSum || !t.source_sheet) return "";
  const Worksheet& sheet = *t.source_sheet;
  const int col = t.source.first_col + t.data.source;
  const int last = std::min(t.source.last_row, sheet.max_row());
  int64_t count = 0;
  int first_row = 0;
  for (int row = t.source.first_row + 1; row <= last; ++row) {
    if (sheet.Get(row, col).kind != CellKind::kText) continue;
    if (count++ == 0) first_row = row;
  }
  if (count == 0) return "";
  const std::string& heading = t.cache->fields[static_cast<size_t>(t.data.source)].name;
  std::string note = "the sum \"" + t.data.caption + "\" leaves out " + std::to_string(count) +
                     (count == 1 ? " field" : " fields") + " of the column \"" + heading +
                     "\" that " + (count == 1 ? "is" : "are") + " text, the first on line " +
                     std::to_string(sheet.LineOfRow(first_row)) + ": " +
                     Quoted(sheet.Text(sheet.Get(first_row, col)));
  if (suggest_general) {
    note +=
        "; REPORT_NUMBERS=general reads zero-padded numbers such as 000012 as numbers, as the "
        "application does";
  }
  return note;
}

}  // namespace engine::pivot
