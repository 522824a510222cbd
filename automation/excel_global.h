// The spreadsheet application's global interface, reached by class id rather than by
// member name: {00020812-0000-0000-C000-000000000046} with interface
// {000208D9-0000-0000-C000-000000000046}. Its Selection is read directly, with a locale.
#ifndef AUTOMATION_EXCEL_GLOBAL_H_
#define AUTOMATION_EXCEL_GLOBAL_H_

#include <cstdint>
#include <string>

#include "automation/dispatch.h"
#include "automation/object.h"

namespace automation {

inline constexpr char kGlobalClassId[] = "{00020812-0000-0000-C000-000000000046}";
inline constexpr char kGlobalInterfaceId[] = "{000208D9-0000-0000-C000-000000000046}";

class GlobalInterface : public Object {
 public:
  // The current selection of the application this global object answers for.
  virtual ObjectPtr get_Selection(int32_t lcid) = 0;
};

// Reads Selection through the interface (traced like a late-bound get); throws
// AutomationError when the object refuses.
Ref GlobalSelection(const ObjectPtr& global, const std::string& label, int32_t lcid);

}  // namespace automation

#endif  // AUTOMATION_EXCEL_GLOBAL_H_
