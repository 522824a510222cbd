// The order of a field's items. Ascending: numbers (dates are numbers) < texts, weekday
// and month names (Sun..Sat, Sunday..Saturday, Jan..Dec, January..December, case
// ignored) in calendar order ahead of other texts, which are in the collation order of
// item_text.h < FALSE < TRUE < errors. The blank item is last in either direction.
#ifndef ENGINE_PIVOT_ITEM_ORDER_H_
#define ENGINE_PIVOT_ITEM_ORDER_H_

#include <cstdint>
#include <vector>

#include "engine/pivot/pivot_cache.h"

namespace engine::pivot {

// The item codes of `field` (a field of `cache`) in display order.
std::vector<uint32_t> SortedItems(const PivotCache& cache, const PivotCacheField& field,
                                  bool ascending);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_ITEM_ORDER_H_
