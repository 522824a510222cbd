#include "engine/import/text_import.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/file_name.h"
#include "model/area.h"

namespace engine {
namespace {

using namespace std::string_literals;

// One expected cell: where, what kind, its value and the number format it shows with.
struct Expected {
  const char* ref;  // "A1"
  CellKind kind;
  std::string text;   // kText
  double number = 0;  // kNumber; kBool 1/0; kError the code
  std::string format = "General";
};
// Leaves number and format at their defaults, so a text cell passes only if it shows with
// "General".
Expected T(const char* ref, std::string text) { return {ref, CellKind::kText, std::move(text)}; }
Expected N(const char* ref, double v, std::string format = "General") {
  return {ref, CellKind::kNumber, "", v, std::move(format)};
}
Expected B(const char* ref, bool v) { return {ref, CellKind::kBool, "", v ? 1.0 : 0.0}; }
// The code is widened to double because Expected has one numeric field for numbers, logicals and
// errors. A 32-bit integer converts to double exactly, so the later equality test loses nothing.
Expected E(const char* ref, int32_t code) {
  return {ref, CellKind::kError, "", static_cast<double>(code)};
}

// Builds the key that ExpectCells looks up in the expected list: row 1, column 3 gives "C1".
std::string Ref(int row, int col) { return ColumnName(col) + std::to_string(row); }

// Keeps a book, its one sheet and the outcome of an import together. The sheet pointer refers into
// this object's own book, so a memberwise copy would still point at the sheet of the original.
struct Imported {
  Workbook book{"export.txt"};
  // Initialised from book, so book must stay declared before it: members are initialised in
  // declaration order.
  Worksheet* sheet = &book.InsertWorksheet(0, "export");
  ImportError error;
  bool ok = false;
};

// Imports with the default options. The result lives on the heap so that it keeps one address and
// the sheet pointer stays right when the result is handed to the caller.
std::unique_ptr<Imported> Import(std::string_view bytes) {
  auto r = std::make_unique<Imported>();
  r->ok = ImportText(bytes, TextImportOptions{}, r->book, *r->sheet, &r->error);
  return r;
}

// Every non-empty cell of the sheet must be listed, and match.
void ExpectCells(const Imported& r, const std::vector<Expected>& expected, const std::string& tag) {
  const Worksheet& sheet = *r.sheet;
  // Counts the non-empty cells. The loop alone cannot notice an expected cell that is missing from
  // the sheet; the comparison with the list's size at the end does.
  size_t found = 0;
  for (int col = 1; col <= sheet.max_col(); ++col) {
    // Goes to the column's own size, not to the sheet's last row, as columns are asked for their
    // length one by one.
    for (int row = 1; row <= sheet.column(col)->size(); ++row) {
      Cell cell = sheet.Get(row, col);
      // Empty fields are left out of the expected lists: for "a||b|" only A1 and C1 are listed.
      if (cell.kind == CellKind::kEmpty) continue;
      ++found;
      std::string ref = Ref(row, col);
      auto it = std::find_if(expected.begin(), expected.end(),
                             [&](const Expected& e) { return ref == e.ref; });
      if (it == expected.end()) {
        // There is nothing to compare the cell with, so the loop moves on and one run reports
        // every stray cell.
        ADD_FAILURE() << tag << ": unexpected cell " << ref;
        continue;
      }
      EXPECT_EQ(static_cast<int>(cell.kind), static_cast<int>(it->kind)) << tag << " " << ref;
      // Branches on the kind found, not the kind expected. After a kind mismatch the value is
      // still compared, so one wrong cell can report two failures.
      switch (cell.kind) {
        case CellKind::kText:
          EXPECT_EQ(sheet.Text(cell), it->text) << tag << " " << ref;
          break;
        case CellKind::kNumber:
          // Exact comparison, with no tolerance: an expected literal must round to the very same
          // double. For 1.2345678901234567E3 that is 1234.56789012346, the value after rounding to
          // 15 digits.
          EXPECT_EQ(cell.number, it->number) << tag << " " << ref;
          break;
        case CellKind::kBool:
          EXPECT_EQ(cell.boolean, it->number != 0) << tag << " " << ref;
          break;
        case CellKind::kError:
          EXPECT_EQ(cell.error, it->number) << tag << " " << ref;
          break;
        case CellKind::kEmpty:
          break;
      }
      const StyleTable& styles = r.book.styles();
      // A cell holds only a style index. It leads through the book's style table to a format and
      // from there to the code, so the test compares what is shown and not how the table is
      // numbered.
      EXPECT_EQ(styles.NumberFormatCode(styles.format(cell.style).num_fmt), it->format)
          << tag << " " << ref;
    }
  }
  // A cell missing from the sheet makes found too small. A reference listed twice would also fail
  // here, since the sheet can supply it only once.
  EXPECT_EQ(found, expected.size()) << tag << ": cells found";
}

// Takes each rule of splitting and conversion in a short input. In "ab"c"d"|e the first quote
// opens the field and the one after ab closes it; what follows is ordinary text, quotes included,
// so A1 is abc"d" and B1 is e. Qualifying does not force text: "12" in quotes still becomes the
// number 12.
TEST(TextImport, SplitsQuotesDecodesAndConverts) {
  // The date cases pin the serial count around the leap day that the 1900 date system inserts:
  // 2/28/1900 is 59, 2/29/1900 is 60 and 3/1/1900 is 61. Some literals are split in two because a
  // hex escape takes in every hex digit after it: \xBF directly followed by 12 would be read as
  // one longer escape.
  const struct {
    // A std::string rather than a char pointer, so that the case with an embedded NUL keeps the
    // bytes after it; its literal needs the s suffix for the same reason.
    std::string in;
    std::vector<Expected> cells;
  } cases[] = {
      // Quoting: only a quote that opens a field qualifies it.
      {"abc", {T("A1", "abc")}},
      {"\"abc\"", {T("A1", "abc")}},
      {"\"a|b\"|c", {T("A1", "a|b"), T("B1", "c")}},
      {"\"a\"\"b\"", {T("A1", "a\"b")}},
      {"\"\"|x", {T("B1", "x")}},
      {"\"\"\"\"", {T("A1", "\"")}},
      {"ab\"c|d\"", {T("A1", "ab\"c"), T("B1", "d\"")}},
      {"\"ab\"cd|e", {T("A1", "abcd"), T("B1", "e")}},
      {"\"ab\"c\"d\"|e", {T("A1", "abc\"d\""), T("B1", "e")}},
      {" \"ab\"", {T("A1", " \"ab\"")}},
      {"\"a\r\nb\"|c\nd", {T("A1", "a\r\nb"), T("B1", "c"), T("A2", "d")}},
      {"\"a\rb\nc\"\r\nd", {T("A1", "a\rb\nc"), T("A2", "d")}},
      {"\"12\"|\"TRUE\"", {N("A1", 12), B("B1", true)}},
      // Empty fields keep the columns of the fields after them; nothing is a separator
      // but "|".
      {"a||b|", {T("A1", "a"), T("C1", "b")}},
      {"|||", {}},
      {"a,b;c\td e|f", {T("A1", "a,b;c\td e"), T("B1", "f")}},
      {"   |x", {T("A1", "   "), T("B1", "x")}},
      {" abc ", {T("A1", " abc ")}},
      // Line ends.
      {"a\r\nb\nc\rd", {T("A1", "a"), T("A2", "b"), T("A3", "c"), T("A4", "d")}},
      {"a\n\nb\n", {T("A1", "a"), T("A3", "b")}},
      {"\r\n\r\nx\r\n", {T("A3", "x")}},
      {"a\r\r\nb", {T("A1", "a"), T("A3", "b")}},
      {"a|\nb|", {T("A1", "a"), T("A2", "b")}},
      {"", {}},
      // Windows-1252, including the five unassigned bytes.
      {"\x80\x8A\x93x\x94\x9F|\xE9t\xE9",
       {T("A1", "\u20AC\u0160\u201Cx\u201D\u0178"), T("B1", "\u00E9t\u00E9")}},
      {"\x81\x8D\x8F\x90\x9D", {T("A1", "\u0081\u008D\u008F\u0090\u009D")}},
      {"caf\xC3\xA9|\xE9", {T("A1", "caf\u00C3\u00A9"), T("B1", "\u00E9")}},
      {"a|\xEF\xBB\xBF\n\x80", {T("A1", "a"), T("B1", "\u00EF\u00BB\u00BF"), T("A2", "\u20AC")}},
      {"\"\x80|\x80\"", {T("A1", "\u20AC|\u20AC")}},
      // No mark, valid UTF-8 throughout with a sequence of several bytes: UTF-8.
      {"caf\xC3\xA9", {T("A1", "caf\u00E9")}},
      {"a|\xEF\xBB\xBF", {T("A1", "a"), T("B1", "\uFEFF")}},
      {"\"\xE2\x82\xAC|\xF0\x9F\x98\x80\"\n\xC3\x28x",
       {T("A1", "\u00E2\u201A\u00AC|\u00F0\u0178\u02DC\u20AC"), T("A2", "\u00C3(x")}},
      // A byte-order mark: UTF-8, the mark dropped; bad sequences byte by byte.
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9|\xF0\x9F\x98\x80",
       {T("A1", "caf\u00E9"), T("B1", "\U0001F600")}},
      {"\xEF\xBB\xBF\xE9t\xC3|\xE2\x82x|\xC0\xAF",
       {T("A1", "\u00E9t\u00C3"), T("B1", "\u00E2\u201Ax"), T("C1", "\u00C0\u00AF")}},
      {"\xEF\xBB\xBF"
       "12|x",
       {N("A1", 12), T("B1", "x")}},
      // Control characters and NUL stay in the text; 0x1A does not end the file.
      {"a\0b\x01|\x1A|c"s, {T("A1", "a\0b\x01"s), T("B1", "\x1A"), T("C1", "c")}},
      // Numbers.
      {"123|+123| 123 |-123|1.5|.5|-.5|5.",
       {N("A1", 123), N("B1", 123), N("C1", 123), N("D1", -123), N("E1", 1.5), N("F1", 0.5),
        N("G1", -0.5), N("H1", 5)}},
      {"0|0.5|-0.5|-0|0.000", {N("A1", 0), N("B1", 0.5), N("C1", -0.5), N("D1", 0), N("E1", 0)}},
      {"1,234|1,234.5|-1,234,567|(1,000)",
       {N("A1", 1234, "#,##0"), N("B1", 1234.5, "#,##0.00"), N("C1", -1234567, "#,##0"),
        N("D1", -1000, "#,##0")}},
      {"12,34|1,2345|,123|1,,234|1,234,5",
       {T("A1", "12,34"), T("B1", "1,2345"), T("C1", ",123"), T("D1", "1,,234"),
        T("E1", "1,234,5")}},
      {"1E5|1e-3|-1.5E+3|1E|E5|1,000E2",
       {N("A1", 1e5, "0.00E+00"), N("B1", 0.001, "0.00E+00"), N("C1", -1500, "0.00E+00"),
        T("D1", "1E"), T("E1", "E5"), T("F1", "1,000E2")}},
      {"50%|12.5%|-3%|%",
       {N("A1", 0.5, "0%"), N("B1", 0.125, "0.00%"), N("C1", -0.03, "0%"), T("D1", "%")}},
      {"$1,234.50|$5|-$5|$-5|$|$5%",
       {N("A1", 1234.5, "$#,##0.00"), N("B1", 5, "$#,##0"), N("C1", -5, "$#,##0"),
        N("D1", -5, "$#,##0"), T("E1", "$"), T("F1", "$5%")}},
      {"(123)|(1.5)|($2.50)|(-1)|()|(12",
       {N("A1", -123), N("B1", -1.5), N("C1", -2.5, "$#,##0.00"), T("D1", "(-1)"), T("E1", "()"),
        T("F1", "(12")}},
      {"123456789012345|1234567890123450000|1e400",
       {N("A1", 123456789012345.0), N("B1", 1234567890123450000.0), T("C1", "1e400")}},
      // With a point or an exponent, rounded to 15 significant digits.
      {"0.1234567890123456|1.2345678901234567E3",
       {N("A1", 0.123456789012346), N("B1", 1234.56789012346, "0.00E+00")}},
      // Whole dates, as serial days of the 1900 date system.
      {"1/2/2005|2005-01-02|01/02/2005| 12/31/2005 ",
       {N("A1", 38354, "m/d/yyyy"), N("B1", 38354, "m/d/yyyy"), N("C1", 38354, "m/d/yyyy"),
        N("D1", 38717, "m/d/yyyy")}},
      {"1/1/1900|2/28/1900|2/29/1900|3/1/1900|12/31/9999",
       {N("A1", 1, "m/d/yyyy"), N("B1", 59, "m/d/yyyy"), N("C1", 60, "m/d/yyyy"),
        N("D1", 61, "m/d/yyyy"), N("E1", 2958465, "m/d/yyyy")}},
      {"2/29/2004|2/29/2005|13/1/2005|1/32/2005|12/31/1899|1/2/05|2005-1-2x",
       {N("A1", 38046, "m/d/yyyy"), T("B1", "2/29/2005"), T("C1", "13/1/2005"),
        T("D1", "1/32/2005"), T("E1", "12/31/1899"), T("F1", "1/2/05"), T("G1", "2005-1-2x")}},
      // Logical and error values.
      {"TRUE|false|True| FALSE |TRUEX",
       {B("A1", true), B("B1", false), B("C1", true), B("D1", false), T("E1", "TRUEX")}},
      {"#N/A|#DIV/0!|#VALUE!|#REF!|#NAME?|#NUM!|#NULL!|#n/a|#N/A!",
       {E("A1", kErrNA), E("B1", kErrDiv0), E("C1", kErrValue), E("D1", kErrRef), E("E1", kErrName),
        E("F1", kErrNum), E("G1", kErrNull), E("H1", kErrNA), T("I1", "#N/A!")}},
      // Kept as text: a trailing minus, lone signs, leading zeros, whole numbers of more
      // than 15 significant digits, date and time look-alikes, anything like a formula.
      {"123-|-|--|+|.|+-1",
       {T("A1", "123-"), T("B1", "-"), T("C1", "--"), T("D1", "+"), T("E1", "."), T("F1", "+-1")}},
      {"00123|0123.5|0,123|-007|$01|\"00123\"|123",
       {T("A1", "00123"), T("B1", "0123.5"), T("C1", "0,123"), T("D1", "-007"), T("E1", "$01"),
        T("F1", "00123"), N("G1", 123)}},
      {"1234567890123456|$1234567890123456|1,234,567,890,123,456",
       {T("A1", "1234567890123456"), T("B1", "$1234567890123456"),
        T("C1", "1,234,567,890,123,456")}},
      {"SEPT2|1-2|1/2|Jan-05|12:30|1:02:03 PM|2005/01/02",
       {T("A1", "SEPT2"), T("B1", "1-2"), T("C1", "1/2"), T("D1", "Jan-05"), T("E1", "12:30"),
        T("F1", "1:02:03 PM"), T("G1", "2005/01/02")}},
      {"=1+1|@x|+A|-B|\"=SUM(A1)\"",
       {T("A1", "=1+1"), T("B1", "@x"), T("C1", "+A"), T("D1", "-B"), T("E1", "=SUM(A1)")}},
  };
  for (const auto& c : cases) {
    auto r = Import(c.in);
    std::string tag = "input \"" + c.in + "\"";
    // Stops the whole test at the first refused input, because the contents of a sheet are not
    // defined after a failed import.
    ASSERT_TRUE(r->ok) << tag << ": " << r->error.message;
    ExpectCells(*r, c.cells, tag);
  }
}

// The eight fields hold three different texts. Quoted and unquoted spellings must share one entry,
// and ids follow first appearance: "x" is 0, "y" is 1 and "é" is 2.
TEST(TextImport, TextsAreInternedOnce) {
  auto r = Import("x|\"x\"|y\nx|y|\xE9\n\xE9|\"\xE9\"\n");
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->sheet->strings().size(), 3u);  // "x", "y", "é"
  // Read as Windows-1252 (0xE9 is no UTF-8), and found again by the decoded text.
  EXPECT_EQ(r->sheet->strings().Intern("\u00E9"), 2u);
  EXPECT_EQ(r->sheet->strings().Intern("x"), 0u);
}

