// The item texts' folding and order without ICU, for the Windows build (there is no
// ICU to link there). For ASCII texts the order and identity are exactly those of
// item_text.h. Beyond ASCII it is plainer: case folding covers Latin-1, Latin
// Extended-A, Greek and Cyrillic; other characters sort after the ASCII letters by code
// point, and accented letters do not sort with their base letter.
#ifndef ENGINE_PIVOT_PLAIN_ITEM_TEXT_H_
#define ENGINE_PIVOT_PLAIN_ITEM_TEXT_H_

#include <string>
#include <string_view>

namespace engine::pivot {

std::string PlainFoldCase(std::string_view text);
void AppendPlainSortKey(std::string_view text, std::string* key);

// Appends the tie-break of both orders: hyphens and apostrophes are ignored until two
// texts compare equal without them, and then the text without them comes first.
void AppendHyphenTieBreak(std::string_view text, std::string* key);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_PLAIN_ITEM_TEXT_H_
