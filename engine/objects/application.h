// The application object ("Excel.Application") and the objects it hands out directly:
// Workbooks, Workbook, Window, and the global object reached by class id.
#ifndef ENGINE_OBJECTS_APPLICATION_H_
#define ENGINE_OBJECTS_APPLICATION_H_

#include <memory>
#include <string>

#include "automation/object.h"
#include "engine/objects/document.h"

namespace engine {

// A new application: hidden, no workbook open.
std::shared_ptr<automation::Object> MakeApplication(std::string report_name,
                                                    const ApplicationSettings& settings);

// The global object for the interface `iid`, answering for `app`.
automation::ObjectPtr MakeGlobal(std::string_view iid, std::shared_ptr<automation::Object> app);

// The current selection of the application's active sheet: a Range on a worksheet,
// the chart on a chart sheet.
automation::ObjectPtr CurrentSelection(const std::shared_ptr<ApplicationState>& app);

}  // namespace engine

#endif  // ENGINE_OBJECTS_APPLICATION_H_
