// The ids a report procedure reaches the application's global object by, as a client
// knows them from the application's type library: the class id, asked for the interface
// whose Selection is read with a locale (automation/global_interface.h). Through COM the
// carrier asks for IDispatch, which that interface derives from, and binds the object to
// the report's own instance (automation/com/global_binding.h).
//
// The builtin engine serves the object under the same ids (engine/objects/excel_global.h);
// that header says why each side keeps its own copy.
#ifndef LAUNCHER_EXCEL_GLOBAL_H_
#define LAUNCHER_EXCEL_GLOBAL_H_

#include "automation/global_interface.h"

namespace launcher {

inline constexpr char kGlobalClassId[] = "{00020812-0000-0000-C000-000000000046}";
inline constexpr char kGlobalInterfaceId[] = "{000208D9-0000-0000-C000-000000000046}";

}  // namespace launcher

#endif  // LAUNCHER_EXCEL_GLOBAL_H_
