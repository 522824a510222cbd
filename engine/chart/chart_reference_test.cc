/*
 * Tests the text form of chart references in both directions, driven by tables of cases. Formulas
 * go through ParseChartReference, which yields a sheet name and a list of areas or a reason for
 * refusing. The last test feeds SheetReferenceText's output back into that parser, so there writer
 * and parser must agree on quoting, unions and absolute cells. Expected areas mostly come from the
 * A1 helper, so those cases also rest on ParseA1Area.
 */
#include "engine/chart/chart_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/sheet_reference_text.h"

namespace engine {
namespace {

// Areas as "row,col,row,col" are hard to read; each case names its areas in A1.
std::vector<Area> A1(std::vector<const char*> refs) {
  std::vector<Area> out;
  for (const char* r : refs) {
    Area a;
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value; the message names the bad reference.
    EXPECT_TRUE(ParseA1Area(r, &a)) << r;
    out.push_back(a);
  }
  return out;
}

TEST(ChartReferenceParser, ReadsR1C1A1UnionsAndQuotedNames) {
  struct Case {
    const char* formula;
    // The name after unquoting, with doubled quotes made single: 'A b''s' gives A b's. In a union
    // it is the first area's spelling.
    const char* sheet;
    std::vector<Area> areas;
  };
  // The \x65 in the Donnés cases is a plain "e": written as a letter after \xA9, it would be taken
  // as one more hex digit of that escape. The last case is the sheet's far corner, as XFD is
  // 24*676 + 6*26 + 4 = 16384.
  const Case cases[] = {
      {"=Sheet1!R4C1", "Sheet1", A1({"A4"})},
      {"=Sheet1!R3C2:R3C5", "Sheet1", A1({"B3:E3"})},
      {"=Sheet1!r3c5:r3c2", "Sheet1", A1({"B3:E3"})},  // lower case, ends reversed
      {"=Sheet1!$B$3:$E$3", "Sheet1", A1({"B3:E3"})},
      {"=Sheet1!B$3", "Sheet1", A1({"B3"})},
      // A1 is read first: C3 is the cell, R2 the cell in column R.
      {"=Sheet1!C3", "Sheet1", A1({"C3"})},
      {"=Sheet1!R2", "Sheet1", A1({"R2"})},
      {"=(Sheet1!R3C2:R3C5,Sheet1!R2C6,Sheet1!R3C7:R3C10,Sheet1!R2C11)", "Sheet1",
       A1({"B3:E3", "F2", "G3:J3", "K2"})},
      {"=(Sheet1!A4)", "Sheet1", A1({"A4"})},
      // Sheet names in a union compare without regard to case; notations may mix.
      {"=(Sheet1!R3C2,sheet1!$F$2)", "Sheet1", A1({"B3", "F2"})},
      {"='APAC Vs. EMEA'!R1C1", "APAC Vs. EMEA", A1({"A1"})},
      {"='A b''s'!R1C1", "A b's", A1({"A1"})},
      {"=('x,y'!A1,'x,y'!B2)", "x,y", A1({"A1", "B2"})},
      {"=''''!A1", "'", A1({"A1"})},
      {"=Donn\xC3\xA9\x65s!A1", "Donn\xC3\xA9\x65s", A1({"A1"})},
      {"=Sheet1!R1048576C16384", "Sheet1", A1({"XFD1048576"})},
  };
  for (const Case& c : cases) {
    SheetReference ref;
    std::string why;
    // Fatal, since sheet and areas mean nothing after a refusal; it ends the whole test, so later
    // cases do not run.
    ASSERT_TRUE(ParseChartReference(c.formula, &ref, &why)) << c.formula << ": " << why;
    EXPECT_EQ(ref.sheet, c.sheet) << c.formula;
    // Vector equality also checks the order of a union's areas, which must stay as written.
    EXPECT_EQ(ref.areas, c.areas) << c.formula;
  }
}

TEST(ChartReferenceParser, RefusesWithReasons) {
  struct Case {
    const char* formula;
    const char* reason;  // a fragment of the reason
  };
  // Column 16385 is one past the last column accepted above. The row of eleven nines does not fit
  // 32 bits, yet the reason must quote it unchanged.
  const Case cases[] = {
      {"", "the reference formula is empty"},
      {"Sheet1!R4C1", "begins with \"=\""},
      {"=", "nothing follows \"=\""},
      {"=R4C1", "the reference \"R4C1\" names no sheet"},
      {"=Sheet1!", "no cells follow \"Sheet1!\""},
      {"=!A1", "the sheet name in \"!A1\" is empty"},
      {"=''!A1", "the sheet name in \"''!A1\" is empty"},
      {"=My Sheet!A1", "the sheet name \"My Sheet\" must be quoted: 'My Sheet'!"},
      {"='Sheet1!A1", "is not closed"},
      {"='Sheet1'A1", "must be followed by \"!\""},
      {"=Sheet1!R[1]C", "relative R1C1 references"},
      {"=Sheet1!RC", "relative R1C1 references"},
      {"=Sheet1!R4C[-1]", "relative R1C1 references"},
      {"=Sheet1!R0C1", "there is no row 0"},
      {"=Sheet1!R1C0", "there is no column 0"},
      {"=Sheet1!R1C16385", "column 16385 lies past the last column, 16384"},
      {"=Sheet1!R99999999999C1", "row 99999999999 lies past the last row, 1048576"},
      {"=Sheet1!R1C1:R3", "different kinds"},
      {"=Sheet1!A1B", "\"A1B\" is neither an A1 nor an R1C1 cell reference"},
      {"=Sheet1!A1 ", "is neither an A1 nor an R1C1"},
      {"=Sheet1!A1,Sheet1!B2", "a union of areas is written in parentheses"},
      {"=(Sheet1!A1,Sheet2!B2)", "lie on one sheet, but \"Sheet2\" is not \"Sheet1\""},
      {"=(Sheet1!A1", "has no closing parenthesis"},
      {"=(Sheet1!A1,)", "an area is missing between commas"},
      {"=((Sheet1!A1))", "unexpected parenthesis"},
  };
  for (const Case& c : cases) {
    SheetReference ref;
    std::string why;
    EXPECT_FALSE(ParseChartReference(c.formula, &ref, &why)) << c.formula;
    EXPECT_NE(why.find(c.reason), std::string::npos)
        << c.formula << ": expected \"" << c.reason << "\" in \"" << why << "\"";
  }
}

// Calls ParseR1C1Area directly, because ParseChartReference tries A1 first and would read "C3" as
// a single cell.
TEST(ChartReferenceParser, R1C1WholeRowsAndColumns) {
  struct Case {
    const char* text;
    Area area;
  };
  // Areas are first row, first column, last row, last column. Reversed ends are put in order, so
  // "C5:C1" spans columns 1 to 5.
  const Case cases[] = {
      {"R2:R4", Area{2, 1, 4, kMaxColumns}},
      {"R7", Area{7, 1, 7, kMaxColumns}},
      {"C3", Area{1, 3, kMaxRows, 3}},
      {"C5:C1", Area{1, 1, kMaxRows, 5}},
  };
  for (const Case& c : cases) {
    Area a;
    std::string why;
    ASSERT_TRUE(ParseR1C1Area(c.text, &a, &why)) << c.text << ": " << why;
    EXPECT_EQ(a, c.area) << c.text;
  }
}

// The text written back is A1, absolute, quoted where needed, and reads back the same.
TEST(ChartReferenceText, WritesA1AndReadsBack) {
  struct Case {
    const char* sheet;
    std::vector<Area> areas;
    const char* text;
  };
  // "Sheet1" stays bare although it is letters and then digits, as five letters lie past the last
  // column, XFD; "xfd12" is a real cell in any case and needs quotes.
  const Case cases[] = {
      {"Sheet1", A1({"A4"}), "Sheet1!$A$4"},
      {"Sheet1", A1({"B4:K4"}), "Sheet1!$B$4:$K$4"},
      {"Sheet1", A1({"B3:E3", "F2", "G3:J3", "K2"}),
       "(Sheet1!$B$3:$E$3,Sheet1!$F$2,Sheet1!$G$3:$J$3,Sheet1!$K$2)"},
      {"APAC Vs. EMEA", A1({"A1"}), "'APAC Vs. EMEA'!$A$1"},
      {"A b's", A1({"A1"}), "'A b''s'!$A$1"},
      {"Sheet_1.x", A1({"A1"}), "Sheet_1.x!$A$1"},
      {"Donn\xC3\xA9\x65s", A1({"A1"}), "Donn\xC3\xA9\x65s!$A$1"},
      // Names a formula would read as references or numbers are quoted.
      {"A1", A1({"A1"}), "'A1'!$A$1"},
      {"xfd12", A1({"A1"}), "'xfd12'!$A$1"},
      {"R2C3", A1({"A1"}), "'R2C3'!$A$1"},
      {"R", A1({"A1"}), "'R'!$A$1"},
      {"c", A1({"A1"}), "'c'!$A$1"},
      {"2024", A1({"A1"}), "'2024'!$A$1"},
      {"N-S", A1({"A1"}), "'N-S'!$A$1"},
  };
  for (const Case& c : cases) {
    SheetReference ref{c.sheet, c.areas};
    std::string text = SheetReferenceText(ref);
    EXPECT_EQ(text, c.text) << c.sheet;
    SheetReference back;
    std::string why;
    // The written text has no leading "=", which the parser insists on, so it is added here.
    ASSERT_TRUE(ParseChartReference("=" + text, &back, &why)) << text << ": " << why;
    EXPECT_EQ(back.sheet, c.sheet) << text;
    EXPECT_EQ(back.areas, c.areas) << text;
  }
  // A reference without areas writes nothing at all. It is kept out of the table because it cannot
  // be read back: a lone "=" is refused.
  EXPECT_EQ(SheetReferenceText(SheetReference{}), "");
}

}  // namespace
}  // namespace engine
