#include "engine/pivot/plain_item_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/pivot/item_text.h"

namespace engine::pivot {
namespace {

std::string Key(std::string_view text, bool plain) {
  std::string key;
  plain ? AppendPlainSortKey(text, &key) : AppendSortKey(text, &key);
  return key;
}

// -1, 0 or 1 as the keys of a and b compare.
int Order(std::string_view a, std::string_view b, bool plain) {
  std::string ka = Key(a, plain), kb = Key(b, plain);
  return ka < kb ? -1 : ka == kb ? 0 : 1;
}

// The Windows build orders ASCII items exactly as the ICU build does: every pair of
// texts built from an alphabet that holds each class of character compares alike.
TEST(PlainItemText, OrdersAsciiTextsAsTheCollationDoes) {
  const std::string alphabet =
      std::string("09aZz \t\r!~+>-'\x01\x7f", 17) + "\"#$%&()*,./:;<=?@[\\]^_`{|}";
  std::vector<std::string> texts;
  for (char a : alphabet) {
    texts.push_back(std::string(1, a));
    for (char b : alphabet) texts.push_back(std::string{a, b});
  }
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (int n = static_cast<int>(random() % 6); n-- > 0;)
      t += alphabet[random() % alphabet.size()];
    texts.push_back(t);
  }
  int mismatches = 0;
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      if (Order(a, b, true) != Order(a, b, false) && ++mismatches <= 5) {
        ADD_FAILURE() << "'" << a << "' vs '" << b << "'";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PlainItemText, FoldsCaseLikeTheCollationsFolding) {
  const char* texts[] = {
      "ABC xyz",
      "\xC3\x89"
      "COLE",                              // ÉCOLE
      "\xCE\xA9MEGA \xCF\x82",             // ΩMEGA ς
      "\xD0\xAF\xD0\x81",                  // ЯЁ
      "\xC4\x80\xC4\xB9\xC5\xB8\xC5\xBF",  // ĀĹŸſ
      "stra\xC3\x9F"
      "e",                 // ß stays
      "\xC3\x97\xC3\x9E",  // × stays, Þ folds
      "bad \xC3 byte",
  };
  for (const char* t : texts) EXPECT_EQ(PlainFoldCase(t), FoldCase(t)) << t;
}

TEST(PlainItemText, OtherCharactersFollowTheAsciiLettersAndKeepNoZeroByteInTheKey) {
  EXPECT_LT(Key("zz", true), Key("\xC3\xA9", true));        // é after every ASCII letter
  EXPECT_EQ(Key("\xC3\x89", true), Key("\xC3\xA9", true));  // É = é
  std::string key = Key("\xE4\xB8\x80\xF0\x9F\x93\x8A", true);
  EXPECT_EQ(key.find('\0'), key.size() - 1);  // only the terminator
}

}  // namespace
}  // namespace engine::pivot
