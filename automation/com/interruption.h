// Ctrl+C, Ctrl+Break and a closed console while a report runs through COM. Windows calls
// the console control handler on a thread of its own while the main thread may wait
// inside a call to the application, in its apartment; the handler touches nothing of
// COM. It only records the event and prints one line; from then on every call the main
// thread makes is refused (Cause::kInterrupted), so the run ends at its next call as a
// failed run does: the launcher closes the application's workbooks unsaved and quits it
// (the clean-up's own calls pass), releases every reference and exits with 130. A second
// Ctrl+C ends the program at once, with 130 too. A closed console, a logoff
// or a shutdown ends the process when the handler returns, or about 5 s after the event:
// the handler waits for the clean-up that long.
#ifndef AUTOMATION_COM_INTERRUPTION_H_
#define AUTOMATION_COM_INTERRUPTION_H_

#include <string>

namespace automation::com {

// Installs the handler for this run; `notice` is the line printed on stderr at the first
// event.
void WatchConsoleEvents(std::string notice);

// Whether calls are refused now: an event came, and the clean-up has not begun.
bool CallsRefused();
// Refuses the call when CallsRefused().
void RefuseIfInterrupted();

// Whether an event came during this run.
bool Interrupted();

// The clean-up's calls pass from now on.
void BeginCleanUp();

// The clean-up is over: the handler is removed, and a closing console may end the
// process.
void EndWatch();

}  // namespace automation::com

#endif  // AUTOMATION_COM_INTERRUPTION_H_
