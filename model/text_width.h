// How wide a cell's text is on screen, as the application measures it to fit a column:
// at 96 dots per inch, each character's advance rounded to whole pixels at the font's
// pixel size (10 points: 13 pixels to the em, so that a digit of Arial 10 is 7 pixels).
// The widths are Arial's (font_widths_table.h), whatever font name a cell has.
#ifndef MODEL_TEXT_WIDTH_H_
#define MODEL_TEXT_WIDTH_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "model/styles.h"

namespace engine {

// The advance of code point `cp` in font units (2048 to the em). A code point outside
// the table: none for combining marks and controls, one em for the wide characters of
// East Asian scripts, else a digit's width.
int AdvanceUnits(char32_t cp, bool bold);

// Measures texts in one font; the pixels of the first block of code points (Latin with
// its extensions) are looked up, not computed, so that a million cells measure quickly.
class TextMeter {
 public:
  explicit TextMeter(const Font& font);
  // The width in pixels of `utf8`; a byte that begins no UTF-8 sequence counts as one
  // character of a digit's width.
  int Pixels(std::string_view utf8) const;

 private:
  int CodePointPixels(char32_t cp) const;

  int ppem_;
  bool bold_;
  std::array<uint8_t, 0x250> latin_;  // pixels of U+0000 to U+024F
};

// The width in pixels of `utf8` set in `font` (TextMeter(font).Pixels(utf8)).
int TextPixels(std::string_view utf8, const Font& font);

// The column width, in characters of the standard font's digit (7 pixels), that shows
// `pixels` of text: the width whose stored form trunc((w * 7 + 5) / 7 * 256) / 256 adds
// the cell margins and gridline to them; at most 255.
double ColumnWidthForPixels(int pixels);

}  // namespace engine

#endif  // MODEL_TEXT_WIDTH_H_
