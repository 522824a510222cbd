/*
 * Lets COM callers use automation objects: a DispatchObject turns each IDispatch call into an
 * Invocation on the object it holds, and the answer or refusal back into COM terms. Ids come from
 * one name table for the whole process, so GetIDsOfNames settles spelling only, and the object
 * itself decides in Invoke whether it has the member. Object results are served in turn, while
 * served objects that come back as arguments are unwrapped. Served objects, enumerators and server
 * locks report to the ServerLifetime callbacks, which must be set before the first of them for the
 * counts to balance.
 */
#include "automation/com/dispatch_server.h"

#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "automation/com/com_object.h"
#include "automation/com/counted.h"
#include "automation/com/variant.h"
#include "automation/global_interface.h"
#include "automation/utf16.h"

namespace automation::com {

namespace {

// {7C2B6E3A-5D41-4F0B-9E8A-1D2C3B4A5F60}: answered only inside this process, by the
// served objects, to find the object behind an IDispatch passed back as an argument.
const IID kServedObjectIid = {
    0x7c2b6e3a, 0x5d41, 0x4f0b, {0x9e, 0x8a, 0x1d, 0x2c, 0x3b, 0x4a, 0x5f, 0x60}};

// Each refusal carries this same code; only the description tells one from another.
constexpr SCODE kApplicationError = static_cast<SCODE>(0x800A03EC);

ServerLifetime& Lifetime() {
  static ServerLifetime lifetime;
  return lifetime;
}

// Without a callback nothing is counted, so objects can be served with no lifetime set.
void Created() {
  if (Lifetime().object_created) Lifetime().object_created();
}
void Destroyed() {
  if (Lifetime().object_destroyed) Lifetime().object_destroyed();
}

// One DISPID per name, without regard to case; the first spelling seen is kept.
class NameTable {
 public:
  // An id is the name's position plus one, and names are not removed, so an id stays good for the
  // life of the process. If "Cells" gets 1 and "Range" 2, "CELLS" gives 1 again. Starting at 1
  // keeps clear of DISPID_VALUE, which is 0, and of the negative reserved ids.
  DISPID Id(const std::string& name) {
    std::string key = Lower(name);
    auto it = ids_.find(key);
    if (it != ids_.end()) return it->second;
    names_.push_back(name);
    DISPID id = static_cast<DISPID>(names_.size());
    ids_.emplace(std::move(key), id);
    return id;
  }
  // The pointer leads into a vector that a later Id call may reallocate, so callers copy the name
  // at once. Zero, negative and unassigned ids give nullptr.
  const std::string* Name(DISPID id) const {
    if (id < 1 || static_cast<size_t>(id) > names_.size()) return nullptr;
    return &names_[static_cast<size_t>(id) - 1];
  }

 private:
  static std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, which a plain char may hold,
    // hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::map<std::string, DISPID> ids_;
  std::vector<std::string> names_;
};

NameTable& Names() {
  static NameTable table;
  return table;
}

// Gives ServeObject the one-parameter shape ToVariant calls for; a default argument does not carry
// over into a std::function.
IDispatch* ServeForResult(const ObjectPtr& object) { return ServeObject(object); }

// Unwrapping comes first so that a served object passed back reaches the callee as the very same
// object, not as a client wrapper around its own IDispatch.
ObjectPtr ObjectForArgument(IDispatch* dispatch) {
  if (ObjectPtr served = ServedObject(dispatch)) return served;
  return WrapDispatch(dispatch);
}

// The strings allocated here pass to the caller, who frees them. A caller may pass no EXCEPINFO,
// and then the text is dropped.
void FillException(EXCEPINFO* info, const std::string& text) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = kApplicationError;
  info->bstrSource = SysAllocString(L"Spreadsheet");
  std::wstring wide = ToWide(text);
  info->bstrDescription = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Walks its own copy of the items, so later changes to the collection's membership do not disturb
// a running enumeration.
class EnumVariant : public Counted<IEnumVARIANT, IID_IEnumVARIANT> {
 public:
  EnumVariant(std::vector<Value> items, size_t at) : items_(std::move(items)), at_(at) {
    Created();
  }
  ~EnumVariant() override { Destroyed(); }

