// The run's settings: environment variables read once, when a program starts, checked,
// and passed to the parts that use them. A value that a setting does not take stops the
// program before anything starts, with one line naming the setting and what it takes.
//
// Adding a setting: a member here and a row in the table of settings.cc, which also
// gives the line of --help that describes it.
#ifndef LAUNCHER_SETTINGS_H_
#define LAUNCHER_SETTINGS_H_

#include <functional>
#include <string>

#include "engine/application_settings.h"

namespace launcher {

// Which application makes the report (REPORT_APPLICATION). Excel exists only on Windows.
enum class ApplicationChoice {
  kAuto,     // Excel when "Excel.Application" is registered, else the builtin engine
  kExcel,    // the installed application, through COM
  kBuiltin,  // the builtin engine, in this process, writing the .xlsx
};

struct Settings {
  engine::ApplicationSettings application;  // REPORT_OUTPUT_DIR, _OPEN, _PIVOT, _THREADS, _NUMBERS
  ApplicationChoice application_choice = ApplicationChoice::kAuto;  // REPORT_APPLICATION
  std::string trace;     // REPORT_TRACE: a file, "-" for stderr, "" none
  bool timings = false;  // REPORT_TIMINGS
  // REPORT_BUSY_SECONDS: how long a call that a busy Excel refuses is retried, in all.
  int busy_seconds = 60;
};

// The value of an environment variable, nullptr when it is not set.
using Lookup = std::function<const char*(const char* name)>;

// Reads every setting through `lookup`; an empty value counts as unset. Returns false
// with `error` set to "REPORT_X is \"value\"; it takes ..." for the first value refused.
bool ReadSettings(const Lookup& lookup, Settings* settings, std::string* error);
// ReadSettings on this process's environment.
bool ReadSettingsFromEnvironment(Settings* settings, std::string* error);

// The settings and what each takes, "  NAME: what it takes" wrapped to 79 columns, for
// --help.
std::string SettingsHelp();

}  // namespace launcher

#endif  // LAUNCHER_SETTINGS_H_
