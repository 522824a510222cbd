/*
 * Both pivot calls throw CallRefused without reading their arguments, so no table is ever made
 * here and SettlePivots has nothing to lay out.
 */
#include "engine/pivot/pivot_api.h"

namespace engine {

automation::Value PivotTableWizard(const std::shared_ptr<Document>&, Worksheet&,
                                   const automation::Invocation&) {
  throw automation::CallRefused("pivot tables are not available");
}
automation::Value PivotTables(const std::shared_ptr<Document>&, Worksheet&,
                              const automation::Invocation&) {
  throw automation::CallRefused("pivot tables are not available");
}
void SettlePivots(Document&) {}

}  // namespace engine