// Returns s written n times, and an empty string for n = 0. Reserving the full length first avoids
// repeated reallocation for the inputs of several megabytes.
std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

TEST(TextImport, RefusesWhatASheetCannotHold) {
  // kMaxColumns - 1 separators and a final x make exactly kMaxColumns fields. One more separator,
  // even with nothing after it, starts a field too many.
  const std::string max_fields = Repeat("x|", kMaxColumns - 1) + "x";
  const struct {
    const char* name;
    std::string in;
    int line, column;  // 0: imports
  } cases[] = {
      {"max lines", Repeat("x\n", kMaxRows), 0, 0},
      {"max lines, no final line end", Repeat("x\r\n", kMaxRows - 1) + "x", 0, 0},
      {"one line too many", Repeat("x\n", kMaxRows) + "y", kMaxRows + 1, 1},
      {"max fields", "a\n" + max_fields + "\n", 0, 0},
      {"one field too many", "a\n" + max_fields + "|x\n", 2, kMaxColumns + 1},
      {"a trailing separator is a field", "a\n" + max_fields + "|\n", 2, kMaxColumns + 1},
      {"max fields of 400 characters", Repeat(std::string(400, 'w') + "|", kMaxColumns - 1), 0, 0},
      {"max characters", "a|" + std::string(kMaxCellText, 'c'), 0, 0},
      {"one character too many", "a\nb|b|" + std::string(kMaxCellText + 1, 'c') + "\n", 2, 3},
      {"max characters of three bytes each", std::string(kMaxCellText, '\x80'), 0, 0},
      {"characters of two bytes, one too many", "x|" + std::string(kMaxCellText + 1, '\xE9'), 1, 2},
      {"quoted, doubled quotes counted once", "\"" + Repeat("\"\"", kMaxCellText) + "\"", 0, 0},
      {"quoted, one character too many", "\"" + std::string(kMaxCellText + 1, 'q') + "\"", 1, 1},
      // The limit counts UTF-16 units: a character beyond U+FFFF counts twice.
      {"16,384 emoji", "x|" + Repeat("\xF0\x9F\x98\x80", kMaxCellText / 2 + 1), 1, 2},
      {"16,383 emoji and a letter", "x|" + Repeat("\xF0\x9F\x98\x80", kMaxCellText / 2) + "a", 0,
       0},
      {"16,384 emoji after a mark", "\xEF\xBB\xBFx|" + Repeat("\xF0\x9F\x98\x80", 16384), 1, 2},
      // UTF-8 without a mark: 32,767 characters of two bytes fit, unless a byte elsewhere
      // makes the file Windows-1252, where they are 65,534.
      {"max characters of UTF-8", "x|" + Repeat("\xC3\xA9", kMaxCellText), 0, 0},
      {"the same, a Windows-1252 byte after it", "x|" + Repeat("\xC3\xA9", kMaxCellText) + "\n\xE9",
       1, 2},
      {"unterminated quote names the line it opens on", "a|b\nc|\"d\ne|f\n", 2, 2},
      {"unterminated quote after a quoted line break", "\"a\nb\"|\"c\n\n", 2, 2},
      {"unterminated quote at the very end", "a|\"", 1, 2},
  };
  for (const auto& c : cases) {
    auto r = Import(c.in);
    if (c.line == 0) {
      EXPECT_TRUE(r->ok) << c.name << ": " << r->error.message;
      continue;
    }
    // The error's fields mean something only after a refusal, hence the assertion before they are
    // read.
    ASSERT_FALSE(r->ok) << c.name;
    EXPECT_EQ(r->error.line, c.line) << c.name;
    EXPECT_EQ(r->error.column, c.column) << c.name;
    EXPECT_FALSE(r->error.message.empty()) << c.name;
  }
}

