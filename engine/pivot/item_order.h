// The order of a field's items. Ascending: numbers (dates are numbers) < texts without
// regard to case, weekday and month names (Sun..Sat, Sunday..Saturday, Jan..Dec,
// January..December) in calendar order ahead of other texts < FALSE < TRUE < errors.
// The blank item is last in either direction.
#ifndef ENGINE_PIVOT_ITEM_ORDER_H_
#define ENGINE_PIVOT_ITEM_ORDER_H_

#include <cstdint>
#include <vector>

#include "engine/pivot/pivot_cache.h"

namespace engine::pivot {

// The item codes of `field` in display order.
std::vector<uint32_t> SortedItems(const CacheField& field, bool ascending);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_ITEM_ORDER_H_
