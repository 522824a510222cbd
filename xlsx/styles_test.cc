#include <gtest/gtest.h>

#include "xlsx/parts.h"

namespace xlsx {
namespace {

TEST(XlsxStyles, FontsFillsAndCellFormats) {
  engine::Font bold12;
  bold12.bold = true;
  bold12.size = 12;
  engine::Font red_underlined;
  red_underlined.color_index = 3;
  red_underlined.underline = -4119;
  red_underlined.italic = true;
  engine::Fill turquoise{1, 8, engine::kColorAutomatic};
  engine::Fill grid{15, 6, 1};
  struct {
    std::function<void(XmlWriter&)> write;
    const char* xml;
  } cases[] = {
      {[](XmlWriter& w) { WriteFont(w, engine::Font{}); },
       "<font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font>"},
      {[&](XmlWriter& w) { WriteFont(w, bold12); },
       "<font><b/><sz val=\"12\"/><name val=\"Arial\"/><family val=\"2\"/></font>"},
      {[&](XmlWriter& w) { WriteFont(w, red_underlined); },
       "<font><i/><u val=\"double\"/><sz val=\"10\"/><color indexed=\"10\"/><name val=\"Arial\"/>"
       "<family val=\"2\"/></font>"},
      {[&](XmlWriter& w) { WriteFill(w, turquoise); },
       "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"15\"/><bgColor indexed=\"64\"/>"
       "</patternFill></fill>"},
      {[&](XmlWriter& w) { WriteFill(w, grid); },
       "<fill><patternFill patternType=\"lightGrid\"><fgColor indexed=\"13\"/>"
       "<bgColor indexed=\"8\"/></patternFill></fill>"},
      {[](XmlWriter& w) { WriteCellXf(w, engine::CellFormat{}); },
       "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"},
      {[](XmlWriter& w) {
         WriteCellXf(w, engine::CellFormat{1, 2, 3});
       },
       "<xf numFmtId=\"3\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" "
       "applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\"/>"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    XmlWriter w;
    cases[i].write(w);
    EXPECT_EQ(w.str(), cases[i].xml) << "case " << i;
  }
}

// The reserved fills come first whatever the table holds; custom formats get numFmts.
TEST(XlsxStyles, StyleSheetKeepsReservedFillsAndCustomFormats) {
  engine::StyleTable styles;
  styles.AddFill(engine::Fill{1, 8, engine::kColorAutomatic});
  uint16_t custom = styles.AddNumberFormat("0.000\" kg\"");
  styles.AddFormat(engine::CellFormat{0, 2, custom});
  std::string xml = StylesXml(styles);
  const char* expected[] = {
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000&quot; kg&quot;\"/>",
      "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\">",
      "<cellXfs count=\"2\">",
  };
  for (const char* e : expected) EXPECT_NE(xml.find(e), std::string::npos) << e << "\n" << xml;
}

}  // namespace
}  // namespace xlsx
