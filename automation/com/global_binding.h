// The global object on the report's own instance. COM may hand the global object out
// from another instance of the application than the one the report started (the first
// one running, which may be the user's own open window): its Selection would then be the
// user's. The two are told apart by their main window (Application.Hwnd, read from the
// global object's Application and from the report's); when they differ, or when either
// cannot be read, the report's application answers in the global object's place, and
// the other instance's global object is released at once.
#ifndef AUTOMATION_COM_GLOBAL_BINDING_H_
#define AUTOMATION_COM_GLOBAL_BINDING_H_

#include <oaidl.h>

#include "automation/object.h"

namespace automation::com {

// The global object to hand the report: `global` (not taken over: the caller releases
// it) when it answers for the instance of `application` or when there is no application
// to compare with, else a global object bound to `application`.
ObjectPtr BindGlobal(IDispatch* global, const ObjectPtr& application);

}  // namespace automation::com

#endif  // AUTOMATION_COM_GLOBAL_BINDING_H_
