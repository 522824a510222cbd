#include "launcher/launcher.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "automation/trace.h"
#include "engine/progress.h"
#include "engine/server.h"
#include "launcher/split_command_line.h"

// Sanitized builds (the fuzz targets among them, which call Main in a loop) return from
// Main and tear everything down as usual, so that leaks still show.
#if defined(__SANITIZE_ADDRESS__)
#define REPORTS_TEAR_DOWN_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REPORTS_TEAR_DOWN_AT_EXIT 1
#endif
#endif
#ifndef REPORTS_TEAR_DOWN_AT_EXIT
#define REPORTS_TEAR_DOWN_AT_EXIT 0
#endif

namespace launcher {

automation::Ref ExcelApp;
automation::Ref DataSheet;

using automation::Value;

namespace {

// No export path on the command line: nothing is started.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string g_path;  // the export path, for messages

}  // namespace

void OpenSourceText(const std::string& path) {
  ExcelApp = automation::CreateObject("Excel.Application", "ExcelApp");
  ExcelApp.Set("Visible", Value::Bool(false));
  ExcelApp.Get("Workbooks")
      .CallNamed("OpenText", {
                                 {"filename", Value::StringRef(&path)},
                                 {"Origin", Value::Long(2)},         // Windows text
                                 {"StartRow", Value::Short(1)},      // from the first line
                                 {"DataType", Value::Long(1)},       // delimited
                                 {"TextQualifier", Value::Long(1)},  // double quote
                                 {"ConsecutiveDelimiter", Value::Bool(false)},
                                 {"Tab", Value::Bool(false)},
                                 {"Semicolon", Value::Bool(false)},
                                 {"Comma", Value::Bool(false)},
                                 {"Space", Value::Bool(false)},
                                 {"Other", Value::Bool(true)},
                                 {"OtherChar", Value::String("|")},
                             });
  automation::Ref workbook = ExcelApp.Get("Workbooks", {Value::Short(1)});
  DataSheet = workbook.Get("Sheets", {Value::Short(1)}).As("DataSheet");
  ExcelApp.Get("ActiveWindow").Set("WindowState", Value::Long(-4137));  // maximized
}

void RunReport(void (*build_report)()) {
  Value list = SplitCommandLine(1);
  if (list.AsArray().size() < 2) throw UsageError("no export file given");
  std::string path = list.AsArray()[1].AsString();
  g_path = path;
  OpenSourceText(path);
  build_report();
  ExcelApp.Set("Visible", Value::Bool(true));
}

namespace {

void PrintUsage(FILE* out, const char* program, const char* summary) {
  std::fprintf(out,
               "Usage: %s EXPORT-FILE\n"
               "%s\n"
               "\n"
               "EXPORT-FILE is a pipe-delimited text export with the column headings in its\n"
               "first line. Only the first word of the command line counts: the path can\n"
               "hold no blank or tab. The report is written as <export>-%s.xlsx in the\n"
               "folder REPORT_OUTPUT_DIR names (else the current folder); an existing file\n"
               "is never replaced, a free name (-2, -3 ...) is taken instead.\n"
               "\n"
               "Settings: REPORT_OUTPUT_DIR, REPORT_OPEN=0 (do not open a viewer),\n"
               "REPORT_PIVOT=cells (no pivot parts), REPORT_TRACE=FILE or - (call trace),\n"
               "REPORT_TIMINGS=1 (phase timings), REPORT_THREADS=N (compression threads).\n"
               "Exit status: 0 done, 1 the report failed, 2 usage.\n",
               program, summary, program);
}

}  // namespace

int Main(int argc, char** argv, const char* program, const char* summary, void (*build_report)(),
         ReportHint hint) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout, program, summary);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, REPORTS_VERSION);
    return 0;
  }
  std::string trace_error;
  if (!automation::OpenTraceFromEnvironment(&trace_error)) {
    std::fprintf(stderr, "%s: %s\n", program, trace_error.c_str());
    return 2;
  }
  engine::InstallServer(program);
  engine::StartProgress(program);
  SetCommandLine(argc, argv);
  int status = 0;
  try {
    RunReport(build_report);
    engine::FinishProgress();
  } catch (const UsageError& e) {
    engine::FinishProgress();
    std::fprintf(stderr, "%s: %s; Usage: %s EXPORT-FILE (see '%s --help')\n", program, e.what(),
                 program, program);
    status = 2;
  } catch (const automation::AutomationError& e) {
    engine::FinishProgress();
    std::string advice = hint ? hint(e) : "";
    if (advice.empty()) advice = CommonHint(e);
    std::fprintf(stderr, "%s: %s: %s%s\n", program, g_path.c_str(), e.what(),
                 advice.empty() ? "" : ("; " + advice).c_str());
    status = 1;
  } catch (const std::exception& e) {
    engine::FinishProgress();
    std::fprintf(stderr, "%s: %s: %s\n", program, g_path.c_str(), e.what());
    status = 1;
  }
  automation::CloseTrace();
#if !REPORTS_TEAR_DOWN_AT_EXIT
  // Everything is written and closed; what is left is the workbook's memory (a million
  // cells, a large pivot table), which exit would free piece by piece for nothing. One
  // reference to the application that is never dropped keeps it all: exit then runs its
  // handlers as ever, but frees none of it.
  new automation::Ref(ExcelApp);
#endif
  return status;
}

}  // namespace launcher