  // With three items and two wanted, the first call gives 2 and S_OK, the second 1 and S_FALSE,
  // and later ones 0 and S_FALSE. The position is kept between calls, and `fetched` may be null.
  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, VARIANT* out, ULONG* fetched) override {
    ULONG n = 0;
    CallStorage unused;
    for (; n < wanted && at_ < items_.size(); ++n, ++at_) {
      ToVariant(items_[at_], &out[n], unused, ServeForResult);
    }
    if (fetched) *fetched = n;
    return n == wanted ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
    at_ = std::min(items_.size(), at_ + n);
    return at_ < items_.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    at_ = 0;
    return S_OK;
  }
  // The clone starts at the current position with its own copy of the items and moves
  // independently; its first reference is the caller's.
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    *out = new EnumVariant(items_, at_);
    return S_OK;
  }

 private:
  std::vector<Value> items_;
  size_t at_;
};

// Keeps the extra interface id by value, with IID_NULL for none, so the caller's IID need not
// outlive the constructor.
class DispatchObject : public Counted<IDispatch, IID_IDispatch> {
 public:
  DispatchObject(ObjectPtr object, const IID* extra_iid)
      : object_(std::move(object)), extra_iid_(extra_iid ? *extra_iid : IID_NULL) {
    Created();
  }
  ~DispatchObject() override { Destroyed(); }

  const ObjectPtr& object() const { return object_; }

  // Reports no type information, which leaves callers to bind through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // Unknown names get an id too, so this lookup does not report a missing member or parameter;
  // that shows up in Invoke as the object's refusal.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      ids[i] = Names().Id(Narrow(std::wstring_view(names[i])));
    }
    return S_OK;
  }
  // Standard exceptions are caught here because a C++ exception must not cross a COM call; they
  // reach the caller as DISP_E_EXCEPTION with their text.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT* arg_error) override {
    if (arg_error) *arg_error = 0;
    try {
      // Has to precede the name lookup: this reserved id is negative, and the table would reject
      // it.
      if (id == DISPID_NEWENUM) return Enumerate(result);
      const std::string* name = Names().Name(id);
      if (!name) return DISP_E_MEMBERNOTFOUND;
      Invocation call;
      call.member = *name;
      const UINT named = params ? params->cNamedArgs : 0;
      const UINT count = params ? params->cArgs : 0;
      // A put must mark its value with DISPID_PROPERTYPUT as the sole named argument. One argument
      // is a plain set; with two, rgvarg[0] is the value and rgvarg[1] the index.
      if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
          return DISP_E_PARAMNOTOPTIONAL;
        }
        call.kind = count > 1 ? CallKind::kSetIndexed : CallKind::kSet;
      } else if (named > 0) {
        // Named arguments decide the kind even when the flags allow a property get.
        call.kind = CallKind::kCallNamed;
      } else {
        // A caller that sets both the method and the property get flag is taken to be reading.
        call.kind = (flags & DISPATCH_PROPERTYGET) ? CallKind::kGet : CallKind::kCall;
      }
      // Converted by-reference arguments refer to copies held here, so the storage must outlive
      // the object's Invoke.
      CallStorage storage;
      for (UINT i = 0; i < count; ++i) {
        try {
          call.args.push_back(FromVariant(params->rgvarg[i], ObjectForArgument, &storage));
        } catch (const ConversionError&) {
          // The index is the position in rgvarg, counted from the last argument, as COM callers
          // expect it.
          if (arg_error) *arg_error = i;
          return DISP_E_TYPEMISMATCH;
        }
      }
      if (call.kind == CallKind::kCallNamed) {
        for (UINT i = 0; i < named; ++i) {
          const std::string* arg_name = Names().Name(params->rgdispidNamedArgs[i]);
          if (!arg_name) {
            if (arg_error) *arg_error = i;
            return DISP_E_PARAMNOTFOUND;
          }
          call.names.push_back(*arg_name);
        }
        // Named arguments lead, so names[i] belongs to args[i], and the rest get empty names.
        // Three arguments with one named "After" give {"After", "", ""}, the form in which
        // ComObject::Invoke counts its names.
        call.names.resize(call.args.size());
      }
      Value value;
      // Selection on a global object needs the caller's locale, which the Invocation built here
      // does not carry, so it bypasses the general call. With arguments, or on another object, the
      // name is an ordinary member.
      auto* global = dynamic_cast<GlobalInterface*>(object_.get());
      if (global && call.kind == CallKind::kGet && EqualsIgnoreCase(call.member, "Selection") &&
          call.args.empty()) {
        value = Value::Object(global->get_Selection(static_cast<int32_t>(lcid)));
      } else {
        value = object_->Invoke(call);
      }
      // The call has been made by now; a caller that wants no result just does not get the value.
      if (result) {
        VariantInit(result);
        ToVariant(value, result, storage, ServeForResult);
      }
      return S_OK;
    } catch (const CallRefused& e) {
      FillException(info, e.what());
    } catch (const ConversionError& e) {
      FillException(info, e.what());
    } catch (const std::exception& e) {
      FillException(info, e.what());
    }
    return DISP_E_EXCEPTION;
  }

 private:
  // The extra interface it is served under, and the id that finds a served object.
  bool AlsoAnswers(REFIID riid) const override {
    // The test against IID_NULL keeps an object without an extra interface from answering a query
    // for the null id.
    return (extra_iid_ != IID_NULL && riid == extra_iid_) || riid == kServedObjectIid;
  }
  // The items are gathered even when no result is wanted, so a refusal still reaches the caller.
  // The enumerator's first reference passes to `result`.
  HRESULT Enumerate(VARIANT* result) {
    std::vector<Value> items = object_->Enumerate();
    if (!result) return S_OK;
    VariantInit(result);
    result->vt = VT_UNKNOWN;
    result->punkVal = new EnumVariant(std::move(items), 0);
    return S_OK;
  }

  ObjectPtr object_;
  IID extra_iid_;
};

