// Registers the stand-in spreadsheet application with the automation layer: the
// programmatic id "Excel.Application" and the global object's class id. Showing the
// application (Visible = True) hands the user the finished workbook as an .xlsx file.
#ifndef ENGINE_SERVER_H_
#define ENGINE_SERVER_H_

#include <string>

#include "engine/application_settings.h"

namespace engine {

// `report_name` ("velmora") names the written workbook: <export>-<report>.xlsx. Every
// application the server starts takes `settings`. Installing the server anew starts
// afresh: no application of an earlier install is running for it.
void InstallServer(const std::string& report_name, const ApplicationSettings& settings);

}  // namespace engine

#endif  // ENGINE_SERVER_H_
