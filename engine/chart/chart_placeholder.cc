/*
 * Refuses all three chart entry points by throwing CallRefused with the same message, whatever the
 * arguments, so callers get an exception instead of a result.
 */
#include "engine/chart/chart_api.h"

namespace engine {

automation::Value Charts(const std::shared_ptr<Document>&, const automation::Invocation&) {
  throw automation::CallRefused("charts are not available");
}
automation::Value ActiveChart(const std::shared_ptr<Document>&) {
  throw automation::CallRefused("charts are not available");
}

automation::ObjectPtr ChartObject(const std::shared_ptr<Document>&, ChartSheet*) {
  throw automation::CallRefused("charts are not available");
}

}  // namespace engine
