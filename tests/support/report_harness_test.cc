// The harness's own readers: a wrong reader would make every end-to-end test wrong.
#include "tests/support/report_harness.h"

#include "gtest/gtest.h"

namespace {

using report_harness::Grid;

// Each row pairs a CSV text with the exact grid ParseCsv must return. Empty text gives no rows at
// all, while an empty line between two others gives a row holding one empty cell.
TEST(ReportHarnessTest, ParsesCsvAsRfc4180) {
  struct {
    const char* name;
    // The accented literals are split after the hex escape because the "a" of "al" is itself a hex
    // digit and would otherwise be read as part of the escape.
    std::string text;
    Grid grid;
  } cases[] = {
      {"empty text", "", {}},
      {"final line end optional", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"LF line ends", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"empty line", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"quoted comma, quote, line end",
       "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\n",
       {{"x,y", "say \"hi\"", "two\nlines"}}},
      {"quoted empty field without a line end", "a,\"\"", {{"a", ""}}},
      {"UTF-8 passes through",
       "Montr\xC3\xA9"
       "al\n",
       {{"Montr\xC3\xA9"
         "al"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report_harness::ParseCsv(c.text), c.grid) << c.name;
  }
  // The first text never closes its quote and the second has an x after the closing one; both must
  // throw instead of returning a grid.
  for (const char* bad : {"\"open", "\"closed\"x,y\n"}) {
    EXPECT_THROW(report_harness::ParseCsv(bad), std::runtime_error) << bad;
  }
}

// The Windows-1252 row works because its bytes are not valid UTF-8: E9 becomes C3 A9, 80 becomes
// the euro sign E2 82 AC, and 93 the opening quote E2 80 9C.
TEST(ReportHarnessTest, ReadsAnExportAsTheProgramsDocumentIt) {
  struct {
    const char* name;
    std::string bytes;
    Grid grid;
  } cases[] = {
      {"CRLF, LF and CR line ends",
       "a|b\r\nc|d\ne|f\rg|h",
       {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}},
      {"separators not merged", "a||c|\n", {{"a", "", "c", ""}}},
      {"qualified field holds the separator",
       "\"x|y\"|\"say \"\"hi\"\"\"\n",
       {{"x|y", "say \"hi\""}}},
      {"a quote inside a field is text", "1/2\" pipe|b\n", {{"1/2\" pipe", "b"}}},
      {"other separators are text", "a,b;c\td e\n", {{"a,b;c\td e"}}},
      {"Windows-1252",
       "Montr\xE9"
       "al|\x80\x93\n",
       {{"Montr\xC3\xA9"
         "al",
         "\xE2\x82\xAC\xE2\x80\x9C"}}},
      {"UTF-8 after a byte-order mark",
       "\xEF\xBB\xBFMontr\xC3\xA9"
       "al\n",
       {{"Montr\xC3\xA9"
         "al"}}},
  };
  for (const auto& c : cases) {
    // ReadExport takes a path, so each case goes through a real file in its own folder, removed
    // when the iteration ends.
    report_harness::TempDir dir;
    report_harness::WriteFile(dir.Join("export.txt"), c.bytes);
    EXPECT_EQ(report_harness::ReadExport(dir.Join("export.txt")), c.grid) << c.name;
  }
}

// Cells match by value only when both are numbers: "007" equals "7", but "0012a" and "12a" are
// compared as text and differ.
TEST(ReportHarnessTest, ComparesGridsCellForCell) {
  struct {
    const char* name;
    Grid expected, actual;
    bool same;
  } cases[] = {
      {"equal", {{"a", "1"}}, {{"a", "1"}}, true},
      {"numbers by value", {{"12.50", "1200"}}, {{"12.5", "1200.0"}}, true},
      {"missing cells are empty", {{"a", ""}, {""}}, {{"a"}}, true},
      {"text is not a number", {{"0012a"}}, {{"12a"}}, false},
      {"leading zeros are digits, not text", {{"007"}}, {{"7"}}, true},
      {"different text",
       {{"Montr\xC3\xA9"
         "al"}},
       {{"Montreal"}},
       false},
      {"an extra cell", {{"a"}}, {{"a", "b"}}, false},
      {"an extra row", {{"a"}}, {{"a"}, {"b"}}, false},
  };
  for (const auto& c : cases) {
    // Only the emptiness of the result is checked, so the wording of the differences may change
    // freely.
    EXPECT_EQ(report_harness::CompareGrids(c.expected, c.actual).empty(), c.same) << c.name;
  }
}

}  // namespace
