#include "engine/pivot/autofit.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/progress.h"
#include "model/displayed_text.h"
#include "model/text_width.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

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
  void Add(const Extremes& o) {
    if (!o.any) return;
    Add(o.low);
    Add(o.high);
  }
};

// A meter and the measured texts of one font, shared by the pieces of work. A text is
// measured by whichever piece meets it first; two pieces that measure one text at once
// store the same width.
struct Measured {
  explicit Measured(const Font& font, size_t texts) : meter(font), pixels(texts) {
    for (std::atomic<int32_t>& p : pixels) p.store(-1, std::memory_order_relaxed);
  }
  TextMeter meter;
  std::vector<std::atomic<int32_t>> pixels;  // by text id, -1 not measured yet
};

// The meters by font, made when a font is first met.
class Meters {
 public:
  Meters(const StyleTable& styles, size_t texts) : styles_(styles), texts_(texts) {}
  Measured& ForStyle(uint16_t style) {
    const uint16_t font = styles_.format(style).font;
    std::lock_guard<std::mutex> lock(mu_);
    std::unique_ptr<Measured>& m = by_font_[font];
    if (!m) m = std::make_unique<Measured>(styles_.font(font), texts_);
    return *m;
  }

 private:
  const StyleTable& styles_;
  const size_t texts_;
  std::mutex mu_;
  std::map<uint16_t, std::unique_ptr<Measured>> by_font_;
};

// What one run of a column's rows shows: its widest text, and the extremes of its
// numbers with digit placeholders, by cell format.
struct Widest {
  int pixels = 0;
  std::map<uint16_t, Extremes> placeholder_numbers;
};

// Measures rows [first, last] of `column`: texts too, unless `numbers_only`.
void MeasureRows(const Column& column, int first, int last, bool numbers_only,
                 const StyleTable& styles, const StringPool& strings, Meters& meters, Widest* out) {
  uint16_t meter_style = 0;
  Measured* meter = nullptr;  // of meter_style: a column's cells mostly share one
  auto measured = [&](uint16_t style) -> Measured& {
    if (!meter || style != meter_style) {
      meter_style = style;
      meter = &meters.ForStyle(style);
    }
    return *meter;
  };
  uint16_t last_style = 0;
  Extremes* last_extremes = nullptr;  // of last_style
  int widest = 0;
  for (int r = first; r <= last; ++r) {
    Cell cell = column.Get(r);
    if (cell.kind == CellKind::kEmpty) continue;
    if (numbers_only && cell.kind != CellKind::kNumber) continue;
    if (cell.kind == CellKind::kText) {
      Measured& m = measured(cell.style);
      int32_t pixels = -1;
      if (cell.text < m.pixels.size()) pixels = m.pixels[cell.text].load(std::memory_order_relaxed);
      if (pixels < 0) {
        pixels = m.meter.Pixels(strings.Get(cell.text));
        if (cell.text < m.pixels.size()) {
          m.pixels[cell.text].store(pixels, std::memory_order_relaxed);
        }
      }
      widest = std::max(widest, static_cast<int>(pixels));
      continue;
    }
    if (cell.kind == CellKind::kNumber) {
      uint16_t num_fmt = styles.format(cell.style).num_fmt;
      if (num_fmt != 0 && !styles.IsDateFormat(num_fmt)) {
        if (!last_extremes || cell.style != last_style) {
          last_style = cell.style;
          last_extremes = &out->placeholder_numbers[cell.style];
        }
        last_extremes->Add(cell.number);
        continue;
      }
    }
    widest =
        std::max(widest, measured(cell.style).meter.Pixels(DisplayedText(cell, styles, strings)));
  }
  out->pixels = widest;
}

// Rows a piece of work measures: a column of a million labels is measured in pieces on
// several threads.
constexpr int kPieceRows = 1 << 16;

// The pixels of the widest displayed text of each column of `table` that shows any (of
// its numbers alone with `numbers_only`), each text in its cell's font, by column.
std::map<int, int> WidestTexts(const Area& table, const Worksheet& sheet, const Workbook& book,
                               bool numbers_only) {
  const StyleTable& styles = book.styles();
  const StringPool& strings = book.strings();
  Meters meters(styles, strings.size());

  // The pieces: runs of rows of each column, in column order.
  struct Piece {
    int col, first, last;
  };
  std::vector<Piece> pieces;
  const int last_col = std::min(table.last_col, sheet.max_col());
  for (int c = table.first_col; c <= last_col; ++c) {
    const int last = std::min(table.last_row, sheet.column(c)->size());
    for (int r = table.first_row; r <= last; r += kPieceRows) {
      pieces.push_back({c, r, std::min(last, r + kPieceRows - 1)});
    }
  }
  std::vector<Widest> widest(pieces.size());
  const int count = static_cast<int>(pieces.size());
  const int threads = count < 4 ? 1 : parallel::WorkersFor(count, 8);
  parallel::ForEachPiece(count, threads, [&](int k) {
    const Piece& p = pieces[static_cast<size_t>(k)];
    MeasureRows(*sheet.column(p.col), p.first, p.last, numbers_only, styles, strings, meters,
                &widest[static_cast<size_t>(k)]);
  });

  // Each column: the widest of its pieces and of its placeholder numbers' extremes.
  std::map<int, int> out;
  for (size_t k = 0; k < pieces.size();) {
    const int c = pieces[k].col;
    int pixels = 0;
    std::map<uint16_t, Extremes> placeholder_numbers;
    for (; k < pieces.size() && pieces[k].col == c; ++k) {
      pixels = std::max(pixels, widest[k].pixels);
      for (const auto& [style, e] : widest[k].placeholder_numbers)
        placeholder_numbers[style].Add(e);
    }
    for (const auto& [style, e] : placeholder_numbers) {
      for (double v : {e.low, e.high}) {
        pixels = std::max(pixels, meters.ForStyle(style).meter.Pixels(
                                      DisplayedText(Cell::Number(v, style), styles, strings)));
      }
    }
    if (pixels > 0) out[c] = pixels;
  }
  return out;
}

}  // namespace

std::map<int, double> AutofitColumns(const Area& table, Worksheet& sheet, const Workbook& book) {
  Phase phase("pivot autofit");
  std::map<int, double> fitted;
  for (const auto& [c, pixels] : WidestTexts(table, sheet, book, false)) {
    fitted[c] = sheet.column_widths()[c] = ColumnWidthForPixels(pixels);
  }
  return fitted;
}

void WidenForNumbers(const Area& table, const std::set<int>& columns, Worksheet& sheet,
                     const Workbook& book) {
  if (columns.empty()) return;
  Phase phase("pivot autofit");
  for (const auto& [c, pixels] : WidestTexts(table, sheet, book, true)) {
    if (!columns.count(c)) continue;
    const double needed = ColumnWidthForPixels(pixels);
    auto it = sheet.column_widths().find(c);
    if (it != sheet.column_widths().end() && needed > it->second) it->second = needed;
  }
}

}  // namespace engine::pivot
