// Every failure message, pinned: one line that names the program, the export, the step
// that failed and why, and what to do where that helps.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

constexpr char kSpendHeading[] = "Supplier|Buyer|Country|Region|Total Cost\n";

// Two regions of four countries each and the given suppliers, in the chart's layout.
std::string SpendExport(const std::string& first_region, const std::string& second_region,
                        int suppliers) {
  std::string out = kSpendHeading;
  const char* countries[] = {"Brazil", "Canada", "Chile", "Peru", "France", "Italy", "Spain", "UK"};
  for (int s = 0; s < suppliers; ++s) {
    for (int c = 0; c < 8; ++c) {
      out += "S" + std::to_string(s) + "|B|" + countries[c] + "|" +
             (c < 4 ? first_region : second_region) + "|" + std::to_string(10 + c) + "\n";
    }
  }
  return out;
}

TEST(MessagesTest, EachFailureSaysWhatWentWrongAndWhatToDo) {
  struct {
    const char* name;
    const char* program;
    std::string export_bytes;  // empty: no file is written, the path names nothing
    std::string want;          // {path} stands for the export's path
  } cases[] = {
      {"missing file", "corvane", "",
       "corvane: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' cannot "
       "be opened: no such file; check the path; only the first word of the command line counts, "
       "so "
       "the path cannot hold a blank"},
      {"empty heading", "tessival", "Warehouse||Group|Part|Qty\nN|x|g|p|1\n",
       "tessival: {path}: ExcelApp.ActiveSheet.PivotTableWizard (call with named arguments): the "
       "field name in cell B1 is empty: every column of the source needs a heading; give each of "
       "the "
       "columns A to E a heading in the export's first line"},
      {"unclosed quote", "corvane", "a|b|c|d|e\n1|\"2|3\n",
       "corvane: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' line 2, "
       "field 2: a quoted field is not closed: its opening quote has no closing quote before the "
       "end of the file; close the quoted field in the export, or remove its opening quote"},
      {"field too long", "orrindel", "a|b|c|d|e\n1|2|" + std::string(32768, 'x') + "|4|5\n",
       "orrindel: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' line "
       "2, "
       "field 3: a field has 32768 characters, more than the 32767 a cell holds"},
      {"chart name too long", "velmora",
       SpendExport("Americas", "Europe, Middle East and Africa", 3),
       "velmora: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be "
       "named \"Americas Vs. Europe, Middle East and Africa\": it is 43 characters long, and a "
       "sheet "
       "name holds at most 31; the name joins the first two items of the export's fourth column, "
       "\"Americas\" and \"Europe, Middle East and Africa\": rename them in the export so that the "
       "name is valid"},
      {"chart name with a slash", "orrindel", SpendExport("Asia/Pacific", "Europe", 4),
       "orrindel: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be named \"Asia/Pacific Vs. Europe\": a sheet name cannot hold the character /; the name "
       "joins the first two items of the export's fourth column, \"Asia/Pacific\" and \"Europe\": "
       "rename them in the export so that the name is valid"},
      {"chart name with a control character", "velmora", SpendExport("Asia\tPacific", "Europe", 3),
       "velmora: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be named \"Asia\\u0009Pacific Vs. Europe\": a sheet name cannot hold a control character "
       "(U+0009); the name joins the first two items of the export's fourth column, "
       "\"Asia\\u0009Pacific\" and \"Europe\": rename them in the export so that the name is "
       "valid"},
      {"too few rows for the chart", "velmora", SpendExport("Americas", "Europe", 2),
       "velmora: {path}: ReportChart.SeriesCollection (get): the chart has 2 series; there is no "
       "series 3; the chart shows the first 3 items of the export's first column, and the export "
       "has "
       "fewer"},
  };
  for (const auto& c : cases) {
    TempDir in, out;
    std::string path = in.Join("export.txt");
    if (!c.export_bytes.empty()) report_harness::WriteFile(path, c.export_bytes);
    auto run = report_harness::RunReport(c.program, {path}, out.path());
    std::string want = c.want;
    for (size_t at; (at = want.find("{path}")) != std::string::npos;) want.replace(at, 6, path);
    EXPECT_EQ(run.result.exit_status, 1) << c.name;
    EXPECT_EQ(run.result.err, want + "\n") << c.name;
    EXPECT_TRUE(report_harness::ListDir(out.path()).empty()) << c.name;
  }
}

TEST(MessagesTest, OutputFolderAndUsageFailures) {
  TempDir in;
  std::string path = in.Join("export.txt");
  report_harness::WriteFile(path, SpendExport("Americas", "Europe", 3));
  auto missing = report_harness::RunReport(
      "velmora", {path}, in.path(), {.env = {{"REPORT_OUTPUT_DIR", in.Join("no-such-folder")}}});
  EXPECT_EQ(missing.result.err, "velmora: " + path +
                                    ": ExcelApp.Visible (set): cannot use the output folder '" +
                                    in.Join("no-such-folder") +
                                    "': No such file or directory; set REPORT_OUTPUT_DIR to an "
                                    "existing folder\n");
  auto usage = report_harness::RunReport("velmora", {}, in.path());
  EXPECT_EQ(usage.result.exit_status, 2);
  EXPECT_EQ(usage.result.err,
            "velmora: no export file given; Usage: velmora EXPORT-FILE (see 'velmora --help')\n");
}

}  // namespace
