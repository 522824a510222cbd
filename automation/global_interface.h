// An object reached through an interface of its own rather than by member name: the
// class id and the interface id are the serving application's (CreateObjectByClassId
// hands the object out), and its Selection is read directly, with a locale.
#ifndef AUTOMATION_GLOBAL_INTERFACE_H_
#define AUTOMATION_GLOBAL_INTERFACE_H_

#include <cstdint>
#include <string>

#include "automation/dispatch.h"
#include "automation/object.h"

namespace automation {

class GlobalInterface : public Object {
 public:
  // The current selection of the application this object answers for.
  virtual ObjectPtr get_Selection(int32_t lcid) = 0;
};

// Reads Selection through the interface (traced like a late-bound get); throws
// AutomationError when the object refuses.
Ref GlobalSelection(const ObjectPtr& global, const std::string& label, int32_t lcid);

}  // namespace automation

#endif  // AUTOMATION_GLOBAL_INTERFACE_H_