// Pins the exact wording. When characters and UTF-16 units differ, the message gives both, here
// 16384 and 32768; when they agree, as for 32768 letters q, it gives one number and leaves out the
// remark on emoji.
TEST(TextImport, LimitMessagesCountWhatTheCellCounts) {
  auto emoji = Import("x|" + Repeat("\xF0\x9F\x98\x80", 16384));
  ASSERT_FALSE(emoji->ok);
  EXPECT_EQ(emoji->error.message,
            "a field has 16384 characters that count as 32768 (a character beyond U+FFFF, such "
            "as an emoji, counts twice), more than the 32767 a cell holds");
  auto plain = Import("\"" + std::string(kMaxCellText + 1, 'q') + "\"");
  ASSERT_FALSE(plain->ok);
  EXPECT_EQ(plain->error.message, "a field has 32768 characters, more than the 32767 a cell holds");
}

// Texts already in the pool: the decoding is settled before parsing, so that bytes kept
// as read can never meet a text of the same bytes that means something else.
TEST(TextImport, APoolHoldingTextsSettlesTheDecodingFirst) {
  for (bool windows1252 : {false, true}) {
    // Built directly instead of through Import, because the pool must already hold a text when the
    // import starts.
    Imported r;
    // Stored as UTF-8, this text has the same bytes as the first input field, 63 61 66 C3 A9. Read
    // as Windows-1252, those bytes mean "cafÃ©" instead.
    const uint32_t e_acute = r.sheet->strings().Intern("caf\u00E9");
    // The lone E9 in the second field is not valid UTF-8, so it changes how the first field, which
    // comes before it, must be read.
    const std::string in = windows1252 ? "caf\xC3\xA9|\xE9" : "caf\xC3\xA9|x";
    ASSERT_TRUE(ImportText(in, TextImportOptions{}, r.book, *r.sheet, &r.error));
    Cell a1 = r.sheet->Get(1, 1);
    ASSERT_EQ(a1.kind, CellKind::kText);
    if (windows1252) {
      EXPECT_EQ(r.sheet->Text(a1), "caf\u00C3\u00A9");
      // The ids must differ: a match on raw bytes would have handed the cell the pooled "café".
      EXPECT_NE(a1.text, e_acute);
      EXPECT_EQ(r.sheet->Text(r.sheet->Get(1, 2)), "\u00E9");
    } else {
      // Here the input is UTF-8 and the text really is the same, so the existing entry must be
      // reused.
      EXPECT_EQ(a1.text, e_acute);
    }
  }
}

