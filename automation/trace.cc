#include "automation/trace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "automation/utf16.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace automation {

namespace {
FILE* g_trace = nullptr;
bool g_owned = false;
std::string g_failure;  // the start of the message when a line cannot be written
const char kExists[] = "it exists, and the trace never replaces a file: name a new file";

// Creates the trace file; a name that exists, even as a symbolic link, is refused, so the
// trace can never overwrite the export, an earlier trace or what a link points to.
FILE* CreateNew(const std::string& target, std::string* error) {
  const std::string what = "cannot create the trace file '" + target + "': ";
#ifdef _WIN32
  HANDLE handle = CreateFileW(automation::Widen(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
      *error = what + kExists;
    } else {
      char text[256] = "";
      DWORD n =
          FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
      while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
      *error = what + (n ? std::string(text, n) : "error " + std::to_string(code));
    }
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    *error = what + std::strerror(errno);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "wb");
#else
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = what + (errno == EEXIST ? kExists : std::strerror(errno));
    return nullptr;
  }
  FILE* file = fdopen(fd, "wb");
#endif
  if (!file) {
    *error = what + std::strerror(errno);
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
  }
  return file;
}

}  // namespace

bool OpenTrace(const std::string& target, std::string* error) {
  CloseTrace();
  if (target.empty()) return true;
  if (target == "-") {
    g_trace = stderr;
    g_failure = "cannot write the trace to standard error";
    return true;
  }
  // Binary: the same bytes on every platform (no CR before each LF on Windows).
  g_trace = CreateNew(target, error);
  if (!g_trace) return false;
  g_owned = true;
  g_failure = "cannot write the trace file '" + target + "'";
  return true;
}

bool TraceEnabled() { return g_trace != nullptr; }

bool TraceLine(std::string_view line, std::string* error) {
  if (!g_trace) return true;
  errno = 0;
  std::fwrite(line.data(), 1, line.size(), g_trace);
  std::fputc('\n', g_trace);
  if (std::fflush(g_trace) != 0 || std::ferror(g_trace)) {
    *error = g_failure + ": " + (errno ? std::strerror(errno) : "a write failed");
    std::clearerr(g_trace);
    return false;
  }
  return true;
}

void CloseTrace() {
  if (g_trace && g_owned) std::fclose(g_trace);
  g_trace = nullptr;
  g_owned = false;
  g_failure.clear();
}

}  // namespace automation
