// The ids under which the application serves its global object: the class id
// {00020812-0000-0000-C000-000000000046}, asked for the interface
// {000208D9-0000-0000-C000-000000000046} (automation/global_interface.h).
#ifndef ENGINE_OBJECTS_EXCEL_GLOBAL_H_
#define ENGINE_OBJECTS_EXCEL_GLOBAL_H_

namespace engine {

inline constexpr char kGlobalClassId[] = "{00020812-0000-0000-C000-000000000046}";
inline constexpr char kGlobalInterfaceId[] = "{000208D9-0000-0000-C000-000000000046}";

}  // namespace engine

#endif  // ENGINE_OBJECTS_EXCEL_GLOBAL_H_