TEST(TextImport, LimitsAreFilledToTheEdge) {
  // The final line end closes the last permitted row and does not open another.
  auto rows = Import(Repeat("x\n", kMaxRows - 1) + "last\n");
  ASSERT_TRUE(rows->ok) << rows->error.message;
  EXPECT_EQ(rows->sheet->max_row(), kMaxRows);
  EXPECT_EQ(rows->sheet->Text(rows->sheet->Get(kMaxRows, 1)), "last");

  auto cols = Import(Repeat("x|", kMaxColumns - 1) + "last");
  ASSERT_TRUE(cols->ok) << cols->error.message;
  EXPECT_EQ(cols->sheet->max_col(), kMaxColumns);
  EXPECT_EQ(cols->sheet->Text(cols->sheet->Get(1, kMaxColumns)), "last");

  // After the opening quote come 32,766 bytes that each decode to a euro sign, then a doubled
  // quote that counts as one character, then the closing quote. That makes 32,767 characters,
  // exactly the limit.
  auto chars = Import("\"" + std::string(kMaxCellText - 1, '\x80') + "\"\"\"");
  ASSERT_TRUE(chars->ok) << chars->error.message;
  EXPECT_EQ(chars->sheet->Text(chars->sheet->Get(1, 1)), Repeat("\u20AC", kMaxCellText - 1) + "\"");
}

