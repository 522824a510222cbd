// What a user can do about a failed run: a hint chosen by the cause the failure carries
// (automation/cause.h), appended to the one-line failure message. A reworded message
// keeps its hint, since no hint depends on the message's words.
#ifndef LAUNCHER_HINTS_H_
#define LAUNCHER_HINTS_H_

#include <string>

#include "automation/dispatch.h"

namespace launcher {

// A report's own hints, for steps that only it can explain (which column of the export
// a chart sheet's name comes from); "" when it has none for this failure.
using ReportHint = std::string (*)(const automation::AutomationError& error);

// The hints every report shares: the export file, its headings, the output folder, the
// run's own output. "" for a cause that only a report can explain, and for none.
std::string CommonHint(const automation::AutomationError& error);

// The hints of the two chart reports: the chart sheet's name joins the first two items
// of the export's fourth column, and the chart shows the first `rows` items of its first.
std::string ChartHint(const automation::AutomationError& error, int rows);

}  // namespace launcher

#endif  // LAUNCHER_HINTS_H_
