/*
 * Carries calls on a wrapped object to its IDispatch and brings the answers back as Values. An
 * Invocation goes through name lookup, conversion to VARIANTs, IDispatch::Invoke and conversion of
 * the result; a failed HRESULT on that path is thrown as a refusal with readable text. Object
 * results are wrapped again, so one call's answer can take the next call. Each wrapper also enters
 * itself in a process-wide set, through which ReleaseEveryObject drops the interfaces while others
 * still own the wrappers. Nothing locks that set, so wrappers belong on one thread.
 */
#include "automation/com/com_object.h"

#include <oleauto.h>

#include <set>

#include "automation/com/busy.h"
#include "automation/com/hresult_text.h"
#include "automation/com/interruption.h"
#include "automation/com/variant.h"

namespace automation::com {

namespace {

// Holds plain pointers, not owners: the constructor inserts and the destructor erases, so an entry
// does not outlast its wrapper.
std::set<ComObject*>& LiveObjects() {
  static std::set<ComObject*> live;
  return live;
}

// The reference added here belongs to the VARIANT being filled and is given back by VariantClear.
// An object that is no ComObject, or one already released, yields nullptr.
IDispatch* ToDispatch(const ObjectPtr& object) {
  auto* com = dynamic_cast<ComObject*>(object.get());
  if (!com || !com->dispatch()) return nullptr;
  com->dispatch()->AddRef();
  return com->dispatch();
}

bool IsPut(CallKind kind) { return kind == CallKind::kSet || kind == CallKind::kSetIndexed; }

// Which argument rgvarg[index] is, in the member's own terms.
std::string ArgumentAt(const Invocation& call, size_t named, UINT index) {
  // rgvarg holds the named arguments, then a put's value, then the positional ones last first.
  // With three arguments, one of them named, index 0 is the name, index 1 gives 2 - (1 - 1) =
  // "argument 2" and index 2 gives "argument 1".
  if (index < named) return "the argument " + call.names[index];
  if (IsPut(call.kind) && index == 0) return "the value assigned";
  size_t first = named + (IsPut(call.kind) ? 1 : 0);
  size_t positional = call.args.size() - first;
  // The index comes from the callee, so it is checked before the subtraction below can wrap
  // around.
  if (index >= call.args.size()) return "an argument";
  return "argument " + std::to_string(positional - (index - first));
}

// The deferred fill-in has to run first, since it may supply the description. The strings belong
// to the receiver of the EXCEPINFO and are freed here once copied, so this may run just once for
// each failed call.
std::string ExceptionText(EXCEPINFO& info, HRESULT hr) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  std::string text = FromBstr(info.bstrDescription);
  HRESULT code = info.scode ? info.scode : hr;
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return text.empty() ? HresultText(code) : text;
}

std::string FailureText(HRESULT hr, EXCEPINFO& info, UINT arg_error, const Invocation& call,
                        size_t named) {
  switch (hr) {
    case DISP_E_EXCEPTION:
      return ExceptionText(info, hr);
    case DISP_E_TYPEMISMATCH:
      return "type mismatch in " + ArgumentAt(call, named, arg_error);
    case DISP_E_PARAMNOTFOUND:
      return ArgumentAt(call, named, arg_error) + " is not a parameter of the member";
    default:
      return HresultText(hr);
  }
}

// The refusal of a call that failed with `hr`: a busy application's says how long it
// was waited for, any other `reason`.
CallRefused Refused(HRESULT hr, const std::string& reason) {
  if (IsBusyRefusal(hr)) return BusyRefusal();
  return CallRefused(reason);
}

}  // namespace

ObjectPtr WrapDispatch(IDispatch* dispatch) { return std::make_shared<ComObject>(dispatch); }

// A null dispatch is accepted here and refused by Require at the first call.
ComObject::ComObject(IDispatch* dispatch) : dispatch_(dispatch) {
  if (dispatch_) dispatch_->AddRef();
  LiveObjects().insert(this);
}

ComObject::~ComObject() {
  Release();
  LiveObjects().erase(this);
}