// Owns a freshly made directory and deletes it with everything in it when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    // A writable string is needed, as mkdtemp replaces the six X characters in place to form a
    // unique name.
    std::string t = (std::filesystem::temp_directory_path() / "text_import_XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // Writes the bytes and returns the full path. Using a name again replaces the earlier content,
  // which the loops over cases rely on.
  std::string File(const std::string& name, std::string_view bytes) const {
    std::string p = path_ + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before its path is handed out for reading.
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes each unit as two bytes after the byte-order mark. U+20AC becomes 20 AC in big-endian
// order and AC 20 in little-endian order. Surrogates are not checked, so the tests can pass lone
// ones on purpose.
std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// UTF-16 with a mark in either byte order; UTF-8 without a mark when the whole input is
// valid UTF-8; Windows-1252 for all of it otherwise, however late the byte that says so.
TEST(TextImport, DecodesUtf16AndUtf8WithoutAMark) {
  const std::u16string spend = u"R\u00E9gion|Qty\r\nMontr\u00E9al|1,234\r\n\"a|b\"|x\u20AC\r\n";
  // Shared by the first four cases, which spell the same table in different encodings and so must
  // give the same cells.
  const std::vector<Expected> spend_cells = {T("A1", "R\u00E9gion"),   T("B1", "Qty"),
                                             T("A2", "Montr\u00E9al"), N("B2", 1234, "#,##0"),
                                             T("A3", "a|b"),           T("B3", "x\u20AC")};
  // In the little-endian surrogate case the last unit is a lone high surrogate, and the appended z
  // leaves half a unit after it. Each becomes U+FFFD, which is why A2 holds two of them.
  const struct {
    const char* name;
    std::string in;
    std::vector<Expected> cells;
  } cases[] = {
      {"UTF-16 LE", Utf16(spend, false), spend_cells},
      {"UTF-16 BE", Utf16(spend, true), spend_cells},
      {"Windows-1252",
       "R\xE9gion|Qty\r\nMontr\xE9"
       "al|1,234\r\n\"a|b\"|x\x80\r\n",
       spend_cells},
      {"UTF-8 without a mark",
       "R\xC3\xA9gion|Qty\r\nMontr\xC3\xA9"
       "al|1,234\r\n\"a|b\"|x\xE2\x82\xAC",
       spend_cells},
      // A surrogate pair is one character; a lone surrogate, and an odd last byte, U+FFFD.
      {"UTF-16 surrogates",
       Utf16(u"\xD83D\xDE00|\xD800x|\xDC00|\xDE00\xD83D\n\xD83D", false) + "z",
       {T("A1", "\U0001F600"), T("B1", "\uFFFDx"), T("C1", "\uFFFD"), T("D1", "\uFFFD\uFFFD"),
        T("A2", "\uFFFD\uFFFD")}},
      {"UTF-16 BE surrogates",
       Utf16(u"\xD83D\xDE00|\xDBFF\xDFFF|\xDBFF", true),
       {T("A1", "\U0001F600"), T("B1", "\U0010FFFF"), T("C1", "\uFFFD")}},
      {"UTF-16 mark only", "\xFF\xFE", {}},
      {"UTF-8, one Windows-1252 byte on the last line",
       "Montr\xC3\xA9"
       "al|\"\xC3\xA9\"\nx|1\n\xE9",
       {T("A1", "Montr\u00C3\u00A9al"), T("B1", "\u00C3\u00A9"), T("A2", "x"), N("B2", 1),
        T("A3", "\u00E9")}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.File("encoded.txt", c.in);
    // Each input is imported from memory and from disk, and both ways must meet the same list.
    for (bool from_file : {false, true}) {
      std::string tag = std::string(c.name) + (from_file ? " (file)" : "");
      Imported r;
      r.ok = from_file ? ImportTextFile(path, TextImportOptions{}, r.book, *r.sheet, &r.error)
                       : ImportText(c.in, TextImportOptions{}, r.book, *r.sheet, &r.error);
      ASSERT_TRUE(r.ok) << tag << ": " << r.error.message;
      ExpectCells(r, c.cells, tag);
    }
  }
}

// UTF-16 LE with its mark of valid UTF-8 text.
std::string Utf16FromUtf8(const std::string& utf8) {
  std::u16string units;
  for (size_t i = 0; i < utf8.size();) {
    // Made unsigned first: where char is signed, a byte such as C3 would be negative and pass for
    // ASCII in the next test.
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence. A continuation byte in this place would be
    // taken for a lead byte, so the input must be valid UTF-8.
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shifted mask keeps the lead byte's payload: 1F for two bytes, 0F for three, 07 for four.
    // For C3 A9 that leaves 3, and the loop below makes 3 << 6 | 29 = E9 in hexadecimal, which is
    // é.
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // Beyond U+FFFF a character takes two units. For U+1F600 the rest is F600; its upper part 3D
    // gives D83D and its lower ten bits 200 give DE00.
    if (cp >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(n);
  }
  return Utf16(units, false);
}

// Input arrives in slices (and a file in reads) of a few megabytes. Records of 10 bytes
// behind a first line of 0 to 9 bytes put every byte of a record, the CR of a CR LF and
// the first quote of a doubled one included, at the edge of a slice in one of the runs.
TEST(TextImport, RecordsAcrossReadBoundariesImportWhole) {
  constexpr int kRecords = 450000;  // 4.5 MB, past the first slice
  const std::string record = "x|\"a\"\"b\"\r\n";
  // The sweep over offsets works only if the record's length equals the number of runs.
  ASSERT_EQ(record.size(), 10u);
  const std::string body = Repeat(record, kRecords);
  TempDir dir;
  for (int k = 0; k < 10; ++k) {
    // The first line takes k + 1 bytes with its line end, so the byte at file offset p is byte (p
    // - k - 1) mod 10 of a record. As k runs from 0 to 9, a fixed p meets each of the ten once.
    std::string bytes = std::string(k, 'z') + "\n" + body;
    std::string path = dir.File("boundary.txt", bytes);
    for (bool from_file : {false, true}) {
      std::string tag = "first line of " + std::to_string(k) + (from_file ? " (file)" : "");
      Imported r;
      r.ok = from_file ? ImportTextFile(path, TextImportOptions{}, r.book, *r.sheet, &r.error)
                       : ImportText(bytes, TextImportOptions{}, r.book, *r.sheet, &r.error);
      ASSERT_TRUE(r.ok) << tag << ": " << r.error.message;
      const Worksheet& s = *r.sheet;
      // The first line counts as a row even when k is 0 and it is empty.
      ASSERT_EQ(s.max_row(), kRecords + 1) << tag;
      ASSERT_EQ(s.max_col(), 2) << tag;
      // Only whole texts reach the pool: "x", "a\"b" and the first line's.
      EXPECT_EQ(s.strings().size(), k > 0 ? 3u : 2u) << tag;
      for (int row = 2; row <= kRecords + 1; ++row) {
        Cell a = s.Get(row, 1), b = s.Get(row, 2);
        if (a.kind != CellKind::kText || s.Text(a) != "x" || b.kind != CellKind::kText ||
            s.Text(b) != "a\"b") {
          ADD_FAILURE() << tag << ": row " << row;
          // One wrong row is enough; going on could report hundreds of thousands.
          break;
        }
      }
    }
  }
}

// Both sheets hold the same cells, texts (in the same pool order) and formats.
void ExpectSameSheets(const Worksheet& a, const Worksheet& b, const Workbook& book_a,
                      const Workbook& book_b, const std::string& name) {
  // The assertions in this helper end only the helper, so the calling test goes on to its next
  // case.
  ASSERT_EQ(b.max_row(), a.max_row()) << name;
  ASSERT_EQ(b.max_col(), a.max_col()) << name;
  // Guards against a hollow pass: two sheets that were both nearly empty would also compare equal.
  EXPECT_GT(a.max_row(), 60000) << name;
  ASSERT_EQ(b.strings().size(), a.strings().size()) << name;
  // Comparing id by id checks the order of the pool as well as its contents.
  for (uint32_t id = 0; id < a.strings().size(); ++id) {
    ASSERT_EQ(b.strings().Get(id), a.strings().Get(id)) << name << " text " << id;
  }
  // Must hold before the cells are compared, since equal style indexes mean equal formats only
  // when both tables are the same.
  ASSERT_TRUE(book_b.styles().formats() == book_a.styles().formats()) << name;
  for (int col = 1; col <= a.max_col(); ++col) {
    ASSERT_EQ(b.column(col)->size(), a.column(col)->size()) << name << " column " << col;
    for (int row = 1; row <= a.column(col)->size(); ++row) {
      Cell x = a.Get(row, col), y = b.Get(row, col);
      // Compares the bits of the number, which tells 0 from -0 where == would not.
      if (x.kind != y.kind || x.style != y.style || std::memcmp(&x.number, &y.number, 8) != 0) {
        ADD_FAILURE() << name << ": cell " << Ref(row, col);
        // Leaves only this column, so each differing column reports its first bad cell.
        break;
      }
    }
  }
}

// Confines the calling thread, and the workers it starts, to its first `cpus` CPUs for
// its lifetime; 0 leaves it as it is. Not applied where the system cannot, or has fewer.
class CpuLimit {
 public:
  explicit CpuLimit(int cpus) {
#ifdef __linux__
    // Process id 0 means the calling thread. The old mask is kept for the destructor; if it cannot
    // be read, applied_ stays false and nothing is changed.
    if (cpus <= 0 || sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    if (CPU_COUNT(&saved_) < cpus) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Picks from the CPUs already allowed rather than from number 0 up. With 4 to 7 allowed and a
    // limit of two, the set becomes 4 and 5.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &set);
        ++taken;
      }
    }
    // Records whether the system accepted the mask. The destructor and the caller both go by this
    // flag.
    applied_ = sched_setaffinity(0, sizeof set, &set) == 0;
#else
    (void)cpus;
#endif
  }
  ~CpuLimit() {
#ifdef __linux__
    if (applied_) sched_setaffinity(0, sizeof saved_, &saved_);
#endif
  }
  // Not copyable, because a copy that died first would lift the limit while the original still
  // stood for it.
  CpuLimit(const CpuLimit&) = delete;
  CpuLimit& operator=(const CpuLimit&) = delete;
  bool applied() const { return applied_; }

 private:
#ifdef __linux__
  // Filled only by the constructor's successful query, so it may be read only when applied_ is
  // true.
  cpu_set_t saved_;
#endif
  bool applied_ = false;
};

// A file of some megabytes is parsed in pieces on several threads; it must give the same
// cells, texts (in the same pool order), formats and errors as the same bytes parsed in
// one go, whatever crosses the pieces' boundaries.
TEST(TextImport, FileInPiecesImportsAsInOneGo) {
  auto make = [](const std::string& head, const std::string& eol, int quoted_every,
                 const std::string& last, const std::string& accented = "d\xE9sc ") {
    std::string out = head;
    for (int i = 0; out.size() < (size_t{6} << 20); ++i) {
      out += "W" + std::to_string(i % 23) + "|";
      if (i % quoted_every == 0) {
        out += "\"two" + eol + "lines | " + std::to_string(i % 997) + " \"\"q\"\"\"";
      } else {
        out += accented + std::to_string(i % 4001);
      }
      out += "|" + (i % 13 == 0 ? std::string() : std::to_string(i % 50000)) + "|" +
             std::to_string(i % 7) + "." + std::to_string(i % 100) + "|" +
             (i % 101 == 0   ? "TRUE"
              : i % 103 == 0 ? "#N/A"
              : i % 107 == 0 ? "5%"
                             : "x") +
             eol;
    }
    return out + last;
  };
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"LF, quoted line breaks", make("", "\n", 3, "")},
      {"CRLF, UTF-8 mark, no last line end",
       make("\xEF\xBB\xBFWh|Descr|Qty|Cost|Flag\r\n", "\r\n", 50, "end|\xC3\xA9")},
      {"CR line ends", make("", "\r", 40, "")},
      {"CR line ends, quoted line breaks", make("", "\r", 3, "")},
      {"CR, LF and CR LF line ends mixed",
       [&make] {
         std::string lf = make("", "\n", 40, ""), out;
         int n = 0;
         for (char c : lf) {
           if (c != '\n') {
             out += c;
           } else {
             out += ++n % 3 == 0 ? "\r" : n % 3 == 1 ? "\r\n" : "\n";
           }
         }
         return out;
       }()},
      {"a field past the cell limit near the end",
       make("", "\n", 40, std::string(40000, 'y') + "\n")},
      // Without a mark, the last piece decides for the texts of all the pieces before.
      {"UTF-8 without a mark", make("", "\r\n", 50, "end|\xC3\xA9", "d\xC3\xA9sc ")},
      {"UTF-8, a Windows-1252 byte at the end", make("", "\r\n", 50, "end|\xE9", "d\xC3\xA9sc ")},
      {"a field within the limit as UTF-8 only, in valid UTF-8",
       make("", "\n", 40, Repeat("\xC3\xA9", 30000) + "\n", "d\xC3\xA9sc ")},
      {"the same, a Windows-1252 byte after it",
       make("", "\n", 40, Repeat("\xC3\xA9", 30000) + "\n\x80\n", "d\xC3\xA9sc ")},
      // Most texts new to each piece, met again pieces later; and a number column
      // whose format changes from piece to piece.
      {"texts new in every piece, repeated far apart",
       [] {
         std::string out;
         for (int i = 0; out.size() < (size_t{6} << 20); ++i) {
           out += "k" + std::to_string(i % 3) + "|P" + std::to_string(int64_t{i} * 7919 % 200003) +
                  "|" + (i % 70000 < 35000 ? std::to_string(i) : std::to_string(i) + "%") + "\n";
         }
         return out;
       }()},
      // Lines longer than a piece: the reads past a piece's end go on to their ends.
      {"lines of several hundred kilobytes",
       [] {
         std::string wide;
         for (int f = 0; f < 12; ++f) wide += "|" + std::string(30000, static_cast<char>('a' + f));
         std::string out;
         for (int i = 0; out.size() < (size_t{6} << 20); ++i) {
           out += "w" + std::to_string(i % 11) + "|" + std::to_string(i) +
                  (i % 5000 == 2000 ? wide : "") + "\n";
         }
         return out;
       }()},
      // UTF-16 is decoded first, then parsed in pieces from memory.
      {"UTF-16, quoted line breaks",
       Utf16FromUtf8(make("", "\r\n", 3, "", "d\xC3\xA9sc \xF0\x9F\x98\x80"))},
      {"UTF-16, a field past the cell limit near the end",
       Utf16FromUtf8(make("", "\n", 40, Repeat("\xC3\xA9", 40000) + "\n", "d\xC3\xA9sc "))},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.File("pieces.txt", c.bytes);
    Imported whole;
    whole.ok = ImportText(c.bytes, TextImportOptions{}, whole.book, *whole.sheet, &whole.error);
    // The workers are as many as the CPUs the process may use (8 at most): two, then all.
    for (int cpus : {2, 0}) {
      const std::string name = std::string(c.name) + (cpus ? ", 2 CPUs" : ", all CPUs");
      CpuLimit limit(cpus);
      if (cpus && !limit.applied()) continue;
      Imported pieces;
      pieces.ok =
          ImportTextFile(path, TextImportOptions{}, pieces.book, *pieces.sheet, &pieces.error);
      ASSERT_EQ(pieces.ok, whole.ok) << name << ": " << pieces.error.message;
      EXPECT_EQ(pieces.error.message, whole.error.message) << name;
      EXPECT_EQ(pieces.error.line, whole.error.line) << name;
      EXPECT_EQ(pieces.error.column, whole.error.column) << name;
      if (!whole.ok) continue;
      ExpectSameSheets(*whole.sheet, *pieces.sheet, whole.book, pieces.book, name);
      for (int row = 1; row <= whole.sheet->max_row(); row += row < 5000 ? 1 : 997) {
        ASSERT_EQ(pieces.sheet->LineOfRow(row), whole.sheet->LineOfRow(row))
            << name << " row " << row;
      }
      EXPECT_EQ(pieces.sheet->LineOfRow(whole.sheet->max_row()),
                whole.sheet->LineOfRow(whole.sheet->max_row()))
          << name;
    }
  }
}

// An import gives the pool's lookup table back when it ends. The texts met after it, by a
// report's captions or by a second import in pieces into the same workbook, must find
// the texts held, so that each text is held once and keeps its first id.
TEST(TextImport, TextsMetAfterAnImportAreHeldOnce) {
  constexpr int kLines = 400000, kOverlap = 200000;
  auto make = [](int from) {
    std::string out;
    for (int i = from; i < from + kLines; ++i) {
      out += "k" + std::to_string(i % 3) + "|P" + std::to_string(i) + "\n";
    }
    return out;
  };
  TempDir dir;
  const std::string first = dir.File("first.txt", make(0));
  const std::string second = dir.File("second.txt", make(kLines - kOverlap));
  Workbook book{"export.txt"};
  Worksheet& a = book.InsertWorksheet(0, "first");
  Worksheet& b = book.InsertWorksheet(1, "second");
  ImportError error;
  ASSERT_TRUE(ImportTextFile(first, TextImportOptions{}, book, a, &error)) << error.message;
  StringPool& pool = book.strings();
  EXPECT_TRUE(pool.compact_lookup());
  const size_t held = pool.size();
  ASSERT_EQ(held, size_t{3 + kLines});
  EXPECT_EQ(pool.Intern("k1"), a.Get(2, 1).text);
  EXPECT_EQ(pool.Intern("P" + std::to_string(kLines - 1)), a.Get(kLines, 2).text);
  const uint32_t caption = pool.Intern("k1 Total");
  EXPECT_EQ(caption, held);

  ASSERT_TRUE(ImportTextFile(second, TextImportOptions{}, book, b, &error)) << error.message;
  EXPECT_TRUE(pool.compact_lookup());
  EXPECT_EQ(pool.size(), held + 1 + (kLines - kOverlap));
  std::unordered_set<std::string_view> texts;
  for (uint32_t id = 0; id < pool.size(); ++id) {
    ASSERT_TRUE(texts.insert(pool.Get(id)).second) << "held twice: " << pool.Get(id);
  }
  for (int row = 1; row <= kLines; row += 997) {
    const Cell cell = b.Get(row, 2);
    ASSERT_EQ(b.Text(cell), "P" + std::to_string(kLines - kOverlap + row - 1)) << row;
    if (row <= kOverlap) {
      EXPECT_EQ(cell.text, a.Get(kLines - kOverlap + row, 2).text) << row;
    }
  }
  EXPECT_EQ(b.Get(1, 1).text, a.Get(kLines - kOverlap + 1, 1).text);
  EXPECT_EQ(pool.Intern("k1 Total"), caption);
}

// A field far longer than a cell holds is refused as soon as the part read shows it, with
// the line and field it starts on, not read on to its end: from memory and from a file
// (parsed in pieces up to it), unquoted and quoted, after LF and CR line ends.
TEST(TextImport, AHugeFieldIsRefusedBeforeItIsReadWhole) {
  constexpr int kLinesBefore = 300000;
  constexpr size_t kFieldBytes = size_t{24} << 20;
  TempDir dir;
  for (const char* eol : {"\n", "\r"}) {
    for (bool quoted : {false, true}) {
      const std::string bytes = "a|b|c" + std::string(eol) +
                                Repeat("W|d|1" + std::string(eol), kLinesBefore) + "W|" +
                                (quoted ? "\"" : "") + std::string(kFieldBytes, 'x') +
                                (quoted ? "\"" : "") + "|1" + eol + "W|d|2" + eol;
      std::string path = dir.File("huge.txt", bytes);
      for (bool from_file : {false, true}) {
        std::string name = std::string(eol[0] == '\r' ? "CR" : "LF") +
                           (quoted ? ", quoted" : ", unquoted") +
                           (from_file ? ", file" : ", memory");
        Imported r;
        r.ok = from_file ? ImportTextFile(path, TextImportOptions{}, r.book, *r.sheet, &r.error)
                         : ImportText(bytes, TextImportOptions{}, r.book, *r.sheet, &r.error);
        ASSERT_FALSE(r.ok) << name;
        EXPECT_EQ(r.error.line, kLinesBefore + 2) << name;
        EXPECT_EQ(r.error.column, 2) << name;
        const std::string prefix = "a field has at least ";
        ASSERT_TRUE(r.error.message.starts_with(prefix)) << name << ": " << r.error.message;
        size_t counted = std::stoul(r.error.message.substr(prefix.size()));
        EXPECT_GT(counted, static_cast<size_t>(kMaxCellText)) << name;
        EXPECT_LT(counted, kFieldBytes / 2) << name << ": read on far into the field";
        EXPECT_TRUE(r.error.message.ends_with(" characters, more than the 32767 a cell holds"))
            << name << ": " << r.error.message;
      }
    }
  }
}

// Each row knows the line of the file its record starts on, which messages about a
// field name: the row itself until a quoted field holds a line break or lines are
// skipped, and from then on shifted.
TEST(TextImport, RowsKnowTheLineTheirRecordStartsOn) {
  struct {
    const char* name;
    std::string in;
    int start_row;
    std::vector<int> lines;  // of rows 1, 2, ...
  } cases[] = {
      {"one line a record", "a|b\n1|2\n3|4\n", 1, {1, 2, 3}},
      {"a quoted LF", "a|b\n\"x\ny\"|2\n3|4\n5|6\n", 1, {1, 2, 4, 5}},
      {"a quoted CRLF and two in one field",
       "a\r\n\"x\r\ny\"\r\n\"1\n2\n3\"\r\nz\r\n",
       1,
       {1, 2, 4, 7}},
      {"quoted line breaks in two fields of a record", "\"a\nb\"|\"c\nd\"\ne\n", 1, {1, 4}},
      {"CR line ends", "a\r\"b\rc\"\rd\r", 1, {1, 2, 4}},
      {"lines skipped", "skip\nskip\na\nb\n", 3, {3, 4}},
      {"UTF-16", Utf16FromUtf8("a\r\n\"x\r\ny\"\r\nz\r\n"), 1, {1, 2, 4}},
  };
  for (const auto& c : cases) {
    Imported r;
    TextImportOptions options;
    options.start_row = c.start_row;
    ASSERT_TRUE(ImportText(c.in, options, r.book, *r.sheet, &r.error)) << c.name;
    ASSERT_EQ(r.sheet->max_row(), static_cast<int>(c.lines.size())) << c.name;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(r.sheet->LineOfRow(static_cast<int>(i) + 1), c.lines[i])
          << c.name << " row " << i + 1;
    }
  }
}

