// Cell formats: fonts, fills and number formats, combined into de-duplicated cell
// formats ("xf"s) that cells and rows name by index. Colours are palette indexes, as
// the automation members set them; the file keeps them as indexed colours.
#ifndef MODEL_STYLES_H_
#define MODEL_STYLES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A colour index is a palette index 1 to 56, or one of these.
inline constexpr int kColorAutomatic = 0;
inline constexpr int kColorNone = -1;

enum class Underline { kNone, kSingle, kDouble, kSingleAccounting, kDoubleAccounting };

// A fill's pattern, by the file's pattern types; kGray125 is the fill the format reserves.
enum class FillPattern {
  kNone,
  kSolid,
  kMediumGray,
  kDarkGray,
  kLightGray,
  kGray125,
  kGray0625,
  kDarkHorizontal,
  kDarkVertical,
  kDarkDown,
  kDarkUp,
  kDarkGrid,
  kDarkTrellis,
  kLightHorizontal,
  kLightVertical,
  kLightDown,
  kLightUp,
  kLightGrid,
  kLightTrellis,
};

struct Font {
  std::string name = "Arial";
  double size = 10;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool superscript = false;
  bool subscript = false;
  bool outline = false;
  bool shadow = false;
  Underline underline = Underline::kNone;
  int color_index = kColorAutomatic;
  bool operator==(const Font&) const = default;
};

struct Fill {
  FillPattern pattern = FillPattern::kNone;
  int color_index = kColorNone;
  int pattern_color_index = kColorAutomatic;
  bool operator==(const Fill&) const = default;
};

struct CellFormat {
  uint16_t font = 0;
  uint16_t fill = 0;
  uint16_t num_fmt = 0;  // number format id: built-in (< 164) or custom
  bool operator==(const CellFormat&) const = default;
};

// A differential format, as a pivot format keeps it: only the properties that were set,
// each to the value it was set to. Colours are palette indexes or kColorAutomatic.
struct DifferentialFormat {
  std::optional<std::string> font_name;
  std::optional<double> font_size;
  std::optional<bool> bold, italic, strikethrough, outline, shadow;
  std::optional<int> vertical_align;  // 0 baseline, 1 superscript, 2 subscript
  std::optional<Underline> underline;
  std::optional<int> font_color_index;
  std::optional<FillPattern> pattern;
  std::optional<int> fill_color_index, pattern_color_index;
  bool HasFont() const {
    return font_name || font_size || bold || italic || strikethrough || outline || shadow ||
           vertical_align || underline || font_color_index;
  }
  bool HasFill() const { return pattern || fill_color_index || pattern_color_index; }
  bool operator==(const DifferentialFormat&) const = default;
};

class StyleTable {
 public:
  StyleTable();  // default font Arial 10, no fill, General: cell format 0

  uint16_t AddFont(const Font& font);
  uint16_t AddFill(const Fill& fill);
  // The id of a number format code: a built-in id where one matches, else a custom id.
  uint16_t AddNumberFormat(std::string_view code);
  uint16_t AddFormat(const CellFormat& format);

  const Font& font(uint16_t id) const { return fonts_[id]; }
  const Fill& fill(uint16_t id) const { return fills_[id]; }
  const CellFormat& format(uint16_t id) const { return formats_[id]; }
  std::string NumberFormatCode(uint16_t id) const;
  bool IsDateFormat(uint16_t num_fmt_id) const;

  const std::vector<Font>& fonts() const { return fonts_; }
  const std::vector<Fill>& fills() const { return fills_; }
  const std::vector<CellFormat>& formats() const { return formats_; }
  // Custom number formats: (id, code), ids from 164.
  const std::vector<std::pair<uint16_t, std::string>>& custom_number_formats() const {
    return custom_;
  }

 private:
  std::vector<Font> fonts_;
  std::vector<Fill> fills_;
  std::vector<CellFormat> formats_;
  std::vector<std::pair<uint16_t, std::string>> custom_;
};

// RGB of a palette colour index 1..56 in the default palette (8 is 0x00FFFF, turquoise).
uint32_t PaletteRgb(int color_index);

}  // namespace engine

#endif  // MODEL_STYLES_H_
