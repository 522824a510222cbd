// UTF-8 <-> UTF-16, for the places where text meets Windows: BSTRs, wide file names,
// the wide command line. Malformed input becomes U+FFFD, never an error.
#ifndef AUTOMATION_UTF16_H_
#define AUTOMATION_UTF16_H_

#include <string>
#include <string_view>

namespace automation {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

#ifdef _WIN32
// The same for Windows' wide strings (UTF-16 there).
inline std::wstring Widen(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}
inline std::string Narrow(std::wstring_view text) {
  return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}
#endif

}  // namespace automation

#endif  // AUTOMATION_UTF16_H_
