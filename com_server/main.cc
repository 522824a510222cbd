// A local COM server for testing the COM carrier: the builtin engine, served as
// "Excel.Application" and as the global object's class, with arguments marshalled
// across processes as they are to the real application.
//
//   reports_test_server.exe /RegServer     registers it (HKLM, plus a type library)
//   reports_test_server.exe /UnregServer   removes the registration
//   (started by COM with -Embedding)       serves until its last object is released
//
// As the application does when COM starts it, the server works in a folder of its own
// (its .exe's), not the client's: a relative path reaches it only resolved by the client.
// REPORTS_TEST_SERVER_BUSY=N:P makes it answer as a busy application (busy_filter.h).
//
// Showing the application (Visible = True) writes the workbook as the builtin engine
// does, into REPORT_OUTPUT_DIR, named <export>-server.xlsx; the settings are read from the
// environment, which under wine the server inherits from the client that started it.
// REPORTS_TEST_OTHER_INSTANCE serves the global object from a second instance
// (other_instance.h).
#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "automation/com/dispatch_server.h"
#include "automation/dispatch.h"
#include "automation/utf16.h"
#include "com_server/busy_filter.h"
#include "com_server/other_instance.h"
#include "com_server/registration.h"
#include "engine/objects/application.h"
#include "engine/objects/excel_global.h"
#include "engine/progress.h"
#include "engine/server.h"
#include "launcher/platform.h"
#include "launcher/settings.h"

namespace {

using automation::Widen;

DWORD g_main_thread = 0;
bool g_served_any = false;

GUID GuidOf(const char* text) {
  GUID guid;
  CLSIDFromString(Widen(text).c_str(), &guid);
  return guid;
}

void ObjectCreated() {
  g_served_any = true;
  CoAddRefServerProcess();
}

// Wine's CoReleaseServerProcess only counts (it does not suspend the class objects at
// 0): the server leaves its loop and revokes them itself.
void ObjectDestroyed() {
  if (CoReleaseServerProcess() == 0) PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
}

// Makes the folder of the server's .exe its current folder.
void EnterOwnFolder() {
  std::wstring path(MAX_PATH * 4, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) SetCurrentDirectoryW(path.substr(0, slash).c_str());
}

int Serve() {
  EnterOwnFolder();
  launcher::Settings settings;
  std::string refused;
  if (!launcher::ReadSettingsFromEnvironment(&settings, &refused)) {
    std::fprintf(stderr, "reports_test_server: %s\n", refused.c_str());
    return 2;
  }
  // The path the engine prints when it writes a workbook goes to a file of its own: a
  // server's output is nobody's to read, and it may share the client's console.
  // A server started by COM has no standard output to print the workbook's path on.
  settings.application.print_path = false;
  engine::StartProgress("reports_test_server", false);  // names the notes it prints
  engine::InstallServer("server", settings.application);

  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return 1;
  g_main_thread = GetCurrentThreadId();
  automation::com::SetServerLifetime({ObjectCreated, ObjectDestroyed});

  static const IID kGlobalInterface = GuidOf(engine::kGlobalInterfaceId);
  if (const char* busy = launcher::EnvironmentValue("REPORTS_TEST_SERVER_BUSY"); busy && *busy) {
    com_server::BusySpell spell;
    if (!com_server::ParseBusySpell(busy, &spell)) {
      std::fprintf(stderr, "reports_test_server: REPORTS_TEST_SERVER_BUSY takes N:P\n");
      return 2;
    }
    com_server::RegisterBusyFilter(spell, IID_IDispatch, kGlobalInterface);
  }
  IClassFactory* application = automation::com::MakeClassFactory(
      [](REFIID) { return automation::CreateObject("Excel.Application", "ExcelApp").object(); });
  // The global object answers IDispatch and its own interface alike.
  IClassFactory* global = automation::com::MakeClassFactory(
      [](REFIID) -> automation::ObjectPtr {
        if (automation::ObjectPtr other = com_server::OtherInstance()) {
          com_server::NoteGlobalServed();
          return engine::MakeGlobal(engine::kGlobalInterfaceId, other);
        }
        return automation::CreateObjectByClassId(engine::kGlobalClassId,
                                                 engine::kGlobalInterfaceId);
      },
      &kGlobalInterface);
  DWORD cookies[2] = {};
  CoRegisterClassObject(GuidOf(com_server::kApplicationClassId), application, CLSCTX_LOCAL_SERVER,
                        REGCLS_MULTIPLEUSE, &cookies[0]);
  CoRegisterClassObject(GuidOf(engine::kGlobalClassId), global, CLSCTX_LOCAL_SERVER,
                        REGCLS_MULTIPLEUSE, &cookies[1]);

  // Pump messages (an apartment-threaded server needs it) until the last object is gone;
  // a server that is started but never asked for an object leaves after 30 s.
  const ULONGLONG started = GetTickCount64();
  for (;;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    MSG message;
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) quit = true;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (quit || (!g_served_any && GetTickCount64() - started > 30000)) break;
  }
  CoRevokeClassObject(cookies[0]);
  CoRevokeClassObject(cookies[1]);
  com_server::EndOtherInstance();
  application->Release();
  global->Release();
  CoUninitialize();
  return 0;
}

}  // namespace

int main() {
  std::wstring line = GetCommandLineW();
  auto has = [&](const wchar_t* word) {
    std::wstring lower = line;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    return lower.find(word) != std::wstring::npos;
  };
  if (has(L"/regserver") || has(L"/unregserver")) {
    wchar_t path[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::string error =
        has(L"/unregserver") ? com_server::Unregister() : com_server::Register(path);
    if (!error.empty()) {
      std::fprintf(stderr, "reports_test_server: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Serve();
}
