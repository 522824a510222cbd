// Zero-padded quantities: kept as text by default, so the sum leaves them out and the run
// says so in one note; read as the application reads them with REPORT_NUMBERS=general,
// so the report sums them. The sums are read back from the written workbook.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::Grid;
using report_harness::TempDir;

// Column D of the pivot sheet from row 3 on: the quantities, the subtotals and the
// grand total, as openpyxl reads them.
std::vector<std::string> Sums(const std::string& xlsx) {
  std::map<std::string, Grid> sheets = report_harness::OpenpyxlSheets(xlsx);
  std::vector<std::string> sums;
  const Grid& grid = sheets.at("Sheet1");
  for (size_t row = 2; row < grid.size(); ++row) {
    sums.push_back(grid[row].size() > 3 ? grid[row][3] : "");
  }
  return sums;
}

TEST(ZeroPaddedNumbers, TheNoteTellsWhatTheSumLeavesOutAndTheSettingSumsIt) {
  const std::string fixture = report_harness::TestDataPath("zero_padded_quantities.txt");
  const std::string note =
      "the sum \"Duplicate Parts in Inventory\" leaves out 4 fields of the column \"Qty\" that "
      "are text, the first on line 4: \"000012\"";
  const std::string suggestion =
      "; REPORT_NUMBERS=general reads zero-padded numbers such as 000012 as numbers, as the "
      "application does";
  struct {
    const char* name;
    std::vector<report_harness::EnvVar> env;
    std::string err;  // {program} stands for the program's name
    std::vector<std::string> sums;
  } cases[] = {
      // The first record holds a quoted line break: the first text is on line 4, row 3.
      // Rows: B-100, B-200, N-300, North Total, N-300, W-400, South Total, Grand Total;
      // "-" an empty sum: Corvane shows its table's null string "0", Tessival nothing.
      {"as codes",
       {},
       "{program}: note: " + note + suggestion + "\n",
       {"5", "-", "-", "5", "-", "-", "-", "5"}},
      {"codes, said so",
       {{"REPORT_NUMBERS", "codes"}},
       "{program}: note: " + note + suggestion + "\n",
       {"5", "-", "-", "5", "-", "-", "-", "5"}},
      {"general",
       {{"REPORT_NUMBERS", "general"}},
       "",
       {"5", "12", "30", "47", "100", "7", "107", "154"}},
  };
  for (const auto& c : cases) {
    for (const char* program : {"corvane", "tessival"}) {
      SCOPED_TRACE(std::string(program) + ", " + c.name);
      TempDir out;
      auto run = report_harness::RunReport(program, {fixture}, out.path(), {.env = c.env});
      ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
      std::string want = c.err;
      if (size_t at = want.find("{program}"); at != std::string::npos) want.replace(at, 9, program);
      if (std::string(program) == "tessival") {
        // The same note, under Tessival's caption of the sum.
        const std::string corvane = "Duplicate Parts in Inventory";
        if (size_t at = want.find(corvane); at != std::string::npos)
          want.replace(at, corvane.size(), "Duplicate Parts in Demand For Given Year");
      }
      EXPECT_EQ(run.result.err, want);
      std::vector<std::string> sums = c.sums;
      for (std::string& sum : sums) {
        if (sum == "-") sum = std::string(program) == "corvane" ? "0" : "";
      }
      EXPECT_EQ(Sums(run.result.OutLines().back()), sums);
    }
  }
}

// With the setting, a text that is no number is still left out, and the note says so
// without pointing at the setting again; a sum with no text in its column says nothing.
TEST(ZeroPaddedNumbers, TextsThatAreNoNumbersAreNotedUnderTheSettingToo) {
  TempDir in;
  const std::string path = in.Join("spend.txt");
  std::string data = "Supplier|Buyer|Country|Region|Total Cost\n";
  const char* countries[] = {"Brazil", "Canada", "Chile", "Peru", "France", "Italy", "Spain", "UK"};
  for (int s = 0; s < 3; ++s) {
    for (int c = 0; c < 8; ++c) {
      data += "S" + std::to_string(s) + "|B|" + countries[c] + "|" +
              (c < 4 ? "Americas" : "Europe") + "|" +
              (s == 1 && c == 2 ? "n/a" : "00" + std::to_string(10 + c)) + "\n";
    }
  }
  report_harness::WriteFile(path, data);
  TempDir out;
  auto run = report_harness::RunReport("velmora", {path}, out.path(),
                                       {.env = {{"REPORT_NUMBERS", "general"}}});
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  EXPECT_EQ(run.result.err,
            "velmora: note: the sum \"Sum of Total Cost\" leaves out 1 field of the column \"Total "
            "Cost\" that is text, the first on line 12: \"n/a\"\n");

  TempDir plain_out;
  auto plain = report_harness::RunReport(
      "orrindel", {report_harness::TestDataPath("spend_small.txt")}, plain_out.path());
  ASSERT_EQ(plain.result.exit_status, 0) << plain.result.Describe();
  EXPECT_EQ(plain.result.err, "");
}

// The first text is quoted on one line: a line break in it as \u000A, a long one cut
// after 60 bytes, never inside a character; the line is that of its record's start.
TEST(ZeroPaddedNumbers, TheNoteQuotesTheFirstTextOnOneLine) {
  // "n/a\n" and the x's, then two "é" of 2 bytes each: with 54 x's the first "é" ends at
  // byte 60 and is kept; with 55 it would end at byte 61 and is left out whole.
  const struct {
    int xs;
    std::string quoted;
  } cases[] = {
      {54, "n/a\\u000A" + std::string(54, 'x') + "\xC3\xA9..."},
      {55, "n/a\\u000A" + std::string(55, 'x') + "..."},
  };
  for (const auto& c : cases) {
    TempDir in, out;
    const std::string path = in.Join("inventory.txt");
    const std::string text = "\"n/a\n" + std::string(c.xs, 'x') + "\xC3\xA9\xC3\xA9tail\"";
    report_harness::WriteFile(path,
                              "Warehouse|Group|Part|Bin|Qty\nNorth|Bolts|B-1|A1|5\n"
                              "North|Bolts|B-2|A2|" +
                                  text + "\nNorth|Bolts|B-3|A3|n/a\n");
    auto run = report_harness::RunReport("corvane", {path}, out.path(),
                                         {.env = {{"REPORT_NUMBERS", "general"}}});
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    EXPECT_EQ(run.result.err,
              "corvane: note: the sum \"Duplicate Parts in Inventory\" leaves out 2 fields of the "
              "column \"Qty\" that are text, the first on line 3: \"" +
                  c.quoted + "\"\n")
        << c.xs << " x's";
  }
}

}  // namespace
