#include "engine/server.h"

#include "automation/dispatch.h"
#include "automation/excel_global.h"
#include "engine/objects/application.h"

namespace engine {

automation::ObjectPtr BindGlobal(std::string_view iid, const std::string& report_name);

void InstallServer(const std::string& report_name) {
  automation::RegisterClass("Excel.Application", "{00024500-0000-0000-C000-000000000046}",
                            [report_name] { return MakeApplication(report_name); });
  automation::RegisterClassId(automation::kGlobalClassId, [report_name](std::string_view iid) {
    return BindGlobal(iid, report_name);
  });
}

}  // namespace engine
