// Runs a program as a service or an unattended task runs it: in a window station of its
// own, which is not the interactive one and whose windows nobody sees (WSF_VISIBLE not
// set). For the tests of what the reports do there.
//
//   unattended.exe PROGRAM [ARGUMENTS...]
//
// The text after this program's own name is the command line of the program started;
// the standard handles are passed on, and its exit status is this program's.
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/program_name.h"

int main() {
  std::wstring_view whole = GetCommandLineW();
  std::u16string_view rest = launcher::TextAfterProgramName(
      std::u16string_view(reinterpret_cast<const char16_t*>(whole.data()), whole.size()));
  while (!rest.empty() && (rest.front() == u' ' || rest.front() == u'\t')) rest.remove_prefix(1);
  std::wstring command(rest.begin(), rest.end());
  if (command.empty()) {
    std::fprintf(stderr, "Usage: unattended PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  // A station named as the system account's services' stations are; COM and the window
  // manager create it on first use, without WSF_VISIBLE.
  std::wstring desktop = L"Service-0x0-3e7$\\Default";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "unattended: the program cannot be started (error %lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
