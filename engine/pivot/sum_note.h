// What a summed data field leaves out: the text fields of its source column. An export
// whose quantities are zero-padded ("000012") keeps them as text, and a sum of them is
// quietly zero; the run tells its user once, when the table is written.
#ifndef ENGINE_PIVOT_SUM_NOTE_H_
#define ENGINE_PIVOT_SUM_NOTE_H_

#include <string>

#include "engine/pivot/pivot_table.h"

namespace engine::pivot {

// The note on the text fields that the sum of `table`'s data field leaves out: how many
// there are, the column's heading, the line of the export and the text of the first;
// `suggest_general` adds that REPORT_NUMBERS=general reads zero-padded numbers as
// numbers. "" when the table sums no column, or its column holds no text field.
std::string TextLeftOutOfSum(const PivotTableState& table, bool suggest_general);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_SUM_NOTE_H_
