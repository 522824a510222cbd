// Grouping a table's records by the items of its axis fields: each combination of items
// that occurs, with one record showing it and what its data values add up to.
#ifndef ENGINE_PIVOT_GROUPING_H_
#define ENGINE_PIVOT_GROUPING_H_

#include <cstdint>
#include <vector>

#include "engine/pivot/layout.h"

namespace engine::pivot {

// The record of a group that the blank tail alone shows.
constexpr uint32_t kTailRecord = 0xFFFFFFFFu;

// The combinations of axis items that occur, each with one record showing it
// (kTailRecord: the blank tail) and the aggregate of its data values. A sheet's rows
// number fewer than 32 bits count.
struct Groups {
  std::vector<uint32_t> record;
  std::vector<Aggregate> aggs;
  bool in_display_order = false;  // made by sorting: in the axis fields' display order
};

// The groups of the records of `table` by the items of the fields `axis` (row fields,
// then column fields), hidden items left out; the fields must be encoded and ordered.
Groups Group(const PivotTableState& table, const std::vector<int>& axis);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_GROUPING_H_