// Read as the application's General format does, zero-padded quantities are numbers,
// parsed in pieces on several threads as in one go.
TEST(TextImport, GeneralReadingTakesZeroPaddedNumbersInPieces) {
  std::string bytes = "Part|Qty\n";
  for (int i = 0; bytes.size() < (size_t{6} << 20); ++i) {
    char qty[8];
    std::snprintf(qty, sizeof qty, "%06d", i % 1000);
    bytes += "P" + std::to_string(i) + "|" + qty + "\n";
  }
  TempDir dir;
  const std::string path = dir.File("padded.txt", bytes);
  TextImportOptions options;
  options.numbers = NumberReading::kGeneral;
  Imported general, codes;
  ASSERT_TRUE(ImportTextFile(path, options, general.book, *general.sheet, &general.error));
  ASSERT_TRUE(ImportTextFile(path, TextImportOptions{}, codes.book, *codes.sheet, &codes.error));
  ASSERT_EQ(general.sheet->max_row(), codes.sheet->max_row());
  for (int row = 2; row <= general.sheet->max_row(); ++row) {
    const Cell g = general.sheet->Get(row, 2), k = codes.sheet->Get(row, 2);
    ASSERT_EQ(g.kind, CellKind::kNumber) << row;
    ASSERT_EQ(g.number, (row - 2) % 1000) << row;
    ASSERT_EQ(k.kind, CellKind::kText) << row;  // kept as codes
  }
}

