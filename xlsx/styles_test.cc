/*
 * Pins the exact XML that the style writers emit. The table-driven tests build engine values, run
 * one writer per case on a new XmlWriter and compare its whole text, so the order of elements and
 * attributes counts as well as their values. The stylesheet tests call StylesXml instead and
 * search its text for fragments, which leaves the parts they do not name free to change.
 */
#include <gtest/gtest.h>

#include "xlsx/parts.h"

namespace xlsx {
namespace {

TEST(XlsxStyles, FontsFillsAndCellFormats) {
  engine::Font bold12;
  bold12.bold = true;
  bold12.size = 12;
  engine::Font red_underlined;
  // Palette index 3 comes out as indexed 10, since the writer adds 7.
  red_underlined.color_index = 3;
  red_underlined.underline = engine::Underline::kDouble;
  red_underlined.italic = true;
  // In a cell fill the second field becomes fgColor and the third bgColor: 8 gives 15, and the
  // automatic colour gives 64. The grid fill below has palette colours in both, so 6 gives 13 and
  // 1 gives 8.
  engine::Fill turquoise{engine::FillPattern::kSolid, 8, engine::kColorAutomatic};
  engine::Fill grid{engine::FillPattern::kLightGrid, 6, 1};
  struct {
    // std::function gives lambdas with different captures one type, so they can share an array.
    // The captures are references to the locals above, which outlive the loop.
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
         // Three different ids (font 1, fill 2, number format 3) make a swapped field show up in
         // the output. Each id that is not 0 also brings its apply attribute; the default format
         // above has none.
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
  styles.AddFill(engine::Fill{engine::FillPattern::kSolid, 8, engine::kColorAutomatic});
  uint16_t custom = styles.AddNumberFormat("0.000\" kg\"");
  // Fill 2 is the one just added, because 0 and 1 are reserved. The expected count of 2 cellXfs
  // includes the format that a new table already holds.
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

// A differential format writes only what was set: on and off flags, the vertical
// alignment and underline by name, automatic colours as auto, a solid fill's colour by
// RGB in bgColor (where the application reads it) and in fgColor (where other readers
// do), whatever its pattern colour, and another pattern's colour in fgColor only when it
// is a palette colour.
TEST(XlsxStyles, DifferentialFormats) {
  engine::DifferentialFormat subtotal;  // the highlight fill and bold Arial font blocks
  subtotal.fill_color_index = 8;
  subtotal.pattern = engine::FillPattern::kSolid;
  subtotal.pattern_color_index = engine::kColorAutomatic;
  subtotal.font_name = "Arial";
  subtotal.bold = true;
  // False is a set value and is written as val="0"; a property left unset writes nothing.
  subtotal.italic = false;
  subtotal.font_size = 10;
  subtotal.strikethrough = false;
  // Zero is set too, so it is written as baseline rather than left out.
  subtotal.vertical_align = 0;
  subtotal.outline = false;
  subtotal.shadow = false;
  subtotal.underline = engine::Underline::kNone;
  subtotal.font_color_index = engine::kColorAutomatic;
  engine::DifferentialFormat fancy;
  fancy.underline = engine::Underline::kSingle;
  fancy.vertical_align = 2;
  fancy.font_color_index = 3;
  fancy.pattern = engine::FillPattern::kLightGrid;
  // With a pattern that is neither solid nor none, the two colours separate: the fill colour 6
  // goes to bgColor as FFFFFF00 and the pattern colour 1 to fgColor as FF000000.
  fancy.fill_color_index = 6;
  fancy.pattern_color_index = 1;
  engine::DifferentialFormat cleared;
  cleared.pattern = engine::FillPattern::kNone;
  // The none pattern drops this colour, leaving an empty patternFill.
  cleared.fill_color_index = 8;
  engine::DifferentialFormat italic;
  italic.italic = true;
  engine::DifferentialFormat red_pattern_colour;  // not shown by a solid fill
  red_pattern_colour.pattern = engine::FillPattern::kSolid;
  red_pattern_colour.fill_color_index = 6;
  red_pattern_colour.pattern_color_index = 3;
  engine::DifferentialFormat colour_only;  // no pattern named: solid to the application
  colour_only.fill_color_index = 4;
  engine::DifferentialFormat automatic;  // a solid fill of the automatic colour
  automatic.pattern = engine::FillPattern::kSolid;
  // The automatic colour lies outside the palette range 1 to 56, so neither fgColor nor bgColor is
  // written.
  automatic.fill_color_index = engine::kColorAutomatic;
  struct {
    // A reference member avoids a copy. The unnamed default format in the last case lives as long
    // as the array, because brace initialisation extends its lifetime.
    const engine::DifferentialFormat& dxf;
    const char* xml;
  } cases[] = {
      {subtotal,
       "<dxf><font><b/><i val=\"0\"/><strike val=\"0\"/><outline val=\"0\"/><shadow val=\"0\"/>"
       "<u val=\"none\"/><vertAlign val=\"baseline\"/><sz val=\"10\"/><color auto=\"1\"/>"
       "<name val=\"Arial\"/></font><fill><patternFill patternType=\"solid\">"
       "<fgColor rgb=\"FF00FFFF\"/><bgColor rgb=\"FF00FFFF\"/></patternFill></fill></dxf>"},
      {red_pattern_colour,
       "<dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/>"
       "<bgColor rgb=\"FFFFFF00\"/></patternFill></fill></dxf>"},
      {colour_only,
       "<dxf><fill><patternFill><fgColor rgb=\"FF00FF00\"/><bgColor rgb=\"FF00FF00\"/>"
       "</patternFill></fill></dxf>"},
      {automatic, "<dxf><fill><patternFill patternType=\"solid\"/></fill></dxf>"},
      {fancy,
       "<dxf><font><u val=\"single\"/><vertAlign val=\"subscript\"/><color indexed=\"10\"/>"
       "</font><fill><patternFill patternType=\"lightGrid\"><fgColor rgb=\"FF000000\"/>"
       "<bgColor rgb=\"FFFFFF00\"/></patternFill></fill></dxf>"},
      {cleared, "<dxf><fill><patternFill patternType=\"none\"/></fill></dxf>"},
      {italic, "<dxf><font><i/></font></dxf>"},
      {engine::DifferentialFormat{}, "<dxf></dxf>"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    XmlWriter w;
    WriteDxf(w, cases[i].dxf);
    EXPECT_EQ(w.str(), cases[i].xml) << "case " << i;
  }
  // The dxfs follow cellStyles; without any there is no dxfs element.
  engine::StyleTable styles;
  EXPECT_EQ(StylesXml(styles).find("dxfs"), std::string::npos);
  std::string xml = StylesXml(styles, {italic, cleared});
  // The fragment runs across the element boundary, so it checks that dxfs comes directly after
  // cellStyles, that the count is 2 and that the formats keep the order of the vector.
  EXPECT_NE(xml.find("</cellStyles><dxfs count=\"2\"><dxf><font><i/></font></dxf><dxf><fill>"),
            std::string::npos)
      << xml;
}

}  // namespace
}  // namespace xlsx
