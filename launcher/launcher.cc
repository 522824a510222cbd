#include "launcher/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "automation/trace.h"
#include "base/text.h"
#include "engine/progress.h"
#include "engine/server.h"
#include "launcher/application_choice.h"
#include "launcher/platform.h"
#include "launcher/repeated_headings.h"
#include "launcher/settings.h"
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

// The last ReleasedWithTheRun declared; each points at the one declared before it.
const ReleasedWithTheRun* g_last_released_with_the_run = nullptr;

// The application of the run that ended last, kept from being freed (see EndRun). It is
// never destroyed: the pointer outlives every static destructor.
automation::Ref& LastRunsApplication() {
  static automation::Ref* kept = new automation::Ref;
  return *kept;
}

// The report's path is printed as one line; a path with a line break cannot be.
bool HoldsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != text.npos; }

// Refuses an output folder whose path (the current folder's, when none is set, or the
// one a symbolic link leads to) holds a line break; "" when it is fine. A folder that
// does not exist is left to the write, which names it.
std::string CheckOutputFolder(const std::string& setting) {
  std::string dir = setting.empty() ? "." : setting;
  std::string resolved = ResolvedPath(dir);
  if (!HoldsLineBreak(resolved)) return "";
  return "the output folder " + base::QuotedOnOneLine(resolved) +
         " holds a line break, and the report's path is printed as one line: set "
         "REPORT_OUTPUT_DIR to another folder";
}

// What one run leaves: nothing that the next run could reach.
void EndRun() {
  automation::CloseTrace();
#if !REPORTS_TEAR_DOWN_AT_EXIT
  // Everything is written and closed; what is left is the workbook's memory (a million
  // cells, a large pivot table), which exit would free piece by piece for nothing. One
  // reference to the application that is never dropped keeps it all: exit then runs its
  // handlers as ever, but frees none of it. A next run in this process frees it first.
  LastRunsApplication() = ExcelApp;
#endif
  ExcelApp = automation::Ref();
  DataSheet = automation::Ref();
  ReleasedWithTheRun::ReleaseAll();
}

}  // namespace

ReleasedWithTheRun::ReleasedWithTheRun(automation::ObjectPtr* reference)
    : reference_(reference), next_(g_last_released_with_the_run) {
  g_last_released_with_the_run = this;
}

void ReleasedWithTheRun::ReleaseAll() {
  for (const ReleasedWithTheRun* r = g_last_released_with_the_run; r; r = r->next_) {
    r->reference_->reset();
  }
}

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
                                 // Numbers as US English writes them, whatever the
                                 // user's regional settings say.
                                 {"DecimalSeparator", Value::String(".")},
                                 {"ThousandsSeparator", Value::String(",")},
                             });
  automation::Ref workbook = ExcelApp.Get("Workbooks", {Value::Short(1)});
  DataSheet = workbook.Get("Sheets", {Value::Short(1)}).As("DataSheet");
  ExcelApp.Get("ActiveWindow").Set("WindowState", Value::Long(-4137));  // maximized
}

namespace {

// Why the export path, the first argument of `command_line` (split into `list`), cannot be
// used, "" when it can: no path at all, an empty one, one that the command line could not
// carry, or one that the report's path could not be printed with.
std::string RefuseExportPath(const std::string& program, const CommandLine& command_line,
                             const Value& list) {
  if (list.AsArray().size() < 2) {
    return "no export file given; Usage: " + program + " EXPORT-FILE (see '" + program +
           " --help')";
  }
  if (const std::optional<std::string>& uncarried = command_line.uncarried_first_argument) {
    std::string shown = base::QuotedOnOneLine(*uncarried);  // in single quotes, beside its own
    shown.front() = shown.back() = '\'';
    return "the export's path " + shown +
           " holds a double quote before a blank, which the command line cannot carry (a "
           "quoted path ends at its next quote): rename the file or folder";
  }
  const std::string& path = list.AsArray()[1].AsString();
  if (path.empty()) return "the export's path is empty";
  if (!HoldsLineBreak(path)) return "";
  return "the export's path " + base::QuotedOnOneLine(path) +
         " holds a line break, which the report's name would hold too, and the report's path "
         "is printed as one line: rename the file";
}

}  // namespace

void RunReport(const std::string& path, void (*build_report)()) {
  OpenSourceText(PathForApplication(path));
  // A heading repeated over the source columns makes the report take the first of
  // them, as the application's would: the run goes on, and a note says so.
  if (std::string note = RepeatedHeadingsNote(SourceHeadings()); !note.empty()) {
    engine::PrintNote(note);
  }
  build_report();
  ExcelApp.Set("Visible", Value::Bool(true));
}

