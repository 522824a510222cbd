/*
 * Keeps one second application in file-level state, built on demand. The first OtherInstance call
 * reads the switch, records the folder, starts the application and opens a two-row text table in
 * it; later calls hand back whatever that attempt left. Logging and the closing step work from the
 * folder and the reference stored then.
 */
#include "com_server/other_instance.h"

#include <cstdio>
#include <exception>
#include <string>

#include "automation/dispatch.h"
#include "engine/objects/application.h"
#include "launcher/platform.h"

namespace com_server {

namespace {

using automation::Ref;
using automation::Value;

// Set before the attempt, so a switch that is off or a failed load is not tried again.
bool g_tried = false;
Ref g_other;
std::string g_folder;

// Appends, so lines from earlier runs stay; a log that cannot be opened loses the line silently.
void Log(const std::string& line) {
  if (FILE* log = std::fopen((g_folder + "\\served.log").c_str(), "a")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

}  // namespace

automation::ObjectPtr OtherInstance() {
  if (g_tried) return g_other.object();
  g_tried = true;
  const char* folder = launcher::EnvironmentValue("REPORTS_TEST_OTHER_INSTANCE");
  if (!folder || !*folder) return nullptr;
  g_folder = folder;
  const std::string path = g_folder + "\\user.txt";
  if (FILE* text = std::fopen(path.c_str(), "wb")) {
    std::fputs("Part|Count\r\nbolt|3\r\nnut|5\r\n", text);
    std::fclose(text);
  }
  engine::ApplicationSettings settings;
  settings.output_dir = g_folder;
  settings.print_path = false;
  try {
    Ref other(engine::MakeApplication("server", settings), "UserApp");
    other.Get("Workbooks")
        .CallNamed("OpenText", {{"filename", Value::String(path)},
                                {"DataType", Value::Long(1)},  // delimited
                                {"Other", Value::Bool(true)},
                                {"OtherChar", Value::String("|")}});
    // Stored only once OpenText has returned: if it throws, g_other stays empty and the server
    // makes its usual global object instead.
    g_other = other;
  } catch (const std::exception& e) {
    Log(std::string("the other instance cannot open its workbook: ") + e.what());
  }
  return g_other.object();
}

void NoteGlobalServed() { Log("a global object was served from the other instance"); }

void EndOtherInstance() {
  if (!g_other) return;
  try {
    g_other.Set("Visible", Value::Bool(true));
  } catch (const std::exception& e) {
    Log(std::string("the other instance cannot write its workbook: ") + e.what());
  }
  // Dropped even when showing it threw, so a second call does nothing.
  g_other = Ref();
}

}  // namespace com_server
