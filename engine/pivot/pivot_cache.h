// Filling the pivot cache (model/pivot_fields.h): every column of a table's source,
// taken when the table is created and dictionary-encoded once, when first needed. Each
// distinct value of a column is one item (texts compared without regard to case as
// item_text.h folds them, captioned as first seen).
#ifndef ENGINE_PIVOT_PIVOT_CACHE_H_
#define ENGINE_PIVOT_PIVOT_CACHE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/pivot_fields.h"
#include "model/workbook.h"

namespace engine::pivot {

using ItemKind = PivotCacheItem::Kind;

// Encodes field `f` of `cache` (its items and codes) unless it is already; the items
// and codes are the same whenever this happens.
PivotCacheField& Encode(PivotCache& cache, size_t f);

// Takes the rows of `area` below its first row into `cache`, with what each column
// holds; `names` names the columns. Fields are encoded when first needed.
void BuildCache(const Workbook& book, const Worksheet& sheet, const Area& area,
                std::vector<std::string> names, PivotCache* cache);

// The caption of an item as its label shows it: "(blank)", "TRUE", "#N/A", "1/5/2024".
std::string ItemCaption(const PivotCache& cache, const PivotCacheItem& item,
                        const StyleTable& styles);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_PIVOT_CACHE_H_
