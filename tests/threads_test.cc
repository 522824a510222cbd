// The report programs write the same workbook, byte for byte, whatever the number of
// threads (REPORT_THREADS): each program runs on a generated export of some 30,000 lines,
// enough for many chunks of every part that is written in parallel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::ReadFile;
using report_harness::ReportRun;
using report_harness::RunReport;
using report_harness::TempDir;

TEST(ThreadsTest, SameWorkbookAtOneAndEightThreads) {
  TempDir data;
  struct {
    const char* program;
    const char* shape;
  } cases[] = {{"corvane", "inventory"}, {"velmora", "spend"}};
  for (const auto& c : cases) {
    std::string input = data.Join(std::string(c.shape) + ".txt");
    report_harness::RunResult made =
        report_harness::Run({"/usr/bin/python3", report_harness::SourcePath("bench/gen_export.py"),
                             c.shape, "30000", input});
    ASSERT_EQ(made.exit_status, 0) << made.Describe();
    std::vector<std::string> workbooks;
    for (const char* threads : {"1", "8"}) {
      TempDir out;
      ReportRun run = RunReport(c.program, {input}, out.path(),
                                {.env = {{"REPORT_THREADS", std::string(threads)}}});
      ASSERT_EQ(run.result.exit_status, 0) << c.program << " " << run.result.Describe();
      ASSERT_EQ(run.files.size(), 1u) << c.program;
      workbooks.push_back(ReadFile(out.Join(run.files[0])));
    }
    EXPECT_GT(workbooks[0].size(), 100000u) << c.program;
    EXPECT_TRUE(workbooks[0] == workbooks[1])
        << c.program << ": " << workbooks[0].size() << " and " << workbooks[1].size() << " bytes";
  }
}

}  // namespace