TEST(TextImport, ReadsFilesAndRefusesWhatIsNotOne) {
  TempDir dir;
  std::string good = dir.File("good.txt", "\xEF\xBB\xBFh1|h2\r\nx|1,234\r\n");
  Imported r;
  ASSERT_TRUE(ImportTextFile(good, TextImportOptions{}, r.book, *r.sheet, &r.error))
      << r.error.message;
  ExpectCells(r, {T("A1", "h1"), T("B1", "h2"), T("A2", "x"), N("B2", 1234, "#,##0")}, "file");

  // A line longer than the read buffer: 16,384 fields, a number and 400 characters by turns.
  std::string wide_line;
  // Each pair fills two columns, a number and then 400 letters. The whole line comes to about 3.3
  // MB.
  for (int pair = 1; pair <= kMaxColumns / 2; ++pair) {
    wide_line += std::to_string(pair) + "|" + std::string(400, 'w');
    // No separator after the last pair, as it would start a field beyond the column limit.
    if (pair < kMaxColumns / 2) wide_line += '|';
  }
  std::string wide = dir.File(
      "wide.txt", "h\n" + wide_line.substr(0, wide_line.size() / 2) + "\n" + wide_line + "\r\n");
  Imported w;
  ASSERT_TRUE(ImportTextFile(wide, TextImportOptions{}, w.book, *w.sheet, &w.error))
      << w.error.message;
  EXPECT_EQ(w.sheet->max_row(), 3);
  // The last number stands in the last column but one, and pairs are numbered from 1, so its value
  // is kMaxColumns / 2.
  EXPECT_EQ(w.sheet->Get(3, kMaxColumns - 1).number, kMaxColumns / 2);
  EXPECT_EQ(w.sheet->Text(w.sheet->Get(3, kMaxColumns)), std::string(400, 'w'));

  std::string fifo = dir.path() + "/pipe.txt";
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // does here. An importer that simply opened it would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string locked = dir.File("locked.txt", "x");
  chmod(locked.c_str(), 0);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {dir.path() + "/missing.txt", "no such file"},
      {dir.path(), "is a directory"},
      {fifo, "is not a regular file (a FIFO)"},
      {"/dev/null", "is not a regular file (a character device)"},
      {locked, "permission denied"},
  };
  for (const auto& c : cases) {
    if (c.path == locked && geteuid() == 0) continue;  // root reads it anyway
    Imported f;
    EXPECT_FALSE(ImportTextFile(c.path, TextImportOptions{}, f.book, *f.sheet, &f.error)) << c.path;
    EXPECT_NE(f.error.message.find(c.says), std::string::npos) << f.error.message;
    // The message must name the path as well as the cause.
    EXPECT_NE(f.error.message.find(c.path), std::string::npos) << f.error.message;
  }
}

