// Which application makes the report, as REPORT_APPLICATION chooses: the builtin engine
// in this process, or (on Windows) the installed application through COM.
#ifndef LAUNCHER_APPLICATION_CHOICE_H_
#define LAUNCHER_APPLICATION_CHOICE_H_

#include <string>

#include "launcher/settings.h"

namespace launcher {

// Registers the application the settings choose under "Excel.Application" and the
// global object's class id. With auto and nothing registered, or on Windows with no
// visible desktop (a service, an unattended task: nobody could answer the application's
// dialogs), says on stderr that the builtin engine makes the report. False with `error`
// set when the chosen application cannot be used. Through COM, Ctrl+C and a closed
// console end the run at its next call (automation/com/interruption.h), with status 130.
bool InstallApplication(const std::string& program, const Settings& settings, std::string* error);

// What a run with `settings` does on this computer, as InstallApplication would choose,
// in a few lines for --help: which application makes the report, and whether it shows
// the report or writes the workbook.
std::string DescribeApplicationChoice(const Settings& settings);

// Whether this run's application lives outside this program (through COM) and shows
// the report itself; from InstallApplication on.
bool ApplicationShowsTheReport();

// The export's path as the application is given it. An application in a process of
// its own (through COM) reads a relative path against its own current folder, not this
// program's: it is given the full path. The builtin engine, in this process, is given
// the path as it stands.
std::string PathForApplication(const std::string& path);

// After a failed run: an application that outlives this program (one started through
// COM) has its workbooks closed unsaved, alerts off, and is quit, so that no hidden
// instance with a half-built report is left behind. Failures here are ignored: the
// run's own error is the one reported.
void AbandonApplication();

// At the end of every run: every reference to the application released.
void EndApplication();

}  // namespace launcher

#endif  // LAUNCHER_APPLICATION_CHOICE_H_
