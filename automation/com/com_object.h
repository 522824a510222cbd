// The client side of the COM carrier (Windows only): an automation object that is an
// IDispatch of another process (or of this one). Each call is GetIDsOfNames with the
// member and its argument names in one call, then IDispatch::Invoke:
//   get                        DISPATCH_METHOD | DISPATCH_PROPERTYGET
//   set, set with index        DISPATCH_PROPERTYPUT, DISPID_PROPERTYPUT as the named argument
//   call                       DISPATCH_METHOD
//   call with named arguments  DISPATCH_METHOD, the named arguments in the order
//                              GetIDsOfNames returned their ids
// Arguments go last first in rgvarg, as the Invocation carries them. Every call uses
// locale 1033 (English), so that the application reads formulas and formats as the
// reports write them. A failure is a CallRefused with the reason: the EXCEPINFO
// description for DISP_E_EXCEPTION, the argument for a type mismatch, else the system's
// text of the HRESULT.
#ifndef AUTOMATION_COM_COM_OBJECT_H_
#define AUTOMATION_COM_COM_OBJECT_H_

#include <oaidl.h>
#include <windows.h>

#include <string>

#include "automation/global_interface.h"
#include "automation/object.h"

namespace automation::com {

inline constexpr LCID kEnglish = 1033;

class ComObject : public Object {
 public:
  // Takes a reference of its own to `dispatch`.
  explicit ComObject(IDispatch* dispatch);
  ~ComObject() override;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  std::string_view TypeName() const override { return "Object"; }
  Value Invoke(const Invocation& call) override;
  std::vector<Value> Enumerate() override;

  // The interface, nullptr once released; not AddRef'ed.
  IDispatch* dispatch() const { return dispatch_; }
  // Drops the reference (at the end of the run); later calls are refused.
  void Release();

  // The property get of `member` with `lcid`, as the global interface's Selection is read.
  Value GetWithLocale(const std::string& member, LCID lcid);

 private:
  IDispatch* Require() const;
  IDispatch* dispatch_;
};

// The global object (its IDispatch, or that of the application answering in its place):
// Selection is read with the locale given.
class ComGlobal : public GlobalInterface {
 public:
  explicit ComGlobal(IDispatch* dispatch) : object_(dispatch) {}
  std::string_view TypeName() const override { return "Global"; }
  Value Invoke(const Invocation& call) override { return object_.Invoke(call); }
  ObjectPtr get_Selection(int32_t lcid) override;

 private:
  ComObject object_;
};

// Wraps an IDispatch of a call's result (AddRefs it).
ObjectPtr WrapDispatch(IDispatch* dispatch);

// Releases the interface of every ComObject still alive: after it, no reference to the
// application is held, whoever still holds a Ref.
void ReleaseEveryObject();

}  // namespace automation::com

#endif  // AUTOMATION_COM_COM_OBJECT_H_
