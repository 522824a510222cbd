// Messages for failed COM calls (Windows only).
#ifndef AUTOMATION_COM_HRESULT_TEXT_H_
#define AUTOMATION_COM_HRESULT_TEXT_H_

#include <windows.h>

#include <string>

namespace automation::com {

// "the system's text for it (0x80020003)", or "error 0x80020003" when the system has none.
std::string HresultText(HRESULT hr);

}  // namespace automation::com

#endif  // AUTOMATION_COM_HRESULT_TEXT_H_
