#include "automation/com/busy.h"

// After windows.h.
#include <objbase.h>

#include <algorithm>

#include "automation/com/uncounted.h"

namespace automation::com {

namespace {

DWORD g_limit = kDefaultBusyLimitMs;

// The filter COM consults on this thread: a refused outgoing call is retried after
// RetryDelay, until the limit or Ctrl+C; incoming calls (the program serves none) and
// messages that arrive while a call waits get COM's default handling. One static
// instance, for the whole run: nothing to count.
class BusyFilter : public Uncounted<IMessageFilter, IID_IMessageFilter> {
 public:
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  // COM retries at once for an answer under 100 and waits itself for a longer one: a
  // short delay is waited here.
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD waited, DWORD) override {
    long delay = RetryDelay(waited, g_limit);
    if (delay < 0 || CallsRefused()) return static_cast<DWORD>(-1);
    if (delay >= 100) return static_cast<DWORD>(delay);
    Sleep(static_cast<DWORD>(delay));
    return 0;
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }
};

BusyFilter g_filter;
bool g_registered = false;

}  // namespace

void SetBusyLimit(DWORD milliseconds) { g_limit = milliseconds; }
DWORD BusyLimit() { return g_limit; }

long RetryDelay(DWORD waited, DWORD limit) {
  if (waited >= limit) return -1;
  DWORD delay = std::clamp<DWORD>(waited / 2, 20, 1000);
  return static_cast<long>(std::min(delay, limit - waited));
}

bool IsBusyRefusal(HRESULT hr) {
  return hr == RPC_E_SERVERCALL_RETRYLATER || hr == RPC_E_CALL_REJECTED;
}

CallRefused BusyRefusal() {
  RefuseIfInterrupted();
  if (g_limit == 0) {
    return CallRefused("the application was busy and refused the call", Cause::kApplicationBusy);
  }
  DWORD seconds = (g_limit + 999) / 1000;
  return CallRefused("the application stayed busy and refused the call for " +
                         std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"),
                     Cause::kApplicationBusy);
}

void RegisterBusyFilter() {
  if (g_registered) return;
  IMessageFilter* previous = nullptr;
  if (SUCCEEDED(CoRegisterMessageFilter(&g_filter, &previous))) {
    g_registered = true;
    if (previous) previous->Release();
  }
}

void RevokeBusyFilter() {
  if (!g_registered) return;
  IMessageFilter* ours = nullptr;
  CoRegisterMessageFilter(nullptr, &ours);
  g_registered = false;
}

}  // namespace automation::com
