// The ids under which the application serves its global object: its class id, asked for
// the interface whose Selection is read with a locale (automation/global_interface.h).
//
// A report reaches the object by the same two ids, which launcher/excel_global.h holds as
// a client knows them from the application's type library. The copy there is kept on
// purpose: a report knows the real application's ids without knowing this engine (it may
// include only automation/ and launcher/), the engine lies below the launcher, and the
// one layer below both, automation/, knows no spreadsheet. Each corvane run on Linux
// creates the object by the launcher's ids from the engine's registration, so the two
// copies cannot drift apart without its tests failing.
#ifndef ENGINE_OBJECTS_EXCEL_GLOBAL_H_
#define ENGINE_OBJECTS_EXCEL_GLOBAL_H_

namespace engine {

inline constexpr char kGlobalClassId[] = "{00020812-0000-0000-C000-000000000046}";
inline constexpr char kGlobalInterfaceId[] = "{000208D9-0000-0000-C000-000000000046}";

}  // namespace engine

#endif  // ENGINE_OBJECTS_EXCEL_GLOBAL_H_
