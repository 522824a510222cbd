// The call trace: with REPORT_TRACE=FILE (or "-" for stderr) every late-bound call is
// written as one line, "<kind> <object> <member> <arguments>", arguments in the member's
// own order as passed (named ones as Name:=value). Tests hold a run against its steps.
#ifndef AUTOMATION_TRACE_H_
#define AUTOMATION_TRACE_H_

#include <string>
#include <string_view>

namespace automation {

// Opens the trace named by REPORT_TRACE, if set. Returns false with `error` filled when
// the trace file cannot be created.
bool OpenTraceFromEnvironment(std::string* error);
bool TraceEnabled();
void TraceLine(std::string_view line);
void CloseTrace();

}  // namespace automation

#endif  // AUTOMATION_TRACE_H_
