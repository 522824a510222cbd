// Each program end to end: an export in, the workbook out, and the workbook read back
// by LibreOffice. The data sheet, found by its name (the export's stem), must hold the
// export cell for cell; openpyxl must load the file and find the data and pivot sheets.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/report_harness.h"

namespace {

using report_harness::Grid;
using report_harness::ReportRun;
using report_harness::RunOptions;
using report_harness::StemOf;
using report_harness::TempDir;

struct Case {
  const char* program;
  const char* source;  // the export, relative to the top of the source tree
  const char* pivot;   // REPORT_PIVOT, nullptr for unset
};

const Case kCases[] = {
    {"corvane", "tests/data/parts.txt", nullptr},
    {"tessival", "tests/data/parts.txt", nullptr},
    {"velmora", "tests/data/spend_small.txt", nullptr},
    {"orrindel", "tests/data/spend_small.txt", nullptr},
    {"corvane", "tests/data/parts.txt", "cells"},
    {"velmora", "tests/data/spend_small.txt", "cells"},
    {"corvane", "samples/inventory.txt", nullptr},
    {"tessival", "samples/inventory.txt", nullptr},
    {"velmora", "samples/spend.txt", nullptr},
    {"orrindel", "samples/spend.txt", nullptr},
};

// Names the case in test output, in place of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " on " << c.source << (c.pivot ? " with REPORT_PIVOT=" : "")
      << (c.pivot ? c.pivot : "");
}

class EndToEndTest : public testing::TestWithParam<Case> {};

TEST_P(EndToEndTest, DataSheetHoldsTheExportCellForCell) {
  const Case& c = GetParam();
  std::string source = report_harness::SourcePath(c.source);
  std::string stem = StemOf(source);
  TempDir out;
  RunOptions options;
  if (c.pivot) options.env = {{"REPORT_PIVOT", c.pivot}};
  ReportRun run = report_harness::RunReport(c.program, {source}, out.path(), options);

  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
  std::string name = stem + "-" + c.program + ".xlsx";
  ASSERT_EQ(run.files, std::vector<std::string>{name});
  std::string xlsx = report_harness::RealPath(out.path()) + "/" + name;
  ASSERT_FALSE(run.result.OutLines().empty());
  EXPECT_EQ(run.result.OutLines().back(), xlsx);

  std::map<std::string, Grid> sheets = report_harness::LibreOfficeSheets(xlsx);
  std::string names;
  for (const auto& [sheet, grid] : sheets) names += " '" + sheet + "'";
  ASSERT_TRUE(sheets.count(stem)) << "no data sheet '" << stem << "' among" << names;
  Grid expected = report_harness::ReadExport(source);
  EXPECT_EQ(report_harness::CompareGrids(expected, sheets[stem]), "");

  std::vector<std::string> read = report_harness::Readback(xlsx, {"sheets"});
  EXPECT_NE(read[0].find("\"" + stem + "\""), std::string::npos) << read[0];
  EXPECT_NE(read[0].find("\"Sheet1\""), std::string::npos) << read[0];
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.program) + "_" + StemOf(info.param.source);
  if (info.param.pivot) name += std::string("_pivot_") + info.param.pivot;
  return name;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
