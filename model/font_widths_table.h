// The advance widths of the reports' font, by code point, in blocks of consecutive code
// points (font_widths_table.cc, written by tools/gen_font_widths from Liberation Sans,
// whose widths are Arial's).
#ifndef MODEL_FONT_WIDTHS_TABLE_H_
#define MODEL_FONT_WIDTHS_TABLE_H_

#include <cstddef>
#include <cstdint>

namespace engine::font_widths {

inline constexpr int kUnitsPerEm = 2048;
inline constexpr uint16_t kMissing = 0xFFFF;  // the font has no glyph for the code point

struct Block {
  char32_t first, last;
  uint32_t offset;  // index of `first` in kRegular and kBold
};

extern const Block kBlocks[];
extern const size_t kBlockCount;
extern const uint16_t kRegular[];
extern const uint16_t kBold[];

}  // namespace engine::font_widths

#endif  // MODEL_FONT_WIDTHS_TABLE_H_
