// A chart's sheet reference written as the A1 text the file keeps in <c:f> and the
// series members hand back: "Sheet1!$A$4", "(Sheet1!$B$3:$E$3,Sheet1!$F$2)", with the
// sheet name quoted when it needs it ('APAC Vs. EMEA'!$A$1, inner apostrophes doubled).
//
// Part of the model, so that the chart members and the writer (xlsx/) share one form.
#ifndef MODEL_SHEET_REFERENCE_TEXT_H_
#define MODEL_SHEET_REFERENCE_TEXT_H_

#include <string>
#include <string_view>

#include "model/area.h"
#include "model/chart.h"
#include "model/reference.h"

namespace engine {

namespace sheet_reference_text_internal {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "R", "C", "R12", "C3", "R1C1", "RC": what a formula would read as an R1C1 reference.
inline bool LooksLikeR1C1(std::string_view s) {
  size_t i = 0;
  bool any = false;
  if (i < s.size() && (s[i] == 'R' || s[i] == 'r')) {
    any = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'C' || s[i] == 'c')) {
    any = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  return any && i == s.size();
}

}  // namespace sheet_reference_text_internal

// The sheet name as a reference writes it: bare when it holds only letters, digits,
// underscores, dots and non-ASCII characters, does not begin with a digit or dot and
// cannot be read as a cell reference ("A1", "R1C1"); quoted otherwise.
inline std::string QuoteSheetName(std::string_view name) {
  namespace in = sheet_reference_text_internal;
  bool plain = !name.empty() && !in::IsDigit(name[0]) && name[0] != '.';
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool ok = u >= 0x80 || in::IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '_' || c == '.';
    if (!ok) plain = false;
  }
  Area cell;
  if (plain && (in::LooksLikeR1C1(name) || ParseA1Area(name, &cell))) plain = false;
  if (plain) return std::string(name);
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Absolute A1 text of every area, each with the sheet name; a union in parentheses.
// Empty for an empty reference.
inline std::string SheetReferenceText(const SheetReference& ref) {
  std::string sheet = QuoteSheetName(ref.sheet) + "!";
  std::string text;
  for (const Area& a : ref.areas) {
    if (!text.empty()) text += ',';
    text += sheet + AreaName(a, true);
  }
  return ref.areas.size() > 1 ? "(" + text + ")" : text;
}

}  // namespace engine

#endif  // MODEL_SHEET_REFERENCE_TEXT_H_
