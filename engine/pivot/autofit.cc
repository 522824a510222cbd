#include "engine/pivot/autofit.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/model/displayed_text.h"
#include "engine/model/text_width.h"
#include "engine/progress.h"

namespace engine::pivot {

namespace {

// The widest and narrowest values of the numbers of one cell format in a column: with
// digit placeholders every digit is as wide as any other, so the widest text is one of
// theirs.
struct Extremes {
  double low = 0, high = 0;
  bool any = false;
  void Add(double v) {
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
  }
};

}  // namespace

void AutofitColumns(const Area& table, Worksheet& sheet, const Workbook& book) {
  Phase phase("pivot autofit");
  const StyleTable& styles = book.styles();
  const StringPool& strings = book.strings();
  // A meter and the measured texts for each font; the labels of a column repeat.
  struct Measured {
    TextMeter meter;
    std::vector<int32_t> pixels;  // by text id, -1 not measured yet
  };
  std::map<uint16_t, Measured> by_font;
  auto measured = [&](uint16_t style) -> Measured& {
    uint16_t font = styles.format(style).font;
    auto it = by_font.find(font);
    if (it == by_font.end()) {
      it = by_font.emplace(font, Measured{TextMeter(styles.font(font)), {}}).first;
      it->second.pixels.assign(strings.size(), -1);
    }
    return it->second;
  };
  for (int c = table.first_col; c <= std::min(table.last_col, sheet.max_col()); ++c) {
    const Column* column = sheet.column(c);
    const int last = std::min(table.last_row, column->size());
    int widest = 0;
    std::map<uint16_t, Extremes> placeholder_numbers;  // by cell format
    uint16_t last_style = 0;
    Extremes* last_extremes = nullptr;  // of last_style: a column's numbers share one
    for (int r = table.first_row; r <= last; ++r) {
      Cell cell = column->Get(r);
      if (cell.kind == CellKind::kEmpty) continue;
      if (cell.kind == CellKind::kText) {
        Measured& m = measured(cell.style);
        if (cell.text >= m.pixels.size()) m.pixels.resize(strings.size(), -1);
        int32_t& pixels = m.pixels[cell.text];
        if (pixels < 0) pixels = m.meter.Pixels(strings.Get(cell.text));
        widest = std::max(widest, static_cast<int>(pixels));
        continue;
      }
      if (cell.kind == CellKind::kNumber) {
        uint16_t num_fmt = styles.format(cell.style).num_fmt;
        if (num_fmt != 0 && !styles.IsDateFormat(num_fmt)) {
          if (!last_extremes || cell.style != last_style) {
            last_style = cell.style;
            last_extremes = &placeholder_numbers[cell.style];
          }
          last_extremes->Add(cell.number);
          continue;
        }
      }
      widest =
          std::max(widest, measured(cell.style).meter.Pixels(DisplayedText(cell, styles, strings)));
    }
    for (const auto& [style, e] : placeholder_numbers) {
      for (double v : {e.low, e.high}) {
        widest = std::max(widest, measured(style).meter.Pixels(
                                      DisplayedText(Cell::Number(v, style), styles, strings)));
      }
    }
    if (widest > 0) sheet.column_widths()[c] = ColumnWidthForPixels(widest);
  }
}

}  // namespace engine::pivot