// Clearing the pointer makes a second call harmless, which the destructor relies on after
// ReleaseEveryObject has run.
void ComObject::Release() {
  if (dispatch_) dispatch_->Release();
  dispatch_ = nullptr;
}

// An interruption is tested first, so it is the reason reported even when the interface is gone
// too. The pointer returned is borrowed.
IDispatch* ComObject::Require() const {
  RefuseIfInterrupted();
  if (!dispatch_) throw CallRefused("the application has been released: the run is over");
  return dispatch_;
}

Value ComObject::Invoke(const Invocation& call) {
  IDispatch* dispatch = Require();
  const bool put = IsPut(call.kind);
  // The named arguments lead the list; a put's one named argument is DISPID_PROPERTYPUT.
  size_t named = 0;
  // Counting stops at the first empty name: names {"After", ""} with two arguments give named = 1,
  // and the second argument is positional.
  if (!put) {
    while (named < call.names.size() && named < call.args.size() && !call.names[named].empty()) {
      ++named;
    }
  }
  std::vector<std::wstring> names{ToWide(call.member)};
  for (size_t i = 0; i < named; ++i) names.push_back(ToWide(call.names[i]));
  // These pointers lead into the strings of `names`, which must not grow or change from here until
  // the lookup is done.
  std::vector<LPOLESTR> name_pointers;
  for (std::wstring& n : names) name_pointers.push_back(n.data());
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  HRESULT hr = CallWhileBusy([&] {
    return dispatch->GetIDsOfNames(IID_NULL, name_pointers.data(), static_cast<UINT>(names.size()),
                                   kEnglish, ids.data());
  });
  if (FAILED(hr)) {
    // Slot 0 is the member and slot i the name call.names[i - 1]. When slot 0 was resolved, the
    // failure lies with a parameter, and the first unresolved slot tells which.
    if (hr == DISP_E_UNKNOWNNAME && ids[0] != DISPID_UNKNOWN) {
      for (size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] == DISPID_UNKNOWN) {
          throw CallRefused("the member has no parameter named " + call.names[i - 1]);
        }
      }
    }
    if (hr == DISP_E_UNKNOWNNAME) throw CallRefused("the object has no member of this name");
    throw Refused(hr, HresultText(hr));
  }

  // By-reference VARIANTs point into this storage, so it has to live until the Invoke below has
  // returned.
  CallStorage storage;
  std::vector<VARIANT> args(call.args.size());
  // Initializing all of them before the first conversion lets clear_args run over the whole vector
  // when a conversion stops midway.
  for (VARIANT& v : args) VariantInit(&v);
  auto clear_args = [&] {
    for (VARIANT& v : args) VariantClear(&v);
  };
  for (size_t i = 0; i < call.args.size(); ++i) {
    try {
      ToVariant(call.args[i], &args[i], storage, ToDispatch);
    } catch (const ConversionError& e) {
      clear_args();
      throw CallRefused(ArgumentAt(call, named, static_cast<UINT>(i)) + ": " + e.what());
    }
  }
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = args.empty() ? nullptr : args.data();
  params.cArgs = static_cast<UINT>(args.size());
  if (put) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  } else if (named > 0) {
    // The ids after the member's own are in the same order as the named arguments at the front of
    // rgvarg, which is how the callee pairs them.
    params.rgdispidNamedArgs = ids.data() + 1;
    params.cNamedArgs = static_cast<UINT>(named);
  }
  WORD flags = put                           ? DISPATCH_PROPERTYPUT
               : call.kind == CallKind::kGet ? DISPATCH_METHOD | DISPATCH_PROPERTYGET
                                             : DISPATCH_METHOD;
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT arg_error = 0;
  hr = CallWhileBusy([&] {
    return dispatch->Invoke(ids[0], IID_NULL, kEnglish, flags, &params, put ? nullptr : &result,
                            &info, &arg_error);
  });
  // Cleared before the result is tested, so success and failure both free the arguments. The
  // failure text needs only the Invocation, not the VARIANTs.
  clear_args();
  if (FAILED(hr)) {
    VariantClear(&result);
    throw Refused(hr, FailureText(hr, info, arg_error, call, named));
  }
  // Wrapping an object result takes a reference of its own, so clearing the VARIANT afterwards
  // gives up only the one the callee handed over.
  try {
    Value value = FromVariant(result, WrapDispatch);
    VariantClear(&result);
    return value;
  } catch (...) {
    VariantClear(&result);
    throw;
  }
}

