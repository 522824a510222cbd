/*
 * Puts the system's message for an HRESULT and its hexadecimal code into one string, as the text
 * of a failure.
 */
#include "automation/com/hresult_text.h"

#include <cstdio>

#include "automation/utf16.h"

namespace automation::com {

std::string HresultText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : L"";
  // FormatMessageW allocated the buffer, so it is freed here, after the copy.
  if (text) LocalFree(text);
  // System messages usually end in a period and a line break, which would separate them from the
  // code appended below.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return std::string("error ") + code;
  return Narrow(message) + " (" + code + ")";
}

}  // namespace automation::com
