#include "automation/com/carrier.h"

#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <oleauto.h>

#include <memory>

// windows.h names its window class call RegisterClass too; the automation layer's is
// meant here.
#undef RegisterClass

#include "automation/com/busy.h"
#include "automation/com/com_object.h"
#include "automation/com/global_binding.h"
#include "automation/com/hresult_text.h"
#include "automation/com/variant.h"
#include "automation/dispatch.h"

namespace automation::com {

namespace {

bool g_initialized = false;
// The application the run started last, which the global object must answer for.
std::weak_ptr<Object> g_application;

CLSID ClassOf(const std::string& prog_id) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(ToWide(prog_id).c_str(), &clsid);
  if (FAILED(hr)) {
    throw CallRefused("no application is registered under this programmatic identifier: " +
                      HresultText(hr));
  }
  return clsid;
}

GUID GuidOf(const char* text) {
  GUID guid;
  CLSIDFromString(ToWide(text).c_str(), &guid);
  return guid;
}

}  // namespace

bool InitializeCom(std::string* error) {
  if (g_initialized) return true;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    *error = "COM cannot be initialized: " + HresultText(hr);
    return false;
  }
  g_initialized = true;
  RegisterBusyFilter();
  return true;
}

// Only looks the identifier up; no application is started.
bool IsRegistered(const std::string& prog_id) {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(ToWide(prog_id).c_str(), &clsid));
}

void InstallComClasses(const std::string& prog_id, const std::string& global_class_id) {
  RegisterClass(prog_id, "", [prog_id]() -> ObjectPtr {
    CLSID clsid = ClassOf(prog_id);
    IDispatch* dispatch = nullptr;
    HRESULT hr = CallWhileBusy([&] {
      return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                              IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    });
    if (IsBusyRefusal(hr)) throw BusyRefusal();
    if (FAILED(hr)) throw CallRefused("the application cannot be started: " + HresultText(hr));
    ObjectPtr object = WrapDispatch(dispatch);
    dispatch->Release();
    g_application = object;
    return object;
  });
  // The global object's own interface derives from IDispatch, and its Selection is read
  // through IDispatch with the locale given: the plain dispatch interface is asked for,
  // whose proxy every Windows has, where the interface's own may not be registered for
  // this program's bitness (a 64-bit program and a 32-bit application).
  RegisterClassId(global_class_id, [global_class_id](std::string_view) -> ObjectPtr {
    GUID clsid = GuidOf(global_class_id.c_str());
    IDispatch* global = nullptr;
    HRESULT hr = CallWhileBusy([&] {
      return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                              IID_IDispatch, reinterpret_cast<void**>(&global));
    });
    if (IsBusyRefusal(hr)) throw BusyRefusal();
    if (FAILED(hr)) throw CallRefused(HresultText(hr));
    ObjectPtr object = BindGlobal(global, g_application.lock());
    global->Release();
    return object;
  });
}

void ShutdownCom() {
  g_application.reset();
  ReleaseEveryObject();
  if (g_initialized) {
    RevokeBusyFilter();
    CoUninitialize();
  }
  g_initialized = false;
}

}  // namespace automation::com
