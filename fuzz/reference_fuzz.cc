// Reads arbitrary text with every reference parser: A1 areas and lists of them, R1C1
// areas and chart reference formulas. What a parser accepts must lie inside the sheet,
// and what it accepts must read back the same after the A1 text writers wrote it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart/chart_reference.h"
#include "fuzz/fuzz_check.h"
#include "model/area.h"
#include "model/cell.h"
#include "model/chart.h"
#include "model/reference.h"
#include "model/sheet_reference_text.h"

namespace {

std::string Describe(const engine::Area& a) {
  return std::to_string(a.first_row) + "," + std::to_string(a.first_col) + ":" +
         std::to_string(a.last_row) + "," + std::to_string(a.last_col);
}

void CheckInside(const engine::Area& a, std::string_view text) {
  std::string what = "\"" + std::string(text) + "\" gave " + Describe(a);
  FUZZ_CHECK(a.first_row >= 1 && a.first_row <= a.last_row && a.last_row <= engine::kMaxRows, what);
  FUZZ_CHECK(a.first_col >= 1 && a.first_col <= a.last_col && a.last_col <= engine::kMaxColumns,
             what);
}

// The A1 name of an area, relative and absolute, reads back as the same area.
void CheckA1RoundTrip(const engine::Area& a) {
  for (bool absolute : {false, true}) {
    std::string name = engine::AreaName(a, absolute);
    engine::Area back;
    FUZZ_CHECK(engine::ParseA1Area(name, &back), "\"" + name + "\" does not read back");
    FUZZ_CHECK(back == a,
               "\"" + name + "\" reads back as " + Describe(back) + ", not " + Describe(a));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  engine::Area area;
  bool one = engine::ParseA1Area(text, &area);
  if (one) {
    CheckInside(area, text);
    CheckA1RoundTrip(area);
  }

  std::vector<engine::Area> areas;
  if (engine::ParseA1Areas(text, &areas)) {
    FUZZ_CHECK(!areas.empty(), "an accepted list holds no area");
    for (const engine::Area& a : areas) CheckInside(a, text);
    if (text.find(',') == std::string_view::npos) {
      FUZZ_CHECK(one && areas.size() == 1 && areas[0] == area,
                 "a list without commas reads unlike one area");
    }
  } else if (text.find(',') == std::string_view::npos) {
    FUZZ_CHECK(!one, "one area is refused as a list of one");
  }

  std::string why;
  engine::Area r1c1;
  if (engine::ParseR1C1Area(text, &r1c1, &why)) {
    CheckInside(r1c1, text);
    CheckA1RoundTrip(r1c1);
  }

  engine::SheetReference ref;
  why.clear();
  if (engine::ParseChartReference(text, &ref, &why)) {
    FUZZ_CHECK(!ref.sheet.empty(), "an accepted formula names no sheet");
    FUZZ_CHECK(!ref.areas.empty(), "an accepted formula holds no area");
    for (const engine::Area& a : ref.areas) CheckInside(a, text);
    // The text the writer keeps in the file, as a formula again, reads back the same.
    std::string written = "=" + engine::SheetReferenceText(ref);
    engine::SheetReference back;
    std::string back_why;
    FUZZ_CHECK(engine::ParseChartReference(written, &back, &back_why),
               "\"" + written + "\" does not read back: " + back_why);
    FUZZ_CHECK(back.sheet == ref.sheet,
               "\"" + written + "\" reads back with the sheet \"" + back.sheet + "\"");
    FUZZ_CHECK(back.areas == ref.areas, "\"" + written + "\" reads back with other areas");
  } else {
    FUZZ_CHECK(!why.empty(), "a refused formula gives no reason");
  }
  return 0;
}
