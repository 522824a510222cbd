// The collation of pivot items (engine/pivot/item_text.h says the order it makes).
//
// Building a tailoring from its rules takes ICU most of a small run's instructions, and
// ICU's rule builder crashes where an allocation fails; so the programs load the
// tailoring from a binary image that tools/gen_item_collation made of the rules with the
// same ICU release (engine/pivot/item_collation_image.cc, committed, and checked against
// the generator by the test item_collation_image_is_current). Where the running ICU is
// another release, or refuses the image, the collation is built from the rules, with the
// same order.
#ifndef ENGINE_PIVOT_ITEM_COLLATION_H_
#define ENGINE_PIVOT_ITEM_COLLATION_H_

#include <unicode/coll.h>

#include <cstdint>
#include <memory>
#include <span>

#include "engine/pivot/item_collation_rules.h"

namespace engine::pivot {

// The image of the rules' tailoring, and the ICU release that made it ("72.1").
extern const uint8_t kItemCollationImage[];
extern const size_t kItemCollationImageSize;
extern const char kItemCollationIcuVersion[];

// The item collation, at secondary strength: loaded from `image` when the running ICU is
// release `icu_version` and accepts the image, else built from the rules. ICU reads the
// image in place: it outlives the collator.
// std::bad_alloc when memory runs out; std::runtime_error when ICU cannot build it.
std::unique_ptr<icu::Collator> MakeItemCollator(std::span<const uint8_t> image,
                                                const char* icu_version);
// The same, from the committed image.
std::unique_ptr<icu::Collator> MakeItemCollator();
// The same, always built from the rules (`rules`: the items' own, unless a test gives
// others).
std::unique_ptr<icu::Collator> MakeItemCollatorFromRules(
    const char16_t* rules = kItemCollationRules);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_ITEM_COLLATION_H_
