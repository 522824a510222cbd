#include "automation/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace automation {

namespace {
FILE* g_trace = nullptr;
bool g_owned = false;
}  // namespace

bool OpenTraceFromEnvironment(std::string* error) {
  const char* target = std::getenv("REPORT_TRACE");
  if (!target || !*target) return true;
  if (std::strcmp(target, "-") == 0) {
    g_trace = stderr;
    return true;
  }
  g_trace = std::fopen(target, "w");
  if (!g_trace) {
    *error = std::string("cannot write the trace file '") + target + "': " + std::strerror(errno);
    return false;
  }
  g_owned = true;
  return true;
}

bool TraceEnabled() { return g_trace != nullptr; }

void TraceLine(std::string_view line) {
  if (!g_trace) return;
  std::fwrite(line.data(), 1, line.size(), g_trace);
  std::fputc('\n', g_trace);
  std::fflush(g_trace);
}

void CloseTrace() {
  if (g_trace && g_owned) std::fclose(g_trace);
  g_trace = nullptr;
  g_owned = false;
}

}  // namespace automation
