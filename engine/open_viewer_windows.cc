#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "automation/utf16.h"
#include "engine/open_viewer.h"

namespace engine {

// The user's default program for .xlsx files, as a double click would start it.
void OpenInViewer(const std::string& path, const std::string& report_name) {
  std::wstring file = automation::Widen(path);
  auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (code > 32) return;
  // Values of 32 and below are errors; the message goes by them, not by GetLastError,
  // which differs between Windows versions.
  const char* why = code == SE_ERR_NOASSOC        ? "no application is associated with .xlsx"
                    : code == SE_ERR_FNF          ? "file not found"
                    : code == SE_ERR_ACCESSDENIED ? "access denied"
                                                  : "the shell refused to open it";
  std::fprintf(stderr, "%s: warning: could not open %s: %s\n", report_name.c_str(), path.c_str(),
               why);
}

// The hint about LibreOffice's view of a live pivot table is for the Linux desktop.
bool DefaultViewerIsLibreOffice() { return false; }

}  // namespace engine
