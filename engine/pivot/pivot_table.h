// A pivot table as the engine keeps it: its cache, the state of each field (area,
// subtotals, hidden items, order), the one data field, the table options and the last
// layout. Members change the state and mark the table dirty; Settle lays a dirty table
// out into its sheet's cells and refreshes the definition the writer reads, or returns
// why the table does not fit.
#ifndef ENGINE_PIVOT_PIVOT_TABLE_H_
#define ENGINE_PIVOT_PIVOT_TABLE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/pivot/layout.h"
#include "engine/pivot/pivot_cache.h"
#include "model/pivot_definition.h"
#include "model/workbook.h"

namespace engine {

namespace pivot {

// Why a table was not laid out, in words; empty when it was.
struct [[nodiscard]] LayoutRefusal {
  std::string reason;
};

}  // namespace pivot

class PivotTableState {
 public:
  std::string name;
  Worksheet* sheet = nullptr;  // the sheet holding the table
  Worksheet* source_sheet = nullptr;
  Area source;
  // Shared with the definition of the last layout, which lists its items.
  std::shared_ptr<PivotCache> cache = std::make_shared<PivotCache>();
  std::vector<PivotField> fields;  // one per cache field
  std::vector<int> row_fields, column_fields;
  PivotDataField data;
  bool row_grand = true, column_grand = true;
  bool autoformat = true;  // HasAutoFormat: each layout fits the table's columns
  std::string null_string;
  bool dirty = true;
  pivot::Layout layout;  // where the last layout lies; its lines are the definition's
  std::map<int, double> fitted_widths;               // the widths the last layout fitted, by column
  std::shared_ptr<PivotTableDefinition> definition;  // also held by sheet->pivot_tables()

  bool has_data() const { return data.source >= 0; }
  // The display order of field `f`, built on first use.
  const std::vector<uint32_t>& Order(int f);
  // Reorders field `f`: ascending or descending by its labels, the blank item last.
  void Sort(int f, bool ascending);
  // The field's name or the data caption, for messages.
  const std::string& FieldName(int f) const { return cache->fields[f].name; }
  // "Sum of X" / "Count of X" for `function` on source field `f`.
  std::string AutomaticCaption(int f, DataFunction function) const;

  // Lays the table out if it changed since the last layout. A table that would not fit
  // on its sheet is left as it was, still to be laid out, and the refusal says why.
  pivot::LayoutRefusal Settle(Workbook& book);
};

namespace pivot {
// Computes the layout of `table`, writes it into the table's sheet (clearing the cells
// of the previous layout) and refreshes the definition; or, when the table would not fit
// on the sheet, changes nothing and says why.
LayoutRefusal LayOut(PivotTableState& table, Workbook& book);

// How the layout groups the records by their axis items: as it chooses for each table
// (an index of the item combinations when they are few, else sorting), or one way for
// every table, so that tests can hold each way to the same results. kSortedRanked sorts
// and renumbers the keys before every field, as it does when they outgrow 64 bits.
enum class Grouping { kChosen, kIndexed, kSorted, kSortedRanked };
void SetGrouping(Grouping grouping);
}  // namespace pivot

}  // namespace engine

#endif  // ENGINE_PIVOT_PIVOT_TABLE_H_
