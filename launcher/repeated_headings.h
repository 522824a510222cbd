// Headings that stand over more than one column of the pivot tables' source, A to E. The
// pivot table names the fields of the later columns with "2", "3" ... appended, as the
// application does, so a report step that names a field by such a heading gets the first
// column's field. The run goes on as the application's would; a note says so.
#ifndef LAUNCHER_REPEATED_HEADINGS_H_
#define LAUNCHER_REPEATED_HEADINGS_H_

#include <string>
#include <vector>

namespace launcher {

// The note on `headings` (those of columns A, B, ... in order, as their cells' values
// convert to text): each repeated heading, its columns, and the names the later ones
// get; "" when no heading is repeated. Headings are compared without regard to case, as
// field names are.
std::string RepeatedHeadingsNote(const std::vector<std::string>& headings);

// The headings of DataSheet's columns A to E, read through Cells and Value; an empty
// cell, or an error value, gives an empty text.
std::vector<std::string> SourceHeadings();

}  // namespace launcher

#endif  // LAUNCHER_REPEATED_HEADINGS_H_
