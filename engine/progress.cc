#include "engine/progress.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

// A steady clock does not jump when the system time is set; only differences between two values
// mean anything.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct State {
  std::string program;
  double start = Now();
  double last_update = 0;
  bool terminal = false;
  bool shown = false;
  bool timings = false;
  std::mutex mu;  // guards phases: workers add their time too
  // The phases in the order first seen, by the names' literals: a phase's time is added
  // where it ends, in destructors too, so that adding it allocates nothing and cannot
  // fail. A run has a dozen phases; one past the table's room goes unmeasured.
  std::array<std::pair<const char*, double>, 32> phases;
  size_t phase_count = 0;
};

State& TheState() {
  static State s;
  return s;
}

}  // namespace

void StartProgress(const std::string& program, bool timings) {
  State& s = TheState();
  s.program = program;
  s.start = Now();
  s.last_update = 0;
  s.terminal = isatty(STDERR_FILENO) == 1;
  s.shown = false;
  s.timings = timings;
  std::lock_guard<std::mutex> lock(s.mu);
  s.phase_count = 0;
}

void ShowProgress(const std::string& what, double fraction) {
  State& s = TheState();
  if (!s.terminal) return;
  double now = Now();
  // Nothing is drawn in the first half second, then at most ten lines a second: after a draw at
  // 0.62 s, a call at 0.68 s is dropped and one at 0.73 s is drawn.
  if (now - s.start < 0.5 || now - s.last_update < 0.1) return;
  s.last_update = now;
  std::string line = s.program + ": " + what;
  if (fraction >= 0 && fraction <= 1) {
    line += " " + std::to_string(static_cast<int>(fraction * 100)) + "%";
  }
  // A line that wrapped could not be erased by the carriage return and clear below, which reach
  // one row only.
  if (line.size() > 78) line.resize(78);
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  s.shown = true;
}

void HideProgress() {
  State& s = TheState();
  if (s.shown) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    s.shown = false;
  }
}

void PrintNote(const std::string& text) {
  HideProgress();
  std::fprintf(stderr, "%s: note: %s\n", TheState().program.c_str(), text.c_str());
  std::fflush(stderr);
}

void FinishProgress() {
  State& s = TheState();
  HideProgress();
  if (s.timings) {
    std::lock_guard<std::mutex> lock(s.mu);
    for (size_t i = 0; i < s.phase_count; ++i) {
      const auto& [name, seconds] = s.phases[i];
      std::fprintf(stderr, "%s: %-12s %8.1f ms\n", s.program.c_str(), name, seconds * 1e3);
    }
    std::fprintf(stderr, "%s: %-12s %8.1f ms\n", s.program.c_str(), "total",
                 (Now() - s.start) * 1e3);
  }
  std::fflush(stderr);
}

// Only the pointer is kept, so the name must outlive the Phase, as a string literal does.
Phase::Phase(const char* name) : name_(name), start_(Now()) {}

Phase::~Phase() { AddPhaseTime(name_, Now() - start_); }

void AddPhaseTime(const char* phase, double elapsed) {
  // A phase entered several times adds up under one name, in the order first seen.
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  for (size_t i = 0; i < s.phase_count; ++i) {
    auto& [name, seconds] = s.phases[i];
    if (std::strcmp(name, phase) == 0) {
      seconds += elapsed;
      return;
    }
  }
  if (s.phase_count < s.phases.size()) s.phases[s.phase_count++] = {phase, elapsed};
}

}  // namespace engine
