#include "model/text_width.h"

#include <algorithm>
#include <cmath>

#include "model/font_widths_table.h"

namespace engine {

namespace {

constexpr int kDigitUnits = 1139;  // the advance of "0"

bool Combining(char32_t cp) {
  return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF;
}

bool Wide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || cp >= 0x20000;
}

// Decodes the code point at `*p`, advancing it; a byte that starts no valid sequence is
// returned alone as 0xFFFD.
char32_t Next(const unsigned char*& p, const unsigned char* end) {
  unsigned char b = *p++;
  if (b < 0x80) return b;
  int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (more < 0 || end - p < more) return 0xFFFD;
  char32_t cp = b & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  p += more;
  return cp;
}

}  // namespace

int AdvanceUnits(char32_t cp, bool bold) {
  using namespace font_widths;
  for (size_t i = 0; i < kBlockCount; ++i) {
    const Block& b = kBlocks[i];
    if (cp < b.first) break;
    if (cp <= b.last) {
      uint16_t units = (bold ? kBold : kRegular)[b.offset + (cp - b.first)];
      if (units != kMissing) return units;
      break;
    }
  }
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || Combining(cp)) return 0;
  if (Wide(cp)) return font_widths::kUnitsPerEm;
  return kDigitUnits;
}

TextMeter::TextMeter(const Font& font)
    // Pixels to the em as the system rounds a point size at 96 dpi: 10 pt -> 13, 12 -> 16.
    : ppem_(std::max(1, static_cast<int>(std::lround(font.size * 96 / 72)))), bold_(font.bold) {
  for (char32_t cp = 0; cp < latin_.size(); ++cp) {
    latin_[cp] = static_cast<uint8_t>(std::min(255, CodePointPixels(cp)));
  }
}

int TextMeter::CodePointPixels(char32_t cp) const {
  return (AdvanceUnits(cp, bold_) * ppem_ + font_widths::kUnitsPerEm / 2) /
         font_widths::kUnitsPerEm;
}

int TextMeter::Pixels(std::string_view utf8) const {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  int pixels = 0;
  while (p < end) {
    char32_t cp = *p < 0x80 ? *p++ : Next(p, end);
    pixels += cp < latin_.size() ? latin_[cp] : CodePointPixels(cp);
  }
  return pixels;
}

int TextPixels(std::string_view utf8, const Font& font) { return TextMeter(font).Pixels(utf8); }

double ColumnWidthForPixels(int pixels) {
  // The stored width adds 5 pixels (two of margin each side, one of gridline) to
  // w * 7; the column that holds the text is those pixels wider than the text.
  double chars = std::trunc(pixels / 7.0 * 100 + 0.5) / 100;
  return std::min(chars, 255.0);
}

}  // namespace engine
