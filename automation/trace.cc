#include "automation/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace automation {

namespace {
FILE* g_trace = nullptr;
bool g_owned = false;
std::string g_failure;  // the start of the message when a line cannot be written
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
  g_trace = std::fopen(target.c_str(), "wb");
  if (!g_trace) {
    *error = "cannot write the trace file '" + target + "': " + std::strerror(errno);
    return false;
  }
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
