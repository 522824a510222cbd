/*
 * Writes and removes the machine-wide registry entries and the type library through which COM
 * reaches this server. Register sets the class keys first, then builds a library file beside the
 * executable, loads it back and registers it, stopping at the first failure with the earlier
 * entries left in place. Unregister deletes the key trees and the library's registration but
 * leaves the library file on disk. Failures travel as text, and an empty string means success.
 */
#include "com_server/registration.h"

#include <windows.h>
// After windows.h.
#include <oleauto.h>

#include "automation/com/hresult_text.h"
#include "automation/utf16.h"
#include "engine/objects/excel_global.h"

namespace com_server {

namespace {

using automation::Widen;

// {5E7A1C2B-3D4F-4A6B-8C9D-0E1F2A3B4C5D}: the type library of the test server.
const GUID kLibraryId = {
    0x5e7a1c2b, 0x3d4f, 0x4a6b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x5d}};

std::string SetValue(const std::wstring& key, const std::wstring& value) {
  HKEY handle;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0, nullptr,
                            0, KEY_WRITE, nullptr, &handle, nullptr);
  if (rc != ERROR_SUCCESS) return "cannot create " + automation::Narrow(key);
  // A null value name sets the key's default value. The size is in bytes and includes the
  // terminating null, as REG_SZ data expects: three characters take 8 bytes.
  rc = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return rc == ERROR_SUCCESS ? "" : "cannot write " + automation::Narrow(key);
}

std::string Failed(const char* what, HRESULT hr) {
  return std::string(what) + ": " + automation::com::HresultText(hr);
}

// A library holding one dispinterface, _Global, with the global object's interface id
// and IDispatch as its base, saved next to the server and registered.
std::string RegisterTypeLibrary(const std::wstring& path) {
  ICreateTypeLib2* library = nullptr;
  HRESULT hr = CreateTypeLib2(SYS_WIN64, path.c_str(), &library);
  if (FAILED(hr)) return Failed("CreateTypeLib2", hr);
  library->SetGuid(kLibraryId);
  library->SetName(const_cast<LPOLESTR>(L"ReportsTestServer"));
  library->SetVersion(1, 0);
  ICreateTypeInfo* info = nullptr;
  hr = library->CreateTypeInfo(const_cast<LPOLESTR>(L"_Global"), TKIND_DISPATCH, &info);
  if (FAILED(hr)) {
    library->Release();
    return Failed("CreateTypeInfo", hr);
  }
  GUID interface_id;
  CLSIDFromString(Widen(engine::kGlobalInterfaceId).c_str(), &interface_id);
  info->SetGuid(interface_id);
  ITypeLib* standard = nullptr;
  ITypeInfo* dispatch_info = nullptr;
  HREFTYPE base = 0;
  // From here each step runs only if the ones before it succeeded, so hr keeps the first failure
  // while the releases below run either way.
  hr = LoadTypeLib(L"stdole2.tlb", &standard);
  if (SUCCEEDED(hr)) hr = standard->GetTypeInfoOfGuid(IID_IDispatch, &dispatch_info);
  // AddRefTypeInfo yields a handle to IDispatch that is valid inside this library, and AddImplType
  // needs that handle to name the base.
  if (SUCCEEDED(hr)) hr = info->AddRefTypeInfo(dispatch_info, &base);
  if (SUCCEEDED(hr)) hr = info->AddImplType(0, base);
  if (SUCCEEDED(hr)) hr = info->LayOut();
  if (SUCCEEDED(hr)) hr = library->SaveAllChanges();
  if (dispatch_info) dispatch_info->Release();
  if (standard) standard->Release();
  info->Release();
  library->Release();
  if (FAILED(hr)) return Failed("building the type library", hr);
  ITypeLib* saved = nullptr;
  // REGKIND_NONE loads the saved file without registering it, which leaves registration to the
  // explicit call below and its own error text.
  hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &saved);
  if (FAILED(hr)) return Failed("LoadTypeLibEx", hr);
  hr = RegisterTypeLib(saved, const_cast<LPOLESTR>(path.c_str()), nullptr);
  saved->Release();
  return FAILED(hr) ? Failed("RegisterTypeLib", hr) : "";
}

}  // namespace

std::string Register(const std::wstring& exe_path) {
  // The quotes keep a path containing spaces together as one program name in the LocalServer32
  // command line.
  const std::wstring server = L"\"" + exe_path + L"\"";
  const std::wstring application = Widen(kApplicationClassId);
  const std::wstring global = Widen(engine::kGlobalClassId);
  for (const auto& [key, value] : {
           std::pair{Widen(kProgId) + L"\\CLSID", application},
           std::pair{L"CLSID\\" + application + L"\\LocalServer32", server},
           std::pair{L"CLSID\\" + application + L"\\ProgID", Widen(kProgId)},
           std::pair{L"CLSID\\" + global + L"\\LocalServer32", server},
       }) {
    if (std::string error = SetValue(key, value); !error.empty()) return error;
  }
  // The +1 keeps the separator, so C:\x\server.exe gives C:\x\reports_test_server.tlb; with no
  // separator, npos + 1 wraps to 0 and the bare file name is used.
  std::wstring library =
      exe_path.substr(0, exe_path.find_last_of(L"\\/") + 1) + L"reports_test_server.tlb";
  return RegisterTypeLibrary(library);
}

std::string Unregister() {
  const std::wstring application = Widen(kApplicationClassId);
  const std::wstring global = Widen(engine::kGlobalClassId);
  for (const std::wstring& key : {Widen(kProgId), L"CLSID\\" + application, L"CLSID\\" + global}) {
    // Deleting the tree also removes the subkeys Register made, such as LocalServer32 and ProgID.
    // The result is ignored, so a key that is already gone is no error.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str());
  }
  // The id, version 1.0 and SYS_WIN64 must stay in step with what RegisterTypeLibrary puts in the
  // library.
  UnRegisterTypeLib(kLibraryId, 1, 0, 0, SYS_WIN64);
  return "";
}

}  // namespace com_server
