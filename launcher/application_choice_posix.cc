#include "engine/server.h"
#include "launcher/application_choice.h"

namespace launcher {

// Only the builtin engine exists here.
bool InstallApplication(const std::string& program, const Settings& settings, std::string*) {
  engine::InstallServer(program, settings.application);
  return true;
}

std::string DescribeApplicationChoice(const Settings&) {
  return "On this computer the builtin engine makes the report: the workbook is written.\n";
}

bool ApplicationShowsTheReport() { return false; }

std::string PathForApplication(const std::string& path) { return path; }

// The engine lives in this process and ends with it; nothing is left to close.
void AbandonApplication() {}
void EndApplication() {}

}  // namespace launcher
