/*
 * Hands out small ids for fonts, fills, number formats and cell formats, and gives back the
 * earlier id when an equal entry comes in again. The parts are added first, then a CellFormat made
 * of their ids goes to AddFormat. Entries are only appended, so an id keeps its meaning as long as
 * the table lives. Date detection works from the same number format ids.
 */
#include "model/styles.h"

#include <algorithm>

namespace engine {

namespace {

struct BuiltinFormat {
  uint16_t id;
  const char* code;
};

// The built-in number formats every reader knows by id.
constexpr BuiltinFormat kBuiltins[] = {
    {0, "General"},  {1, "0"},          {2, "0.00"},           {3, "#,##0"},
    {4, "#,##0.00"}, {9, "0%"},         {10, "0.00%"},         {11, "0.00E+00"},
    {12, "# ?/?"},   {13, "# ?\?/?\?"}, {14, "m/d/yyyy"},      {15, "d-mmm-yy"},
    {16, "d-mmm"},   {17, "mmm-yy"},    {18, "h:mm AM/PM"},    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},    {21, "h:mm:ss"},   {22, "m/d/yyyy h:mm"}, {49, "@"},
};

// The first telling character decides: "m/d/yyyy" is a date at its m, while "0.00" and "General"
// end the search at 0 and e.
bool LooksLikeDate(std::string_view code) {
  // A format that shows a calendar date or a time: holds d, m, y, h or s outside quotes.
  bool quoted = false;
  for (char c : code) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'd' || l == 'y' || l == 'h' || l == 's' || l == 'm') return true;
    if (l == 'e' || l == '0' || l == '#') return false;
  }
  return false;
}

}  // namespace

// CellFormat{} names font 0, fill 0 and number format 0, so the defaults have to be the first
// entries.
StyleTable::StyleTable() {
  fonts_.push_back(Font{});
  fills_.push_back(Fill{});                                                    // none
  fills_.push_back(Fill{FillPattern::kGray125, kColorNone, kColorAutomatic});  // reserved
  formats_.push_back(CellFormat{});
}

uint16_t StyleTable::AddFont(const Font& font) {
  auto it = std::find(fonts_.begin(), fonts_.end(), font);
  if (it != fonts_.end()) return static_cast<uint16_t>(it - fonts_.begin());
  fonts_.push_back(font);
  return static_cast<uint16_t>(fonts_.size() - 1);
}

// A fill without a pattern or a colour becomes fill 0. The search skips the two fixed fills, but
// the index counts them, so the first fill added gets 2.
uint16_t StyleTable::AddFill(const Fill& fill) {
  if (fill.pattern == FillPattern::kNone || fill.color_index == kColorNone) return 0;
  auto it = std::find(fills_.begin() + 2, fills_.end(), fill);
  if (it != fills_.end()) return static_cast<uint16_t>(it - fills_.begin());
  fills_.push_back(fill);
  return static_cast<uint16_t>(fills_.size() - 1);
}

uint16_t StyleTable::AddNumberFormat(std::string_view code) {
  for (const auto& b : kBuiltins) {
    if (code == b.code) return b.id;
  }
  for (const auto& [id, c] : custom_) {
    if (c == code) return id;
  }
  // Custom ids run without gaps, so the third new code gets 166.
  uint16_t id = static_cast<uint16_t>(164 + custom_.size());
  custom_.emplace_back(id, std::string(code));
  return id;
}

uint16_t StyleTable::AddFormat(const CellFormat& format) {
  auto it = std::find(formats_.begin(), formats_.end(), format);
  if (it != formats_.end()) return static_cast<uint16_t>(it - formats_.begin());
  formats_.push_back(format);
  return static_cast<uint16_t>(formats_.size() - 1);
}

std::string StyleTable::NumberFormatCode(uint16_t id) const {
  for (const auto& b : kBuiltins) {
    if (b.id == id) return b.code;
  }
  for (const auto& [cid, c] : custom_) {
    if (cid == id) return c;
  }
  return "General";
}

// Below 164 the id alone decides. A custom id that is not in the table reads as "General" and so
// is no date.
bool StyleTable::IsDateFormat(uint16_t num_fmt_id) const {
  if (num_fmt_id >= 14 && num_fmt_id <= 22) return true;
  if (num_fmt_id < 164) return false;
  return LooksLikeDate(NumberFormatCode(num_fmt_id));
}

uint32_t PaletteRgb(int color_index) {
  static constexpr uint32_t kPalette[56] = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
  };
  // kColorAutomatic (0) and kColorNone (-1) end here too and give black.
  if (color_index < 1 || color_index > 56) return 0x000000;
  return kPalette[color_index - 1];
}

}  // namespace engine
