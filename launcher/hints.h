// What a user can do about a failed run: a hint keyed by the member that failed and
// words of its reason, appended to the one-line failure message.
#ifndef LAUNCHER_HINTS_H_
#define LAUNCHER_HINTS_H_

#include <string>

#include "automation/dispatch.h"

namespace launcher {

// A report's own hints, for steps that only it can explain (which column of the export
// a chart sheet's name comes from); "" when it has none for this failure.
using ReportHint = std::string (*)(const automation::AutomationError& error);

// The hints every report shares: the export file, its headings, the output folder.
std::string CommonHint(const automation::AutomationError& error);

// The hints of the two chart reports: the chart sheet's name joins the first two items
// of the export's fourth column, and the chart shows the first `rows` items of its first.
std::string ChartHint(const automation::AutomationError& error, int rows);

// The text between the first pair of double quotes after `after` in `text`, or "".
std::string QuotedAfter(const std::string& text, const std::string& after);

}  // namespace launcher

#endif  // LAUNCHER_HINTS_H_
