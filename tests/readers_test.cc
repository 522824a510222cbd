// Other readers than LibreOffice and openpyxl: Gnumeric (ssconvert) and ExcelJS must
// read every worksheet of each report, the data sheet and the pivot sheet, cell for cell
// as openpyxl reads the stored values. Both once misplaced or refused cells whose
// reference a reader was left to infer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/report_harness.h"

namespace {

using report_harness::Grid;
using report_harness::TempDir;

struct Case {
  const char* program;
  const char* source;  // relative to the top of the source tree
};

// readers.txt: UTF-8 with Greek, Cyrillic and accented names, a gap in a row, a kept
// long digit string and leading zeros, a boolean and an error text, an exponent.
const Case kCases[] = {
    {"corvane", "tests/data/readers.txt"}, {"tessival", "tests/data/readers.txt"},
    {"velmora", "tests/data/readers.txt"}, {"orrindel", "tests/data/readers.txt"},
    {"corvane", "samples/inventory.txt"},  {"tessival", "samples/inventory.txt"},
    {"velmora", "samples/spend.txt"},      {"orrindel", "samples/spend.txt"},
};

// A reader that is not installed skips the test, unless REPORTS_REQUIRE_READERS is set
// (scripts/run-tests.sh sets it after installing them): then it fails.
bool Missing(const char* reader) {
  std::string why = report_harness::ReaderMissing(reader);
  if (why.empty()) return false;
  const char* require = std::getenv("REPORTS_REQUIRE_READERS");
  if (require && *require && std::string(require) != "0") {
    ADD_FAILURE() << why << " (scripts/install-test-deps.sh installs it)";
  } else {
    std::cout << "[  SKIPPED ] " << why << ": run scripts/install-test-deps.sh\n";
  }
  return true;
}

// Runs each case and compares `read`'s sheets with openpyxl's.
template <typename Reader>
void CheckEveryReport(const char* reader_name, Reader read) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " on " + c.source + " read by " + reader_name);
    TempDir out;
    auto run =
        report_harness::RunReport(c.program, {report_harness::SourcePath(c.source)}, out.path());
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    std::string xlsx = run.result.OutLines().back();
    std::map<std::string, Grid> stored = report_harness::OpenpyxlSheets(xlsx);
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored.count("Sheet1"));
    std::map<std::string, Grid> got = read(xlsx);
    for (const auto& [sheet, grid] : stored) {
      ASSERT_TRUE(got.count(sheet)) << "no sheet '" << sheet << "'";
      EXPECT_EQ(report_harness::CompareGrids(grid, got[sheet]), "") << "sheet '" << sheet << "'";
    }
  }
}

TEST(ReadersTest, GnumericReadsEveryCellInItsPlace) {
  if (Missing("gnumeric")) GTEST_SKIP();
  CheckEveryReport("Gnumeric", [](const std::string& xlsx) {
    std::string messages;
    auto sheets = report_harness::GnumericSheets(xlsx, &messages);
    EXPECT_EQ(messages.find("Invalid cell"), std::string::npos) << messages;
    return sheets;
  });
}

TEST(ReadersTest, ExcelJsReadsEveryCellInItsPlace) {
  if (Missing("exceljs")) GTEST_SKIP();
  CheckEveryReport("ExcelJS", report_harness::ExcelJsSheets);
}

}  // namespace
