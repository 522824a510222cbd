// The item collation loaded from its committed image orders and merges texts exactly as
// the one built from the rules, and an image the running ICU refuses falls back to the
// rules.
#include "engine/pivot/item_collation.h"

#include <gtest/gtest.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::pivot {
namespace {

// Texts on each side of every rule: the reordered groups, the punctuation placed after the
// space, the ignorable hyphen and apostrophe, case, accents, other scripts, currency.
const char* const kTexts[] = {
    "",     " ",    "!",      "\"",      "#",     "$",     "%",      "&",      "(",    ")",
    "*",    ",",    ".",      "/",       ":",     ";",     "?",      "@",      "[",    "\\",
    "]",    "^",    "_",      "`",       "{",     "|",     "}",      "~",      "+",    "<",
    "=",    ">",    "-",      "'",       "0",     "9",     "10",     "x y",    "x-y",  "x'y",
    "xy",   "XY",   "a",      "A",       "á",     "Á",     "ä",      "b",      "z",    "Zürich",
    "Évry", "Evry", "straße", "STRASSE", "ωmega", "ΩMEGA", "Яблоко", "яблоко", "Աշոտ", "€",
    "£",    "¥",    "§",      "«",       "—",     "½",     "Ⅻ",      "日本",   "한국", "x\u00ADy",
    "ǅ",    "ﬁ",    "e\u0301"};

// The sort key of each text under `collator`.
std::vector<std::string> Keys(const icu::Collator& collator) {
  std::vector<std::string> keys;
  for (const char* text : kTexts) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    int32_t size = collator.getSortKey(s, nullptr, 0);
    std::string key(size, '\0');
    collator.getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), size);
    keys.push_back(key);
  }
  return keys;
}

// Whether `collator` was built from the rules: one loaded from an image holds none.
bool BuiltFromRules(const icu::Collator& collator) {
  return !static_cast<const icu::RuleBasedCollator&>(collator).getRules().isEmpty();
}

TEST(ItemCollation, TheImageMakesTheKeysOfTheRules) {
  std::unique_ptr<icu::Collator> rules = MakeItemCollatorFromRules();
  ASSERT_TRUE(BuiltFromRules(*rules));
  std::unique_ptr<icu::Collator> collator = MakeItemCollator();
  EXPECT_FALSE(BuiltFromRules(*collator)) << "the image was refused";
  EXPECT_EQ(Keys(*collator), Keys(*rules));
  // Secondary strength: case is ignored, accents count.
  EXPECT_EQ(collator->compare(u"XY", u"xy"), UCOL_EQUAL);
  EXPECT_EQ(collator->compare(u"a", u"á"), UCOL_LESS);
}

TEST(ItemCollation, ARefusedImageFallsBackOnTheRules) {
  const std::vector<std::string> from_rules = Keys(*MakeItemCollatorFromRules());
  std::span<const uint8_t> image(kItemCollationImage, kItemCollationImageSize);
  alignas(16) static const uint8_t kNoImage[64] = {};
  struct Case {
    const char* name;
    std::span<const uint8_t> image;
    const char* icu_version;
  } cases[] = {
      {"another ICU release: the image is not even offered", image, "1.0"},
      {"bytes that are no image", kNoImage, kItemCollationIcuVersion},
      {"the image cut short", image.first(32), kItemCollationIcuVersion},
  };
  for (const Case& c : cases) {
    std::unique_ptr<icu::Collator> collator = MakeItemCollator(c.image, c.icu_version);
    EXPECT_TRUE(BuiltFromRules(*collator)) << c.name;
    EXPECT_EQ(Keys(*collator), from_rules) << c.name;
  }
}

// Rules the builder refuses end in the collation's own error, never in a collator left
// half-built: the builder's status is read after the builder ran.
TEST(ItemCollation, RulesThatDoNotBuildAreAnError) {
  for (const char16_t* rules : {u"&a<<<", u"[reorder nosuchscript]", u"&[before 9]a<b"}) {
    try {
      MakeItemCollatorFromRules(rules);
      ADD_FAILURE() << "no error for rules of " << std::char_traits<char16_t>::length(rules)
                    << " units";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("the item collation cannot be built: U_", 0), 0u)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace engine::pivot
