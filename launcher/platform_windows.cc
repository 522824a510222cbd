#include <windows.h>

#include "automation/utf16.h"
#include "launcher/platform.h"

namespace launcher {

std::string ResolvedPath(const std::string& path) {
  std::wstring full(32768, L'\0');
  DWORD length = GetFullPathNameW(automation::Widen(path).c_str(), static_cast<DWORD>(full.size()),
                                  full.data(), nullptr);
  if (length == 0 || length >= full.size()) return "";
  full.resize(length);
  return automation::Narrow(full);
}

// Windows has no SIGPIPE, and a program started without a standard stream gets no
// handle that a file could take the place of.
void PrepareStandardStreams() {}

}  // namespace launcher
