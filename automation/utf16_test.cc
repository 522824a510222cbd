#include "automation/utf16.h"

#include <gtest/gtest.h>

namespace automation {
namespace {

TEST(Utf16, WellFormedTextRoundTrips) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Sheet1", u"Sheet1"},
      {"Z:\\exports\\spend.txt", u"Z:\\exports\\spend.txt"},
      {"caf\xC3\xA9", u"caf\u00E9"},                          // two bytes
      {"\xE2\x82\xAC 5", u"\u20AC 5"},                        // three bytes
      {"\xF0\x9F\x93\x8A", u"\U0001F4CA"},                    // four bytes: a surrogate pair
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},  // the ends of the planes
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},   // an embedded NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\x80", u"\uFFFD"},                                // a stray continuation byte
      {"a\xC3", u"a\uFFFD"},                              // cut at the end
      {"\xC3(", u"\uFFFD("},                              // cut before an ASCII byte, which is kept
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong slash
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong in three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE9t\xE9", u"\uFFFDt\uFFFD"},                    // Windows-1252 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  // Lone surrogates in UTF-16 become U+FFFD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'b'}),
            "\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
            "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

}  // namespace
}  // namespace automation
