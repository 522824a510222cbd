/*
 * Chooses between the builtin engine and the application registered with COM, from the setting,
 * whether a desktop is visible and whether the application is registered. InstallApplication makes
 * the choice for the run and records it in two flags, which the path, display and clean-up
 * functions read, so it has to come before them. DescribeApplicationChoice follows the same tests
 * but leaves the flags alone. After a failed run AbandonApplication still calls the application
 * through COM, so it must run before EndApplication, which shuts COM down.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "automation/com/busy.h"
#include "automation/com/carrier.h"
#include "automation/com/interruption.h"
#include "engine/server.h"
#include "launcher/application_choice.h"
#include "launcher/excel_global.h"
#include "launcher/launcher.h"
#include "launcher/platform.h"

namespace launcher {

namespace {

constexpr char kProgId[] = "Excel.Application";
constexpr char kNoDesktop[] =
    "no visible desktop (a service, or a task that runs whether the user is logged on or not)";
// InstallApplication clears both flags and sets them together once COM is in use. EndApplication
// clears only this one, so ApplicationShowsTheReport keeps its answer after the run has ended.
bool g_through_com = false;
bool g_shows_the_report = false;

// Starts COM just for the lookup and shuts it down again, so that the question leaves nothing
// running. If COM can't start, the answer is no and the message is dropped.
bool ApplicationRegistered() {
  std::string ignored;
  if (!automation::com::InitializeCom(&ignored)) return false;
  bool registered = automation::com::IsRegistered(kProgId);
  automation::com::ShutdownCom();
  return registered;
}

// How long each call of the clean-up after a failed run waits for a busy application.
constexpr DWORD kCleanUpBusyMs = 3000;

}  // namespace

// The order of the tests matters: after the two returns for a missing desktop, only the builtin
// choice can still be without one, so the registry is asked about only where the application could
// be used.
std::string DescribeApplicationChoice(const Settings& settings) {
  const ApplicationChoice choice = settings.application_choice;
  const bool visible = OnVisibleDesktop();
  if (choice == ApplicationChoice::kExcel && !visible) {
    return "On this computer the program runs with no visible desktop (a service, or a\n"
           "task that runs whether the user is logged on or not), where Excel is not\n"
           "automated, and REPORT_APPLICATION is excel: a run fails.\n";
  }
  if (choice == ApplicationChoice::kAuto && !visible) {
    return "On this computer the program runs with no visible desktop (a service, or a\n"
           "task that runs whether the user is logged on or not), where Excel is not\n"
           "automated: the builtin engine makes the report and writes the workbook.\n";
  }
  if (choice != ApplicationChoice::kBuiltin && ApplicationRegistered()) {
    return std::string("On this computer the application registered as \"") + kProgId +
           "\" makes the\nreport and shows it, unsaved: no file is written. Ctrl+C or closing "
           "this window\nabandons the report and closes the application (exit status 130).\n";
  }
  if (choice == ApplicationChoice::kExcel) {
    return std::string("On this computer no application is registered as \"") + kProgId +
           "\", and\nREPORT_APPLICATION is excel: a run fails.\n";
  }
  // Reached with builtin, or with auto when no application was found; the excel choice has
  // returned by now. That is why the ending needs just two wordings.
  return std::string(
             "On this computer the builtin engine makes the report and writes the workbook") +
         (settings.application.open_in_viewer && visible
              ? ",\nthen opens it with the program Windows has for .xlsx files"
              : "") +
         (choice == ApplicationChoice::kBuiltin
              ? std::string(":\nREPORT_APPLICATION is builtin.\n")
              : std::string(":\nno application is registered as \"") + kProgId + "\".\n") +
         "Started from Explorer, or with a file dropped onto it, the program writes the\n"
         "workbook beside the export unless REPORT_OUTPUT_DIR is set.\n";
}

bool ApplicationShowsTheReport() { return g_shows_the_report; }

bool InstallApplication(const std::string& program, const Settings& settings, std::string* error) {
  g_through_com = false;
  g_shows_the_report = false;
  // A copy, because the settings are const and the viewer may have to be turned off for this run.
  engine::ApplicationSettings builtin = settings.application;
  const bool visible = OnVisibleDesktop();
  // Nobody would see the workbook opened.
  if (!visible) builtin.open_in_viewer = false;
  if (settings.application_choice == ApplicationChoice::kExcel && !visible) {
    *error = std::string("REPORT_APPLICATION is excel, but this program runs with ") + kNoDesktop +
             ", where Excel cannot be automated: run it in a logged-on user's session, or set "
             "REPORT_APPLICATION=builtin";
    return false;
  }
  if (settings.application_choice == ApplicationChoice::kAuto && !visible) {
    std::fprintf(stderr, "%s: %s: Excel is not used there; the builtin engine makes the report\n",
                 program.c_str(), kNoDesktop);
  } else if (settings.application_choice != ApplicationChoice::kBuiltin) {
    if (!automation::com::InitializeCom(error)) return false;
    if (automation::com::IsRegistered(kProgId)) {
      // The setting is in seconds and the limit in milliseconds: 20 becomes 20000.
      automation::com::SetBusyLimit(static_cast<DWORD>(settings.busy_seconds) * 1000);
      automation::com::InstallComClasses(kProgId, kGlobalClassId);
      automation::com::WatchConsoleEvents(
          program +
          ": interrupted: the report is abandoned, and the application closed without saving "
          "once its current call returns (Ctrl+C again stops at once, leaving it running)");
      // Returning here leaves COM initialized for the whole run; this flag is what tells
      // EndApplication to shut it down.
      g_through_com = true;
      g_shows_the_report = true;
      return true;
    }
    // COM is shut down at once, since EndApplication skips that while g_through_com is false.
    automation::com::ShutdownCom();
    if (settings.application_choice == ApplicationChoice::kExcel) {
      *error = std::string("REPORT_APPLICATION is excel, but no application is registered as \"") +
               kProgId + "\" on this computer: install it, or set REPORT_APPLICATION=builtin";
      return false;
    }
    std::fprintf(stderr,
                 "%s: no application is registered as \"%s\"; the builtin engine makes "
                 "the report\n",
                 program.c_str(), kProgId);
  }
  engine::InstallServer(program, builtin);
  return true;
}

std::string PathForApplication(const std::string& path) {
  if (!g_through_com) return path;
  std::string full = ResolvedPath(path);
  // If the path can't be resolved, the application gets it as it was given.
  return full.empty() ? path : full;
}

// Does nothing for the builtin engine. The busy limit is only ever lowered: 20000 ms becomes 3000,
// while 1000 stays 1000.
void AbandonApplication() {
  if (!g_through_com) return;
  automation::com::BeginCleanUp();
  if (!ExcelApp) return;
  using automation::Value;
  // The run has failed already: a busy application gets a few seconds for each step of
  // the clean-up, not the whole limit again.
  automation::com::SetBusyLimit(std::min<DWORD>(automation::com::BusyLimit(), kCleanUpBusyMs));
  // Each step catches its own exceptions, so Quit is still tried when turning off alerts or
  // closing a workbook fails.
  auto attempt = [](auto step) {
    try {
      step();
    } catch (const std::exception&) {
      // The run's own error is the one reported.
    }
  };
  // Comes first, because a dialog raised by a later step could hold up the clean-up with nobody to
  // answer it.
  attempt([] { ExcelApp.Set("DisplayAlerts", Value::Bool(false)); });
  // The whole loop is one step: a workbook that fails to close ends it, and Quit follows.
  attempt([] {
    for (const automation::Ref& workbook : ExcelApp.Get("Workbooks").ForEach()) {
      workbook.CallNamed("Close", {{"SaveChanges", Value::Bool(false)}});
    }
  });
  attempt([] { ExcelApp.Call("Quit"); });
}

// COM goes down before the watch ends, so console events are still watched during the shutdown.
// Clearing the flag makes a second call do nothing.
void EndApplication() {
  if (g_through_com) {
    automation::com::ShutdownCom();
    automation::com::EndWatch();
  }
  g_through_com = false;
}

}  // namespace launcher
