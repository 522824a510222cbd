/*
 * Turns formula text into a sheet name and a list of cell rectangles, in stages.
 * ParseChartReference strips the "=" and the outer parentheses, SplitUnion cuts the body at
 * commas, and ParseItem parts a piece's sheet name from its cells, which it tries as A1 and then
 * through ParseR1C1Area. The first failure ends the parse with a sentence in *why. The result is
 * built in a local and assigned last, so a failed parse leaves *out as it was.
 */
#include "engine/chart/chart_reference.h"

#include <vector>

#include "base/text.h"
#include "model/reference.h"

namespace engine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// One end of an R1C1 area: R<n>C<n>, R<n> or C<n>; 0 where R or C is absent.
struct R1C1End {
  // Zero is free to mean "absent" because ReadR1C1Number refuses a written 0, as in R0C1.
  long row = 0, col = 0;
};

// Reads R<n> or C<n> at *pos when the letter is `letter`. Returns false with *why for a
// relative form (R[1], a bare R) and for a number past the sheet's limit.
bool ReadR1C1Number(std::string_view s, size_t* pos, char letter, long limit, long* number,
                    bool* relative, std::string* why) {
  // A missing letter counts as success: nothing is consumed and *number keeps its 0. That is how
  // "C5" passes the R step untouched and is then read by the C step. Either case of the letter is
  // accepted.
  if (*pos >= s.size() || (s[*pos] != letter && s[*pos] != letter + ('a' - 'A'))) return true;
  ++*pos;
  // *why stays empty here; ParseR1C1Area words the message from the relative flag.
  if (*pos == s.size() || !IsDigit(s[*pos])) {
    *relative = true;
    return false;
  }
  size_t start = *pos;
  long n = 0;
  bool past = false;
  while (*pos < s.size() && IsDigit(s[*pos])) {
    // The value stops growing once it exceeds the limit, so a long run of digits cannot overflow,
    // while *pos still moves on so that the message can quote the whole number. With a limit of
    // 100, "12345" stops at 123.
    if (!past) {
      n = n * 10 + (s[*pos] - '0');
      past = n > limit;
    }
    ++*pos;
  }
  const char* what = letter == 'R' ? "row" : "column";
  if (n == 0) {
    *why = std::string("there is no ") + what + " 0: " + what + "s are numbered from 1";
    return false;
  }
  if (past) {
    *why = std::string(what) + " " + std::string(s.substr(start, *pos - start)) +
           " lies past the last " + what + ", " + std::to_string(limit);
    return false;
  }
  *number = n;
  return true;
}

bool ReadR1C1End(std::string_view s, size_t* pos, R1C1End* end, bool* relative, std::string* why) {
  if (!ReadR1C1Number(s, pos, 'R', kMaxRows, &end->row, relative, why)) return false;
  if (!ReadR1C1Number(s, pos, 'C', kMaxColumns, &end->col, relative, why)) return false;
  // With neither letter present this fails without a reason, and ParseItem then falls back on its
  // general message.
  return end->row != 0 || end->col != 0;
}

// A sheet name may stand bare in a reference when it holds only these characters.
bool IsBareNameChar(char c) {
  // Where char is signed, bytes of UTF-8 multi-byte characters are negative; the cast lets the
  // 0x80 test accept them in bare names.
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '.';
}

// Splits at commas outside quoted sheet names; false when a quote is left open.
bool SplitUnion(std::string_view body, std::vector<std::string_view>* items) {
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\'') quoted = !quoted;  // a doubled '' toggles twice
    if (body[i] == ',' && !quoted) {
      items->push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  // Pushed even when empty, so a trailing comma or an empty "()" yields an empty item, which
  // ParseItem reports.
  items->push_back(body.substr(start));
  return !quoted;
}

