#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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

bool ConsoleIsOwnAlone() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  // Someone can press a key: the input is the console, on a desktop the user sees (a
  // task run with nobody logged on has a console of its own too, which nobody reads).
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return false;
  return OnVisibleDesktop();
}

bool OnVisibleDesktop() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  HWINSTA station = GetProcessWindowStation();
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return true;  // unknown: as on a desktop
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void WaitForKey() {
  std::fputs("Press any key to close this window.\n", stderr);
  std::fflush(stderr);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

std::string FolderOf(const std::string& path) {
  std::wstring full(32768, L'\0');
  wchar_t* name = nullptr;
  DWORD length = GetFullPathNameW(automation::Widen(path).c_str(), static_cast<DWORD>(full.size()),
                                  full.data(), &name);
  if (length == 0 || length >= full.size() || !name) return "";
  full.resize(static_cast<size_t>(name - full.data()));
  return automation::Narrow(full);
}

namespace {
UINT g_console_code_page = 0;
void RestoreConsoleCodePage() { SetConsoleOutputCP(g_console_code_page); }
}  // namespace

// Windows has no SIGPIPE, and a program started without a standard stream gets no
// handle that a file could take the place of.
void PrepareAllocator() {}

void PrepareStandardStreams() {
  g_console_code_page = GetConsoleOutputCP();
  if (g_console_code_page != 0 && g_console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsoleCodePage);
  }
}

const char* EnvironmentValue(const char* name) {
  static std::map<std::string, std::string> values;  // kept: callers hold the pointers
  const wchar_t* value = _wgetenv(automation::Widen(name).c_str());
  if (!value) return nullptr;
  std::string& kept = values[name];
  kept = automation::Narrow(value);
  return kept.c_str();
}

}  // namespace launcher