// Changes one option at a time and leaves the others at their defaults. With start_row = 2 the
// skipped first record holds a quoted line break, so it covers two physical lines; x still lands
// in A1, which shows that the break does not count as a line and that imported rows start at 1.
TEST(TextImport, HonoursStartRowMergeAndQualifierOptions) {
  const struct {
    TextImportOptions options;
    std::string in;
    std::vector<Expected> cells;
  } cases[] = {
      {{.start_row = 2}, "skip|\"a\nb\"\nx|y\n", {T("A1", "x"), T("B1", "y")}},
      {{.merge_separators = true}, "a|||b||\n", {T("A1", "a"), T("B1", "b")}},
      {{.qualifier = '\0'}, "\"a|b\"", {T("A1", "\"a"), T("B1", "b\"")}},
      {{.qualifier = '\''}, "'a|b'|\"c\"", {T("A1", "a|b"), T("B1", "\"c\"")}},
      {{.separator = ';'}, "a;b|c", {T("A1", "a"), T("B1", "b|c")}},
  };
  for (const auto& c : cases) {
    Imported r;
    r.ok = ImportText(c.in, c.options, r.book, *r.sheet, &r.error);
    ASSERT_TRUE(r.ok) << c.in << ": " << r.error.message;
    ExpectCells(r, c.cells, c.in);
  }
}

// The data sheet's name from the export's path, through its stem.
TEST(TextImport, SheetNameForStem) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"/data/exports/inventory.txt", "inventory"},
      {"stock.2005.txt", "stock.2005"},
      {"dir.d/plain", "plain"},
      {"a:b\\c?d*e[f]g.txt", "a_b_c_d_e_f_g"},
      {"'quoted'.txt", "_quoted_"},
      {"it's.txt", "it's"},
      {"abcdefghijklmnopqrstuvwxyz0123456789.txt", "abcdefghijklmnopqrstuvwxyz01234"},
      {"abcdefghijklmnopqrstuvwxyz1234'x.txt", "abcdefghijklmnopqrstuvwxyz1234_"},
      {Repeat("\u00E9", 40) + ".txt", Repeat("\u00E9", 31)},
      // Counted in UTF-16 units: an emoji counts twice, and one that would pass 31 is left
      // out whole.
      {Repeat("\u20AC", 29) + "\U0001F600\U0001F600.txt", Repeat("\u20AC", 29) + "\U0001F600"},
      {Repeat("\u20AC", 30) + "\U0001F600.txt", Repeat("\u20AC", 30)},
      {Repeat("\U0001F600", 20) + ".txt", Repeat("\U0001F600", 15)},
      // Control characters, as the characters a name cannot hold, become "_".
      {"a\x01"
       "b\x1F"
       "c\x7F"
       "d\te\nf.txt",
       "a_b_c_d_e_f"},
      // "History" is the application's own name.
      {"History.txt", "History_"},
      {"/exports/hISTORY", "hISTORY_"},
      {"History2.txt", "History2"},
      {"caf\xE9 \x80.txt", "caf\u00E9 \u20AC"},
      {"", "Sheet"},
      {"/tmp/", "Sheet"},
      // A leading dot starts no extension.
      {".txt", ".txt"},
      {"exports/.name", ".name"},
      {"..txt", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(SheetNameForStem(ExportStem(c.path)), c.name) << c.path;
}

}  // namespace
}  // namespace engine
