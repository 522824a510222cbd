// Reference formulas as the series members take them (XValues, Values, Name):
//
//   =Sheet1!R3C2:R3C5                     R1C1, absolute row and column numbers
//   =Sheet1!$B$3:$E$3   =Sheet1!B3        A1, $ signs optional
//   =(Sheet1!R3C2:R3C5,Sheet1!R2C6)       a union of areas, in parentheses, on one sheet
//   ='APAC Vs. EMEA'!R1C1  ='A b''s'!A1   quoted sheet names, inner apostrophes doubled
//
// An area is read as A1 first, so "C3" is the cell C3 and never R1C1's column 3; R1C1 is
// tried when A1 does not fit (R4C1, R3C2:R3C5, R2:R4). Relative R1C1 (R[1]C, RC) is
// refused: a chart's references are always absolute.
#ifndef ENGINE_CHART_CHART_REFERENCE_H_
#define ENGINE_CHART_CHART_REFERENCE_H_

#include <string>
#include <string_view>

#include "model/area.h"
#include "model/chart.h"

namespace engine {

// Parses `formula` into the sheet name as written (unquoted, not yet looked up) and its
// areas. On failure returns false and sets *why to a sentence saying what is wrong.
bool ParseChartReference(std::string_view formula, SheetReference* out, std::string* why);

// One area in R1C1 notation with absolute numbers: "R4C1", "R3C2:R3C5", "R2" / "R2:R4"
// (whole rows), "C3" / "C1:C5" (whole columns). False with *why when it is not one.
bool ParseR1C1Area(std::string_view text, Area* area, std::string* why);

}  // namespace engine

#endif  // ENGINE_CHART_CHART_REFERENCE_H_
