// A COM object (Windows only) that outlives every reference handed out for it: one held
// for the whole run, or a test's fake. AddRef and Release count nothing, and
// QueryInterface answers IUnknown and `Interface` itself.
#ifndef AUTOMATION_COM_UNCOUNTED_H_
#define AUTOMATION_COM_UNCOUNTED_H_

#include <unknwn.h>
#include <windows.h>

namespace automation::com {

template <class Interface, const IID& kInterfaceId>
class Uncounted : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == kInterfaceId) {
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

}  // namespace automation::com

#endif  // AUTOMATION_COM_UNCOUNTED_H_
