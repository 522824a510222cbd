// The chart members a workbook answers (Charts, ActiveChart) and the chart object that
// a chart sheet's selection is.
#ifndef ENGINE_OBJECTS_CHART_API_H_
#define ENGINE_OBJECTS_CHART_API_H_

#include <memory>

#include "automation/object.h"
#include "engine/objects/document.h"

namespace engine {

automation::Value Charts(const std::shared_ptr<Document>& doc, const automation::Invocation& call);
// The chart on the active sheet when it is a chart sheet; refuses otherwise.
automation::Value ActiveChart(const std::shared_ptr<Document>& doc);
// The chart object of a chart sheet; the same chart whatever the sheet is later named.
automation::ObjectPtr ChartObject(const std::shared_ptr<Document>& doc, ChartSheet* sheet);

}  // namespace engine

#endif  // ENGINE_OBJECTS_CHART_API_H_
