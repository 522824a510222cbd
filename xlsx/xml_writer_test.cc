/*
 * Table-driven checks of the XML output helpers, comparing exact strings. Escaping, the whitespace
 * test and number formatting are each tried alone, then an XmlWriter builds one small element that
 * uses escaping and number conversion together.
 */
#include "xlsx/xml_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace xlsx {
namespace {

// The flag picks the function under test, so the same input can appear twice: a quote or line feed
// stays as it is in element text but is escaped in an attribute. For "_x0041_" only the first
// underscore is replaced, which is enough to stop a reader decoding it as "A".
TEST(XlsxXmlWriter, EscapesTextAndAttributes) {
  struct {
    const char* in;
    bool attribute;
    const char* out;
  } cases[] = {
      {"plain", false, "plain"},
      {"a&b<c>d", false, "a&amp;b&lt;c&gt;d"},
      {"say \"hi\"", false, "say \"hi\""},
      {"say \"hi\"", true, "say &quot;hi&quot;"},
      {"line\nbreak\ttab", false, "line\nbreak\ttab"},
      {"line\nbreak\ttab", true, "line&#10;break&#9;tab"},
      {"cr\r\n", false, "cr_x000D_\n"},
      {"bell\x07", false, "bell_x0007_"},
      {"\x1f", true, "_x001F_"},
      {"_x0041_", false, "_x005F_x0041_"},
      {"_x00g1_", false, "_x00g1_"},  // not four hex digits: kept
      {"_x004", false, "_x004"},
      {"a_b", false, "a_b"},
      {"non-character \xEF\xBF\xBF", false, "non-character _xFFFF_"},
      {"\xEF\xBC\xA1 full-width A", false, "\xEF\xBC\xA1 full-width A"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    std::string out;
    if (c.attribute) {
      AppendAttribute(&out, c.in);
    } else {
      AppendText(&out, c.in);
    }
    EXPECT_EQ(out, c.out) << "input: " << c.in << " attribute: " << c.attribute;
  }
}

// A blank between words needs no attribute, while a line break counts anywhere; the empty string
// needs none.
TEST(XlsxXmlWriter, PreservesBlanksAndLineBreaks) {
  struct {
    const char* in;
    bool preserve;
  } cases[] = {{"North", false},     {" North", true}, {"North ", true}, {"two words", false},
               {"two\nlines", true}, {"\tx", true},    {"", false}};
  for (const auto& c : cases) EXPECT_EQ(NeedsPreserve(c.in), c.preserve) << "[" << c.in << "]";
}

// The sum 0.1 + 0.2 differs from 0.3 as a double, so it takes 17 digits. Negative zero loses its
// sign.
TEST(XlsxXmlWriter, NumbersRoundTripInShortestForm) {
  struct {
    double in;
    const char* out;
  } cases[] = {{5007, "5007"},
               {0.1, "0.1"},
               {0.1 + 0.2, "0.30000000000000004"},
               {-0.0, "0"},
               {1e20, "1e+20"},
               {-2.5e-7, "-2.5e-07"},
               {123456789012345678.0, "123456789012345680"},
               {std::numeric_limits<double>::max(), "1.7976931348623157e+308"}};
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.in), c.out) << c.out;
}

TEST(XlsxXmlWriter, WritesElementsWithEscapedAttributes) {
  XmlWriter w;
  w.Start("sheet", {{"name", "A&B \"x\""}, {"sheetId", 3}, {"w", 18.7109375}});
  w.Element("t", "1 < 2");
  // The literal 0 selects the int constructor of AttrValue, an exact match, over the const char*
  // one.
  w.Val("c:idx", 0);
  w.End("sheet");
  EXPECT_EQ(w.str(),
            "<sheet name=\"A&amp;B &quot;x&quot;\" sheetId=\"3\" w=\"18.7109375\">"
            "<t>1 &lt; 2</t><c:idx val=\"0\"/></sheet>");
}

}  // namespace
}  // namespace xlsx
