// What a long run tells its user: a progress line on a terminal, notes, and phase timings.
//
// The progress line appears only when stderr is a terminal and the run has taken more
// than half a second; it updates in place ("corvane: importing export.txt 42%") and is
// cleared when the run ends. When asked for (REPORT_TIMINGS=1) each phase's wall time is
// printed on stderr at the end, to show where the time goes.
#ifndef ENGINE_PROGRESS_H_
#define ENGINE_PROGRESS_H_

#include <string>

namespace engine {

// Names the program in progress lines; starts the run's clock, with no phase measured
// yet. `timings`: print the phases' times when the run finishes.
void StartProgress(const std::string& program, bool timings);
// Shows `what` (and a percentage when 0 <= fraction <= 1); cheap to call often.
void ShowProgress(const std::string& what, double fraction = -1);
// Clears the progress line, if one is shown, so that other output starts on a clean line.
void HideProgress();
// Prints "<program>: note: <text>" on a line of its own, clearing the progress line
// first: something the user should know about a run that succeeds.
void PrintNote(const std::string& text);
// Clears the line and prints the timings, if asked for.
void FinishProgress();

// Adds `seconds` to the phase `name` (a literal: it is kept, not copied); safe to call
// from any thread (workers add the time they spend, so such a phase can exceed the wall
// time), and never fails: it allocates nothing.
void AddPhaseTime(const char* name, double seconds);

// Measures one phase of the run, from construction to destruction; nested phases are
// counted in their own right. A phase measured on several threads at once adds up.
class Phase {
 public:
  explicit Phase(const char* name);
  ~Phase();
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

 private:
  const char* name_;
  double start_;
};

}  // namespace engine

#endif  // ENGINE_PROGRESS_H_
