// A COM object (Windows only) that lives while references to it are held: it starts with
// the one its creator holds, AddRef and Release count them, and the last Release deletes
// it. QueryInterface answers IUnknown, `Interface` and whatever else AlsoAnswers names,
// each with a reference added. Objects that outlive every reference use Uncounted
// (automation/com/uncounted.h) instead.
#ifndef AUTOMATION_COM_COUNTED_H_
#define AUTOMATION_COM_COUNTED_H_

#include <unknwn.h>
#include <windows.h>

#include <atomic>

namespace automation::com {

template <class Interface, const IID& kInterfaceId>
class Counted : public Interface {
 public:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == kInterfaceId || AlsoAnswers(iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --count_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // Further interface ids that QueryInterface answers with `Interface`; none unless an
  // object names some.
  virtual bool AlsoAnswers(REFIID) const { return false; }

 private:
  std::atomic<ULONG> count_{1};
};

}  // namespace automation::com

#endif  // AUTOMATION_COM_COUNTED_H_
