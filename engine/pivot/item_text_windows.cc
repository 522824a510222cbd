// Windows has no ICU to link: the item texts' identity and order come from the plain
// implementation, which agrees with item_text.cc on ASCII texts.
#include "engine/pivot/item_text.h"
#include "engine/pivot/plain_item_text.h"

namespace engine::pivot {

std::string FoldCase(std::string_view text) { return PlainFoldCase(text); }

void AppendSortKey(std::string_view text, std::string* key) { AppendPlainSortKey(text, key); }

}  // namespace engine::pivot
