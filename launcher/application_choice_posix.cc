#include "engine/server.h"
#include "launcher/application_choice.h"

namespace launcher {

// Only the builtin engine exists here.
bool InstallApplication(const std::string& program, const Settings& settings, std::string*) {
  engine::InstallServer(program, settings.application);
  return true;
}

// The engine lives in this process and ends with it; nothing is left to close.
void AbandonApplication() {}
void EndApplication() {}

}  // namespace launcher