// A factory does not count itself towards the server's lifetime; its locks and the objects it
// creates do.
class ClassFactory : public Counted<IClassFactory, IID_IClassFactory> {
 public:
  ClassFactory(ServedFactory create, const IID* extra_iid)
      : create_(std::move(create)), extra_iid_(extra_iid ? *extra_iid : IID_NULL) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ObjectPtr object;
    try {
      object = create_(riid);
    } catch (const std::exception&) {
      return E_FAIL;
    }
    if (!object) return E_FAIL;
    // The creating reference is dropped after the query. On success the caller's is the only one
    // left (1, 2, 1); on failure the count falls to 0 and the object is deleted.
    IDispatch* dispatch = ServeObject(object, extra_iid_ == IID_NULL ? nullptr : &extra_iid_);
    HRESULT hr = dispatch->QueryInterface(riid, out);
    dispatch->Release();
    return hr;
  }
  // A lock counts like a live object, so each one needs its matching unlock before the count can
  // return to zero.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? Created() : Destroyed();
    return S_OK;
  }

 private:
  ServedFactory create_;
  IID extra_iid_;
};

}  // namespace

void SetServerLifetime(ServerLifetime lifetime) { Lifetime() = std::move(lifetime); }

IDispatch* ServeObject(ObjectPtr object, const IID* extra_iid) {
  return new DispatchObject(std::move(object), extra_iid);
}

// An IDispatch that does not know the private id fails the query and yields nullptr, which tells
// foreign objects from served ones without a cast on an unknown pointer.
ObjectPtr ServedObject(IDispatch* dispatch) {
  if (!dispatch) return nullptr;
  void* served = nullptr;
  if (FAILED(dispatch->QueryInterface(kServedObjectIid, &served))) return nullptr;
  // The void pointer was made from an IDispatch pointer, so it must return to that type before the
  // downcast.
  auto* object = static_cast<DispatchObject*>(static_cast<IDispatch*>(served));
  ObjectPtr result = object->object();
  // Gives back the reference the query added, after the ObjectPtr has been copied, since this
  // release may delete the wrapper.
  object->Release();
  return result;
}

IClassFactory* MakeClassFactory(ServedFactory create, const IID* extra_iid) {
  return new ClassFactory(std::move(create), extra_iid);
}

}  // namespace automation::com
