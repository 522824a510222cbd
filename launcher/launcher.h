// The start-up procedure every report program shares: take the export path from the
// command line, start the spreadsheet application hidden, import the file, run the
// program's report procedure, and show the application with the finished workbook.
#ifndef LAUNCHER_LAUNCHER_H_
#define LAUNCHER_LAUNCHER_H_

#include <string>

#include "automation/dispatch.h"
#include "launcher/hints.h"

namespace launcher {

// Set by OpenSourceText and held for the whole run; report procedures only read them.
// Main releases them when the run ends.
extern automation::Ref ExcelApp;
extern automation::Ref DataSheet;

// Declared beside a module-level reference that a report holds for one run (Corvane's
// global object): Main releases the reference when the run ends, with ExcelApp and
// DataSheet, so that a second run in the same process starts afresh.
// They are chained through themselves, so that declaring one (before main) allocates
// nothing and cannot fail.
class ReleasedWithTheRun {
 public:
  explicit ReleasedWithTheRun(automation::ObjectPtr* reference);
  ReleasedWithTheRun(const ReleasedWithTheRun&) = delete;
  ReleasedWithTheRun& operator=(const ReleasedWithTheRun&) = delete;
  // Releases every reference declared so.
  static void ReleaseAll();

 private:
  automation::ObjectPtr* reference_;
  const ReleasedWithTheRun* next_;
};

// Starts the application hidden, imports `path` as pipe-delimited Windows text and
// keeps its first sheet as DataSheet; the window is maximized.
void OpenSourceText(const std::string& path);

// Runs the report once, top to bottom, on the export at `path` (the command line's first
// argument, checked): open, build, show.
void RunReport(const std::string& path, void (*build_report)());

// The program's main: handles --help and --version, reads the settings, runs the report,
// prints a failure as one line on stderr, with a hint of what to do where one helps
// (`hint` first, then the common ones). Returns the exit status: 0 done, 1 the report
// failed, 2 usage (a missing export, a refused setting: nothing was started). Nothing of
// one run is left for the next: Main can run again in the same process.
int Main(int argc, char** argv, const char* program, const char* summary, void (*build_report)(),
         ReportHint hint = nullptr);

}  // namespace launcher

#endif  // LAUNCHER_LAUNCHER_H_
