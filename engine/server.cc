#include "engine/server.h"

#include <memory>

#include "automation/dispatch.h"
#include "engine/objects/application.h"
#include "engine/objects/excel_global.h"

namespace engine {

namespace {

// What one install of the server knows: how to start an application, and the one it
// started last, while that one lives.
struct Server {
  std::string report_name;
  ApplicationSettings settings;
  std::weak_ptr<automation::Object> running;

  automation::ObjectPtr Start() {
    auto app = MakeApplication(report_name, settings);
    running = app;
    return app;
  }
};

}  // namespace

void InstallServer(const std::string& report_name, const ApplicationSettings& settings) {
  auto server = std::make_shared<Server>(Server{report_name, settings, {}});
  automation::RegisterClass("Excel.Application", "{00024500-0000-0000-C000-000000000046}",
                            [server] { return server->Start(); });
  automation::RegisterClassId(kGlobalClassId, [server](std::string_view iid) {
    // Connects to the running application, as the class object of a running server
    // does; starts a new hidden one when none runs.
    automation::ObjectPtr app = server->running.lock();
    if (!app) app = server->Start();
    return MakeGlobal(iid, app);
  });
}

}  // namespace engine
