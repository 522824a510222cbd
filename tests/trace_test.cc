// Each program's calls, held against its steps: the trace of a run on a small export
// must equal the hand-written trace in tests/data/traces, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::ReadFile;
using report_harness::TempDir;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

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
    std::string trace_path = out.Join("calls.trace");
    auto run = report_harness::RunReport(c.program, {export_path}, out.path(),
                                         {.env = {{"REPORT_TRACE", trace_path}}});
    ASSERT_EQ(run.result.exit_status, 0) << c.program << "\n" << run.result.Describe();
    std::string want =
        ReadFile(report_harness::TestDataPath(std::string("traces/") + c.program + ".trace"));
    for (size_t at; (at = want.find("@EXPORT@")) != std::string::npos;) {
      want.replace(at, 8, export_path);
    }
    std::vector<std::string> want_lines = Lines(want), got_lines = Lines(ReadFile(trace_path));
    for (size_t i = 0; i < std::max(want_lines.size(), got_lines.size()); ++i) {
      std::string w = i < want_lines.size() ? want_lines[i] : "(end)";
      std::string g = i < got_lines.size() ? got_lines[i] : "(end)";
      ASSERT_EQ(g, w) << c.program << ": call " << i + 1;
    }
  }
}

}  // namespace
