// launcher::Main run several times in one process, as the pipeline fuzzer runs it: each
// run starts afresh, with its own application, and leaves nothing the next could reach.
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/duplicate_parts_module.h"
#include "tests/support/report_harness.h"

namespace {

using report_harness::ReadFile;
using report_harness::TempDir;

// Sets (or, with nullopt, removes) environment variables until destroyed.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::vector<report_harness::EnvVar> vars) {
    for (const auto& v : vars) {
      const char* old = getenv(v.name.c_str());
      saved_.push_back({v.name, old ? std::optional<std::string>(old) : std::nullopt});
      Apply(v);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(*it);
  }

 private:
  static void Apply(const report_harness::EnvVar& v) {
    if (v.value) {
      setenv(v.name.c_str(), v.value->c_str(), 1);
    } else {
      unsetenv(v.name.c_str());
    }
  }
  std::vector<report_harness::EnvVar> saved_;
};

int RunCorvane(const std::string& path) {
  std::string arg0 = "corvane", arg1 = path;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  return launcher::Main(path.empty() ? 1 : 2, argv, "corvane", "", corvane::BuildReport);
}

// Corvane holds the global object for the run; a second run must connect its own to the
// second application, or its subtotal rows are formatted in the first run's workbook.
// Each workbook must equal the one that the program writes as a process of its own, and
// a failed or refused run in between changes nothing.
TEST(LauncherTest, MainRunsAgainInTheSameProcess) {
  const std::string fixture = report_harness::TestDataPath("parts.txt");
  TempDir alone;
  report_harness::ReportRun reference =
      report_harness::RunReport("corvane", {fixture}, alone.path());
  ASSERT_EQ(reference.result.exit_status, 0) << reference.result.Describe();
  const std::string expected = ReadFile(alone.Join("parts-corvane.xlsx"));

  TempDir out, trace;
  ScopedEnvironment env({{"REPORT_OUTPUT_DIR", out.path()},
                         {"REPORT_OPEN", "0"},
                         {"REPORT_TRACE", std::nullopt},
                         {"REPORT_PIVOT", std::nullopt},
                         {"REPORT_THREADS", std::nullopt},
                         {"REPORT_TIMINGS", std::nullopt}});
  struct {
    const char* name;
    std::vector<report_harness::EnvVar> env;
    std::string path;
    int status;
    const char* written;  // the workbook the run writes, nullptr for none
  } runs[] = {
      {"first run, traced",
       {{"REPORT_TRACE", trace.Join("first.trace")}},
       fixture,
       0,
       "parts-corvane.xlsx"},
      {"second run", {}, fixture, 0, "parts-corvane-2.xlsx"},
      {"a missing export", {}, out.Join("missing.txt"), 1, nullptr},
      {"a refused setting", {{"REPORT_THREADS", "abc"}}, fixture, 2, nullptr},
      {"no export", {}, "", 2, nullptr},
      {"after the failures", {}, fixture, 0, "parts-corvane-3.xlsx"},
  };
  size_t files = 0;
  for (const auto& run : runs) {
    ScopedEnvironment run_env(run.env);
    EXPECT_EQ(RunCorvane(run.path), run.status) << run.name;
    EXPECT_FALSE(launcher::ExcelApp) << run.name << ": ExcelApp outlived the run";
    EXPECT_FALSE(launcher::DataSheet) << run.name << ": DataSheet outlived the run";
    if (run.written) {
      ++files;
      EXPECT_TRUE(ReadFile(out.Join(run.written)) == expected)
          << run.name << ": " << run.written << " differs from the workbook of a run alone";
    }
    EXPECT_EQ(report_harness::ListDir(out.path()).size(), files) << run.name;
  }
  // Only the traced run wrote to the trace, and it traced one whole run.
  std::string first = ReadFile(trace.Join("first.trace"));
  EXPECT_TRUE(first.starts_with("create Excel.Application -> ExcelApp\n")) << first.substr(0, 200);
  EXPECT_EQ(first.find("create Excel.Application", 1), std::string::npos);
}

}  // namespace
