// The call trace: with REPORT_TRACE=FILE (or "-" for stderr) every late-bound call is
// written as one line, "<kind> <object> <member> <arguments>", arguments in the member's
// own order as passed (named ones as Name:=value). Tests hold a run against its steps.
// A line that cannot be written (a full disk) ends the run: a trace is never cut short
// without a word.
#ifndef AUTOMATION_TRACE_H_
#define AUTOMATION_TRACE_H_

#include <string>
#include <string_view>

namespace automation {

// Opens the trace: `target` names a file, "-" stands for stderr, "" for no trace.
// Returns false with `error` filled when the file cannot be created.
bool OpenTrace(const std::string& target, std::string* error);
bool TraceEnabled();
// Writes one line and flushes it. Returns false with `error` filled (naming the trace
// file) when it cannot be written.
bool TraceLine(std::string_view line, std::string* error);
void CloseTrace();

}  // namespace automation

#endif  // AUTOMATION_TRACE_H_
