#include "automation/com/interruption.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "automation/object.h"

namespace automation::com {

namespace {

// The system ends a process this long after a close, logoff or shutdown event at most.
constexpr DWORD kCloseWaitMs = 4500;

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_cleaning{false};
HANDLE g_cleaned = nullptr;  // manual-reset event: the clean-up is over
std::string g_notice;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool first = !g_interrupted.exchange(true);
  if (first) {
    std::fputs(g_notice.c_str(), stderr);
    std::fflush(stderr);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // The first: the main thread ends the run. A second ends the program at once, with
    // the same status, whatever the application still holds.
    if (!first) ExitProcess(kInterruptedStatus);
    return TRUE;
  }
  WaitForSingleObject(g_cleaned, kCloseWaitMs);
  return TRUE;
}

}  // namespace

void WatchConsoleEvents(std::string notice) {
  g_notice = std::move(notice) + "\n";
  g_interrupted = false;
  g_cleaning = false;
  if (!g_cleaned) g_cleaned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(g_cleaned);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool CallsRefused() { return g_interrupted && !g_cleaning; }

void RefuseIfInterrupted() {
  if (CallsRefused()) {
    throw CallRefused("interrupted: the report is abandoned", Cause::kInterrupted);
  }
}

bool Interrupted() { return g_interrupted; }

void BeginCleanUp() { g_cleaning = true; }

void EndWatch() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  if (g_cleaned) SetEvent(g_cleaned);
}

}  // namespace automation::com