// One sheet-qualified area: Sheet1!R4C1, 'A b'!$A$1.
bool ParseItem(std::string_view item, std::string* sheet, Area* area, std::string* why) {
  if (item.empty()) {
    *why = "an area is missing between commas";
    return false;
  }
  size_t pos = 0;
  sheet->clear();
  if (item[0] == '\'') {
    pos = 1;
    while (true) {
      if (pos >= item.size()) {
        *why = "the quoted sheet name in " + Quoted(item) + " is not closed";
        return false;
      }
      // A doubled apostrophe adds one to the name, a single one ends it: 'A b''s'!A1 gives A b's
      // and leaves pos on the "!".
      if (item[pos] == '\'') {
        if (pos + 1 < item.size() && item[pos + 1] == '\'') {
          *sheet += '\'';
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      *sheet += item[pos++];
    }
    if (pos >= item.size() || item[pos] != '!') {
      *why = "the quoted sheet name in " + Quoted(item) + " must be followed by \"!\"";
      return false;
    }
  } else {
    pos = item.find('!');
    if (pos == std::string_view::npos) {
      *why = "the reference " + Quoted(item) + " names no sheet (write it as Sheet1!" +
             std::string(item) + ")";
      return false;
    }
    *sheet = std::string(item.substr(0, pos));
    // Parentheses are tested first, since the advice to quote the name would mislead for a stray
    // one.
    for (char c : *sheet) {
      if (c == '(' || c == ')') {
        *why = "unexpected parenthesis in " + Quoted(item);
        return false;
      }
      if (!IsBareNameChar(c)) {
        *why = "the sheet name " + Quoted(*sheet) + " must be quoted: '" + *sheet + "'!";
        return false;
      }
    }
  }
  if (sheet->empty()) {
    *why = "the sheet name in " + Quoted(item) + " is empty";
    return false;
  }
  // Both branches above leave pos on the "!", so the cells start one further on.
  std::string_view cells = item.substr(pos + 1);
  if (cells.empty()) {
    *why = "no cells follow " + Quoted(item);
    return false;
  }
  if (ParseA1Area(cells, area)) return true;
  // Stays empty when the text merely has the wrong shape; a specific cause, such as a row past the
  // limit, is quoted after the cells.
  std::string r1c1_why;
  if (ParseR1C1Area(cells, area, &r1c1_why)) return true;
  *why = r1c1_why.empty() ? Quoted(cells) + " is neither an A1 nor an R1C1 cell reference"
                          : Quoted(cells) + ": " + r1c1_why;
  return false;
}

}  // namespace

// Reads one or two ends and puts the corners in order, so R5C4:R3C2 gives rows 3 to 5 and columns
// 2 to 4. *area is written only on success, and a failure may leave *why empty, so a caller needs
// a message of its own.
bool ParseR1C1Area(std::string_view s, Area* area, std::string* why) {
  why->clear();
  size_t pos = 0;
  R1C1End a, b;
  bool relative = false;
  auto fail = [&]() {
    if (relative) {
      *why =
          "relative R1C1 references such as R[1]C or RC are not supported; write absolute "
          "ones such as R4C1";
    }
    return false;
  };
  if (!ReadR1C1End(s, &pos, &a, &relative, why)) return fail();
  bool range = pos < s.size() && s[pos] == ':';
  if (range) {
    ++pos;
    if (!ReadR1C1End(s, &pos, &b, &relative, why)) return fail();
  } else {
    // A lone end is treated as a range onto itself: R4 becomes R4:R4, the whole of row 4.
    b = a;
  }
  if (pos != s.size()) {
    // Relative offsets show as brackets anywhere after the letters.
    if (s.find('[') != std::string_view::npos) relative = true;
    return fail();
  }
  // Which numbers are nonzero decides the kind, and both ends must agree: R2:R4 spans whole rows,
  // while R2:C3 and R2:R4C1 are refused.
  bool a_cell = a.row && a.col, b_cell = b.row && b.col;
  if (a_cell && b_cell) {
    *area =
        Area{static_cast<int>(std::min(a.row, b.row)), static_cast<int>(std::min(a.col, b.col)),
             static_cast<int>(std::max(a.row, b.row)), static_cast<int>(std::max(a.col, b.col))};
  } else if (!a.col && !b.col && a.row && b.row) {
    *area = Area{static_cast<int>(std::min(a.row, b.row)), 1,
                 static_cast<int>(std::max(a.row, b.row)), kMaxColumns};
  } else if (!a.row && !b.row && a.col && b.col) {
    *area = Area{1, static_cast<int>(std::min(a.col, b.col)), kMaxRows,
                 static_cast<int>(std::max(a.col, b.col))};
  } else {
    *why = "the two ends of " + Quoted(s) + " are of different kinds (a cell, a row, a column)";
    return false;
  }
  return true;
}

bool ParseChartReference(std::string_view formula, SheetReference* out, std::string* why) {
  if (formula.empty()) {
    *why = "the reference formula is empty";
    return false;
  }
  if (formula[0] != '=') {
    *why = "a reference formula begins with \"=\", as in =Sheet1!R4C1";
    return false;
  }
  std::string_view body = formula.substr(1);
  if (body.empty()) {
    *why = "nothing follows \"=\"";
    return false;
  }
  // Parentheses around a single area are accepted too.
  bool in_parens = body.front() == '(';
  if (in_parens) {
    if (body.size() < 2 || body.back() != ')') {
      *why = "the union " + Quoted(body) + " has no closing parenthesis";
      return false;
    }
    body = body.substr(1, body.size() - 2);
  }
  std::vector<std::string_view> items;
  if (!SplitUnion(body, &items)) {
    *why = "a quoted sheet name in " + Quoted(formula) + " is not closed";
    return false;
  }
  // Counted after the split, so a comma inside a quoted name, as in ='A,b'!A1, needs no
  // parentheses.
  if (items.size() > 1 && !in_parens) {
    *why = "a union of areas is written in parentheses: =(" + std::string(body) + ")";
    return false;
  }
  SheetReference ref;
  for (std::string_view item : items) {
    std::string sheet;
    Area area;
    if (!ParseItem(item, &sheet, &area, why)) return false;
    if (ref.areas.empty()) {
      // The first area's spelling of the sheet is the one kept; later areas may differ from it in
      // case.
      ref.sheet = sheet;
    } else if (!base::EqualsIgnoreCase(sheet, ref.sheet)) {
      *why = "the areas of a union lie on one sheet, but " + Quoted(sheet) + " is not " +
             Quoted(ref.sheet);
      return false;
    }
    ref.areas.push_back(area);
  }
  *out = std::move(ref);
  return true;
}

}  // namespace engine
