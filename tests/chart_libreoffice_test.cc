// The spend charts as LibreOffice draws them: printed to PDF, the chart sheet's page
// shows the ten category labels on one level, in the order of the file's cells. A
// union of several-cell areas in the categories' reference made LibreOffice draw them
// as two levels out of order ("Europe Result" over "France ...", then the Americas).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

// `text` with every run of blanks and line breaks made one blank.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

TEST(ChartLibreOfficeTest, CategoryLabelsComeOutInOrder) {
  // LibreOffice rebuilds the pivot table on open and calls a subtotal "... Result".
  const std::vector<std::string> labels = {
      "Brazil", "Canada",  "Mexico", "United States", "Americas Result",
      "France", "Germany", "Italy",  "Spain",         "Europe Result"};
  for (const char* program : {"velmora", "orrindel"}) {
    TempDir out;
    auto run = report_harness::RunReport(program, {report_harness::SourcePath("samples/spend.txt")},
                                         out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    std::vector<std::string> pages =
        report_harness::LibreOfficePdfPages(run.result.OutLines().back());
    ASSERT_FALSE(pages.empty()) << program;
    // The chart sheet is the first tab, so the first page. The legend's names may stand
    // between the labels in reading order, and nothing else does.
    const std::string page = Collapsed(pages[0]);
    ASSERT_NE(page.find("Americas Vs. Europe : Spend By"), std::string::npos) << page;
    size_t at = page.find(" 0 ");  // the value axis' last tick label, below the others
    ASSERT_NE(at, std::string::npos) << page;
    for (const std::string& label : labels) {
      size_t next = page.find(label, at);
      EXPECT_NE(next, std::string::npos)
          << program << ": \"" << label << "\" not after the labels before it in: " << page;
      if (next == std::string::npos) break;
      at = next + label.size();
    }
  }
}

}  // namespace
