#include "com_server/busy_filter.h"

// After windows.h.
#include <objbase.h>

#include <charconv>

#include "automation/com/uncounted.h"

namespace com_server {

namespace {

// One instance for the server's whole life: nothing to count.
class BusyFilter : public automation::com::Uncounted<IMessageFilter, IID_IMessageFilter> {
 public:
  BusyFilter(const BusySpell& spell, REFIID dispatch_iid, REFIID other_iid)
      : spell_(spell), dispatch_iid_(dispatch_iid), other_iid_(other_iid) {}

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) override {
    if (!info || (info->iid != dispatch_iid_ && info->iid != other_iid_)) {
      return SERVERCALL_ISHANDLED;
    }
    return Refuse(info->wMethod) ? SERVERCALL_REJECTED : SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
    return static_cast<DWORD>(-1);  // the server makes no calls of its own
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }

 private:
  // The later, random refusals fall on GetIDsOfNames alone. A refused Invoke that
  // carries an object (PivotTableWizard's SourceData) leaves under wine the reference
  // marshalled for it unreleased, and the server would never see its last object go.
  // The first N come before any such call.
  bool Refuse(WORD method) {
    if (calls_++ < spell_.first) return true;
    if (method != kGetIdsOfNames) return false;
    // xorshift64: the same sequence on every run.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ % 100 < spell_.chance;
  }

  // IDispatch's methods after IUnknown's three: GetTypeInfoCount, GetTypeInfo,
  // GetIDsOfNames, Invoke.
  static constexpr WORD kGetIdsOfNames = 5;

  BusySpell spell_;
  IID dispatch_iid_, other_iid_;
  uint64_t calls_ = 0;
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace

bool ParseBusySpell(const std::string& text, BusySpell* spell) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [first_end, first_ec] = std::from_chars(begin, begin + colon, spell->first);
  auto [chance_end, chance_ec] = std::from_chars(begin + colon + 1, end, spell->chance);
  return first_ec == std::errc() && first_end == begin + colon && chance_ec == std::errc() &&
         chance_end == end && spell->chance <= 100;
}

void RegisterBusyFilter(const BusySpell& spell, REFIID dispatch_iid, REFIID other_iid) {
  static BusyFilter* filter = new BusyFilter(spell, dispatch_iid, other_iid);
  IMessageFilter* previous = nullptr;
  CoRegisterMessageFilter(filter, &previous);
  if (previous) previous->Release();
}

}  // namespace com_server
