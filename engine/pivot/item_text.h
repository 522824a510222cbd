// Texts of pivot items as the application compares them (ICU does the Unicode work).
//
// Identity: two texts are one item when they are equal after simple case folding, in
// every script that has case ("école"/"ÉCOLE", "ωmega"/"ΩMEGA", "Яблоко"/"яблоко").
// Simple folding maps one character to one character, so only texts that differ letter
// for letter by case merge; "straße" and "STRASSE" stay two items, as do "Evry" and
// "Évry".
//
// Order: character by character with case ignored; digits, then space and the ASCII
// punctuation in the order ! " # $ % & ( ) * , . / : ; ? @ [ \ ] ^ _ ` { | } ~ + < = >,
// then other punctuation and symbols, then letters (currency signs other than "$" come
// ahead of the digits). Accented letters sort with their
// base letter (the unaccented one first on a tie). Hyphens and apostrophes are ignored
// except to break a tie, where the text without them comes first:
// "AB1" < "AB2" < "AB-2" < "Arles" < "coop" < "co-op".
#ifndef ENGINE_PIVOT_ITEM_TEXT_H_
#define ENGINE_PIVOT_ITEM_TEXT_H_

#include <string>
#include <string_view>

namespace engine::pivot {

// `text` (UTF-8) folded for comparison without regard to case; bytes that are not
// UTF-8 are kept as they are.
std::string FoldCase(std::string_view text);

// Whether FoldCase(text) == folded; an ASCII text is compared in place, not folded into
// a new string (a field of a million items is searched by name).
inline bool FoldsTo(std::string_view text, std::string_view folded) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Folding goes character by character: the ASCII head folds to itself, lowercased.
    if (static_cast<unsigned char>(c) >= 0x80) return FoldCase(text) == folded;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (i >= folded.size() || folded[i] != c) return false;
  }
  return text.size() == folded.size();
}

// Appends the sort key of `text` (UTF-8) to `key`: keys of two texts compare as
// byte strings in the order above.
void AppendSortKey(std::string_view text, std::string* key);

// Starts building the collation AppendSortKey uses on a thread of its own, so that the
// first sort finds it ready; later calls do nothing. Without it, the first sort builds it.
void StartItemCollation();

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_ITEM_TEXT_H_