namespace {

void PrintUsage(FILE* out, const char* program, const char* summary, const Settings& settings) {
  std::fprintf(out,
               "Usage: %s EXPORT-FILE\n"
               "%s\n"
               "\n"
               "EXPORT-FILE is a pipe-delimited text export with the column headings in its\n"
               "first line. Only the first word of the command line counts; a path that\n"
               "holds a blank or tab goes in double quotes. The report is written as\n"
               "<export>-%s.xlsx in the folder REPORT_OUTPUT_DIR names (else the current\n"
               "folder); an existing file is never replaced, a free name (-2, -3 ...) is\n"
               "taken instead.\n"
               "\n"
               "%s"
               "\n"
               "Settings (environment variables; unset or empty is the default):\n"
               "%s"
               "Exit status: 0 done, 1 the report failed, 2 usage (nothing was started).\n",
               program, summary, program, DescribeApplicationChoice(settings).c_str(),
               SettingsHelp().c_str());
}

// `path_in_messages` is the export's path from the start of the report to its end, for
// the messages of failures there; MainOnce names it too.
int RunMain(int argc, char** argv, const char* program, const char* summary, void (*build_report)(),
            ReportHint hint, std::string* path_in_messages) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    // What this computer does with the settings as they stand (refused ones as unset).
    Settings settings;
    std::string refused;
    if (!ReadSettingsFromEnvironment(&settings, &refused)) settings = Settings();
    PrintUsage(stdout, program, summary, settings);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, REPORTS_VERSION);
    return 0;
  }
  // The settings are read and checked once, here, before anything starts.
  Settings settings;
  std::string refused;
  if (!ReadSettingsFromEnvironment(&settings, &refused)) {
    std::fprintf(stderr, "%s: %s; see '%s --help'\n", program, refused.c_str(), program);
    return 2;
  }
  if (std::string why = CheckOutputFolder(settings.application.output_dir); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 2;
  }
  // The export's path: the command line's first argument, checked before the trace is
  // created.
  const CommandLine command_line = ProcessCommandLine(argc, argv);
  const Value list = SplitCommandLineText(command_line.text, 1);
  if (std::string why = RefuseExportPath(program, command_line, list); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 2;
  }
  const std::string path = list.AsArray()[1].AsString();
  // Started from Explorer, or with a file dropped onto it, the program works in a folder
  // the user did not choose: the workbook goes beside the export.
  if (settings.application.output_dir.empty() && ConsoleIsOwnAlone()) {
    settings.application.output_dir = FolderOf(path);
  }
  PrepareAllocator();
  PrepareStandardStreams();
  LastRunsApplication() = automation::Ref();
  std::string trace_error;
  if (!automation::OpenTrace(settings.trace, &trace_error)) {
    std::fprintf(stderr, "%s: %s\n", program, trace_error.c_str());
    return 2;
  }
  std::string unusable;
  if (!InstallApplication(program, settings, &unusable)) {
    std::fprintf(stderr, "%s: %s\n", program, unusable.c_str());
    automation::CloseTrace();
    return 1;
  }
  engine::StartProgress(program, settings.timings);
  int status = 0;
  *path_in_messages = path;
  try {
    RunReport(path, build_report);
    engine::FinishProgress();
  } catch (const automation::AutomationError& e) {
    engine::FinishProgress();
    AbandonApplication();
    if (e.cause() == automation::Cause::kInterrupted) {
      status = automation::kInterruptedStatus;  // its line was printed when it came
    } else {
      std::string advice = hint ? hint(e) : "";
      if (advice.empty()) advice = CommonHint(e);
      std::fprintf(stderr, "%s: %s: %s%s\n", program, path.c_str(), e.what(),
                   advice.empty() ? "" : ("; " + advice).c_str());
      status = 1;
    }
  } catch (const std::bad_alloc&) {
    // Between calls: the report procedure's own values.
    engine::FinishProgress();
    AbandonApplication();
    std::fprintf(stderr, "%s: %s: not enough memory\n", program, path.c_str());
    status = 1;
  } catch (const std::exception& e) {
    engine::FinishProgress();
    AbandonApplication();
    std::fprintf(stderr, "%s: %s: internal error: %s\n", program, path.c_str(), e.what());
    status = 1;
  } catch (...) {
    engine::FinishProgress();
    AbandonApplication();
    std::fprintf(stderr, "%s: %s: internal error: an unknown exception\n", program, path.c_str());
    status = 1;
  }
  EndRun();
  path_in_messages->clear();
  EndApplication();
  return status;
}

int MainOnce(int argc, char** argv, const char* program, const char* summary,
             void (*build_report)(), ReportHint hint) {
  // What fails before or after the report (the settings, the trace, the clean-up) ends
  // the run with one line too.
  std::string path_in_messages;
  try {
    return RunMain(argc, argv, program, summary, build_report, hint, &path_in_messages);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s%snot enough memory\n", program, path_in_messages.c_str(),
                 path_in_messages.empty() ? "" : ": ");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s%sinternal error: %s\n", program, path_in_messages.c_str(),
                 path_in_messages.empty() ? "" : ": ", e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: %s%sinternal error: an unknown exception\n", program,
                 path_in_messages.c_str(), path_in_messages.empty() ? "" : ": ");
  }
  return 1;
}

}  // namespace

int Main(int argc, char** argv, const char* program, const char* summary, void (*build_report)(),
         ReportHint hint) {
  int status = MainOnce(argc, argv, program, summary, build_report, hint);
  // A window Windows opened for this program alone closes when the program ends: what
  // it says stays until a key is pressed, unless the application shows the report.
  if (ConsoleIsOwnAlone() && !(status == 0 && ApplicationShowsTheReport())) WaitForKey();
  return status;
}

}  // namespace launcher
