// Each program's calls, held against its steps: the trace of a run on a small export
// must equal the hand-written trace in tests/data/traces, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::ReadFile;
using report_harness::TempDir;

TEST(TraceTest, EachProgramMakesExactlyItsCalls) {
  struct {
    const char* program;
    const char* export_name;
  } cases[] = {{"corvane", "inventory.txt"},
               {"tessival", "inventory.txt"},
               {"velmora", "spend.txt"},
               {"orrindel", "spend.txt"}};
  for (const auto& c : cases) {
    TempDir out;
    std::string export_path = report_harness::TestDataPath(std::string("traces/") + c.export_name);
    // The trace lies in the output folder, so it goes away with the folder after each program.
    std::string trace_path = out.Join("calls.trace");
    auto run = report_harness::RunReport(c.program, {export_path}, out.path(),
                                         {.env = {{"REPORT_TRACE", trace_path}}});
    ASSERT_EQ(run.result.exit_status, 0) << c.program << "\n" << run.result.Describe();
    std::string want =
        ReadFile(report_harness::TestDataPath(std::string("traces/") + c.program + ".trace"));
    // The stored traces hold a mark, 8 characters long, where the export's path belongs, as that
    // path depends on the source tree. Each search restarts at the beginning, so the loop ends
    // only if the path does not itself contain the mark.
    for (size_t at; (at = want.find("@EXPORT@")) != std::string::npos;) {
      want.replace(at, 8, export_path);
    }
    std::vector<std::string> want_lines = report_harness::SplitLines(want),
                             got_lines = report_harness::SplitLines(ReadFile(trace_path));
    // Running to the longer length catches missing and extra calls: with five lines wanted and
    // four written, the fifth compares "(end)" with the wanted call.
    for (size_t i = 0; i < std::max(want_lines.size(), got_lines.size()); ++i) {
      std::string w = i < want_lines.size() ? want_lines[i] : "(end)";
      std::string g = i < got_lines.size() ? got_lines[i] : "(end)";
      // The first difference ends the whole test, so programs later in the table are not run.
      ASSERT_EQ(g, w) << c.program << ": call " << i + 1;
    }
  }
}

}  // namespace
