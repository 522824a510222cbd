// Registering the test server: under HKLM\Software\Classes (the machine's classes, which
// both Windows and wine read; wine ignores the per-user ones), the programmatic id
// "Excel.Application", the application's and the global object's class ids as local
// servers of this .exe, and a type library for the global object's interface, built
// at run time, so that COM can marshal that interface across processes.
#ifndef COM_SERVER_REGISTRATION_H_
#define COM_SERVER_REGISTRATION_H_

#include <string>

namespace com_server {

// The class ids served; the global object's interface id is kGlobalInterfaceId.
inline constexpr char kApplicationClassId[] = "{00024500-0000-0000-C000-000000000046}";
inline constexpr char kProgId[] = "Excel.Application";

// Returns "" on success, else what failed.
std::string Register(const std::wstring& exe_path);
std::string Unregister();

}  // namespace com_server

#endif  // COM_SERVER_REGISTRATION_H_