// Uses `lcid` for both the lookup and the call, where Invoke is fixed to kEnglish. It passes no
// arguments and asks for a property get alone.
Value ComObject::GetWithLocale(const std::string& member, LCID lcid) {
  IDispatch* dispatch = Require();
  std::wstring name = ToWide(member);
  LPOLESTR name_pointer = name.data();
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr =
      CallWhileBusy([&] { return dispatch->GetIDsOfNames(IID_NULL, &name_pointer, 1, lcid, &id); });
  if (FAILED(hr)) throw Refused(hr, HresultText(hr));
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT arg_error = 0;
  hr = CallWhileBusy([&] {
    return dispatch->Invoke(id, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &result, &info,
                            &arg_error);
  });
  if (FAILED(hr)) {
    Invocation get;
    get.member = member;
    throw Refused(hr, FailureText(hr, info, arg_error, get, 0));
  }
  Value value = FromVariant(result, WrapDispatch);
  VariantClear(&result);
  return value;
}

// Asks for the enumerator by its reserved id, so no name lookup is needed, then reads it to the
// end. The caller gets a finished list, and an error partway discards the items read so far.
std::vector<Value> ComObject::Enumerate() {
  IDispatch* dispatch = Require();
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT arg_error = 0;
  HRESULT hr = CallWhileBusy([&] {
    return dispatch->Invoke(DISPID_NEWENUM, IID_NULL, kEnglish,
                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, &info,
                            &arg_error);
  });
  if (FAILED(hr)) {
    Invocation get;
    throw Refused(hr, FailureText(hr, info, arg_error, get, 0));
  }
  // Either kind of pointer will do, as the enumerator interface is queried from it. It is borrowed
  // from `result`, which must stay uncleared until the query is over.
  IUnknown* unknown = result.vt == VT_UNKNOWN    ? result.punkVal
                      : result.vt == VT_DISPATCH ? result.pdispVal
                                                 : nullptr;
  IEnumVARIANT* enumerator = nullptr;
  if (!unknown ||
      FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)))) {
    VariantClear(&result);
    throw CallRefused("the collection gave no enumerator");
  }
  // The enumerator now holds its own reference and no longer depends on the result.
  VariantClear(&result);
  std::vector<Value> items;
  for (;;) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    hr = CallWhileBusy([&] { return enumerator->Next(1, &item, &fetched); });
    if (FAILED(hr)) {
      enumerator->Release();
      throw Refused(hr, HresultText(hr));
    }
    // The end is judged by the count: two items come as S_OK with 1, S_OK with 1, then S_FALSE
    // with 0.
    if (fetched == 0) break;
    try {
      items.push_back(FromVariant(item, WrapDispatch));
    } catch (...) {
      VariantClear(&item);
      enumerator->Release();
      throw;
    }
    VariantClear(&item);
    // An item that arrives with S_FALSE is kept, and no further one is asked for.
    if (hr == S_FALSE) break;
  }
  enumerator->Release();
  return items;
}

ObjectPtr ComGlobal::get_Selection(int32_t lcid) {
  Value selection = object_.GetWithLocale("Selection", static_cast<LCID>(lcid));
  if (selection.kind() != Kind::kObject) throw CallRefused("the selection is not an object");
  return selection.AsObject();
}

// Release empties each wrapper but leaves its entry in the set; the entry goes when the wrapper is
// destroyed.
void ReleaseEveryObject() {
  for (ComObject* object : LiveObjects()) object->Release();
}

}  // namespace automation::com
