// A busy application (Windows only). While it starts, shows a dialog or runs an add-in,
// the application answers calls with "retry later" (RPC_E_SERVERCALL_RETRYLATER) or
// "call rejected" (RPC_E_CALL_REJECTED). Such a call was not carried out, so it is made
// again after a delay that grows with the time waited so far, until the call has waited
// the busy limit in all; then the call fails as refused by a busy application.
//
// Two layers do the waiting, with the same delays and the same limit: the message
// filter that COM consults on this thread before it hands a refusal back (Windows), and
// the carrier's own loop around each call, for a COM that hands refusals back at once
// (wine's, or one whose filter gave up).
#ifndef AUTOMATION_COM_BUSY_H_
#define AUTOMATION_COM_BUSY_H_

#include <windows.h>

#include <string>

#include "automation/com/interruption.h"
#include "automation/object.h"

namespace automation::com {

inline constexpr DWORD kDefaultBusyLimitMs = 60000;

// How long a call may wait for a busy application in all, in milliseconds.
void SetBusyLimit(DWORD milliseconds);
DWORD BusyLimit();

// The delay before the next try of a call refused `waited` ms after it was first made,
// with `limit` ms allowed in all: half the time waited, at least 20 ms and at most 1 s,
// and never past the limit; -1 once the limit is reached (give up).
long RetryDelay(DWORD waited, DWORD limit);

// Whether `hr` is a busy application's refusal.
bool IsBusyRefusal(HRESULT hr);

// The refusal a call refused as busy for longer than the limit fails with; the
// interruption's instead when Ctrl+C ended the wait.
CallRefused BusyRefusal();

// Runs `call` (a COM call returning an HRESULT) and makes it again while the
// application refuses it as busy, within the busy limit and until Ctrl+C. Returns the
// last HRESULT: a busy refusal when the wait ended.
template <typename Call>
HRESULT CallWhileBusy(Call call) {
  const ULONGLONG started = GetTickCount64();
  for (;;) {
    HRESULT hr = call();
    if (!IsBusyRefusal(hr)) return hr;
    long delay = RetryDelay(static_cast<DWORD>(GetTickCount64() - started), BusyLimit());
    if (delay < 0 || CallsRefused()) return hr;
    Sleep(static_cast<DWORD>(delay));
  }
}

// Registers the message filter on this thread's apartment (after CoInitializeEx), and
// revokes it (before CoUninitialize). A filter that cannot be registered leaves the
// carrier's own loop to do the waiting.
void RegisterBusyFilter();
void RevokeBusyFilter();

}  // namespace automation::com

#endif  // AUTOMATION_COM_BUSY_H_
