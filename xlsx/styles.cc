// xl/styles.xml: number formats, fonts, fills and the cell formats (cellXfs) that cells
// name by index, and the differential formats (dxfs) that pivot formats name. Palette
// colours are written as indexed colours (ColorIndex + 7); a differential fill names
// its colour by RGB, as the application writes it there.
#include <cstdio>
#include <optional>

#include "xlsx/parts.h"

namespace xlsx {

namespace {

// The indexed colour of a palette ColorIndex; automatic is the system foreground (64).
int IndexedColor(int color_index) {
  if (color_index >= 1 && color_index <= 56) return color_index + 7;
  return 64;
}

// The patternType of a fill pattern.
const char* PatternType(engine::FillPattern pattern) {
  using engine::FillPattern;
  switch (pattern) {
    case FillPattern::kNone:
      return "none";
    case FillPattern::kSolid:
      return "solid";
    case FillPattern::kMediumGray:
      return "mediumGray";
    case FillPattern::kDarkGray:
      return "darkGray";
    case FillPattern::kLightGray:
      return "lightGray";
    case FillPattern::kGray125:
      return "gray125";
    case FillPattern::kGray0625:
      return "gray0625";
    case FillPattern::kDarkHorizontal:
      return "darkHorizontal";
    case FillPattern::kDarkVertical:
      return "darkVertical";
    case FillPattern::kDarkDown:
      return "darkDown";
    case FillPattern::kDarkUp:
      return "darkUp";
    case FillPattern::kDarkGrid:
      return "darkGrid";
    case FillPattern::kDarkTrellis:
      return "darkTrellis";
    case FillPattern::kLightHorizontal:
      return "lightHorizontal";
    case FillPattern::kLightVertical:
      return "lightVertical";
    case FillPattern::kLightDown:
      return "lightDown";
    case FillPattern::kLightUp:
      return "lightUp";
    case FillPattern::kLightGrid:
      return "lightGrid";
    case FillPattern::kLightTrellis:
      return "lightTrellis";
  }
  return "solid";
}

// The <u> val of an underline style; nullptr for none.
const char* UnderlineVal(engine::Underline underline) {
  switch (underline) {
    case engine::Underline::kSingle:
      return "single";
    case engine::Underline::kDouble:
      return "double";
    case engine::Underline::kSingleAccounting:
      return "singleAccounting";
    case engine::Underline::kDoubleAccounting:
      return "doubleAccounting";
    case engine::Underline::kNone:
      break;
  }
  return nullptr;
}

// Writes the <numFmts> element with the custom formats (ids from 164).
void WriteNumFmts(XmlWriter& w, const engine::StyleTable& styles) {
  const auto& custom = styles.custom_number_formats();
  if (custom.empty()) return;
  w.Start("numFmts", {{"count", static_cast<int>(custom.size())}});
  for (const auto& [id, code] : custom) {
    w.Empty("numFmt", {{"numFmtId", static_cast<int>(id)}, {"formatCode", code}});
  }
  w.End("numFmts");
}

// Writes the <fonts> element.
void WriteFonts(XmlWriter& w, const engine::StyleTable& styles) {
  w.Start("fonts", {{"count", static_cast<int>(styles.fonts().size())}});
  for (const engine::Font& f : styles.fonts()) WriteFont(w, f);
  w.End("fonts");
}

// Writes the <fills> element; fills 0 and 1 are the reserved none and gray125.
void WriteFills(XmlWriter& w, const engine::StyleTable& styles) {
  const auto& fills = styles.fills();
  w.Start("fills", {{"count", static_cast<int>(fills.size())}});
  for (size_t i = 0; i < fills.size(); ++i) {
    if (i < 2) {
      w.Start("fill");
      w.Empty("patternFill", {{"patternType", i == 0 ? "none" : "gray125"}});
      w.End("fill");
    } else {
      WriteFill(w, fills[i]);
    }
  }
  w.End("fills");
}

// Writes the <borders> element: the one empty border.
void WriteBorders(XmlWriter& w) {
  w.Start("borders", {{"count", 1}});
  w.Start("border");
  for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) w.Empty(side);
  w.End("border");
  w.End("borders");
}

// Writes the <cellStyleXfs> element: the Normal style's format.
void WriteCellStyleXfs(XmlWriter& w) {
  w.Start("cellStyleXfs", {{"count", 1}});
  w.Empty("xf", {{"numFmtId", 0}, {"fontId", 0}, {"fillId", 0}, {"borderId", 0}});
  w.End("cellStyleXfs");
}

// Writes the <cellXfs> element.
void WriteCellXfs(XmlWriter& w, const engine::StyleTable& styles) {
  w.Start("cellXfs", {{"count", static_cast<int>(styles.formats().size())}});
  for (const engine::CellFormat& f : styles.formats()) WriteCellXf(w, f);
  w.End("cellXfs");
}

// Writes the <cellStyles> element: Normal.
void WriteCellStyles(XmlWriter& w) {
  w.Start("cellStyles", {{"count", 1}});
  w.Empty("cellStyle", {{"name", "Normal"}, {"xfId", 0}, {"builtinId", 0}});
  w.End("cellStyles");
}

// Writes the <dxfs> element; nothing without differential formats.
void WriteDxfs(XmlWriter& w, const std::vector<engine::DifferentialFormat>& dxfs) {
  if (dxfs.empty()) return;
  w.Start("dxfs", {{"count", static_cast<int>(dxfs.size())}});
  for (const engine::DifferentialFormat& d : dxfs) WriteDxf(w, d);
  w.End("dxfs");
}

// "FF00FFFF": the opaque ARGB of a palette colour.
std::string ArgbText(int color_index) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "FF%06X", static_cast<unsigned>(engine::PaletteRgb(color_index)));
  return buf;
}

// Writes an on/off font property of a differential format: <b/> on, <b val="0"/> off.
void WriteFlag(XmlWriter& w, const char* tag, const std::optional<bool>& value) {
  if (!value) return;
  if (*value) {
    w.Empty(tag);
  } else {
    w.Val(tag, 0);
  }
}

// Writes the <font> of a differential format: only the properties that were set, in
// the order of a font element.
void WriteDxfFont(XmlWriter& w, const engine::DifferentialFormat& d) {
  w.Start("font");
  WriteFlag(w, "b", d.bold);
  WriteFlag(w, "i", d.italic);
  WriteFlag(w, "strike", d.strikethrough);
  WriteFlag(w, "outline", d.outline);
  WriteFlag(w, "shadow", d.shadow);
  if (d.underline) {
    const char* u = UnderlineVal(*d.underline);
    w.Val("u", u ? u : "none");
  }
  if (d.vertical_align) {
    w.Val("vertAlign", *d.vertical_align == 1   ? "superscript"
                       : *d.vertical_align == 2 ? "subscript"
                                                : "baseline");
  }
  if (d.font_size) w.Val("sz", *d.font_size);
  if (d.font_color_index) {
    if (*d.font_color_index >= 1 && *d.font_color_index <= 56) {
      w.Empty("color", {{"indexed", IndexedColor(*d.font_color_index)}});
    } else {
      w.Empty("color", {{"auto", 1}});
    }
  }
  if (d.font_name) w.Val("name", *d.font_name);
  w.End("font");
}

// Writes the <fill> of a differential format. A differential solid fill (or one of no
// pattern named, which the application reads as solid) keeps its colour in bgColor, where
// the application reads it; fgColor says the same colour for readers that take a solid
// fill's colour from there, as they do in cell fills. Another pattern's colour goes in
// fgColor when it is a palette colour; an automatic one is left out.
void WriteDxfFill(XmlWriter& w, const engine::DifferentialFormat& d) {
  w.Start("fill");
  const char* type = d.pattern ? PatternType(*d.pattern) : nullptr;
  bool none = type && std::string_view(type) == "none";
  bool solid = !type || std::string_view(type) == "solid";
  auto palette = [](const std::optional<int>& index) {
    return index && *index >= 1 && *index <= 56;
  };
  bool bg = !none && palette(d.fill_color_index);
  std::optional<int> fg_index = solid ? (bg ? d.fill_color_index : std::nullopt)
                                      : (none ? std::nullopt : d.pattern_color_index);
  bool fg = palette(fg_index);
  if (!fg && !bg) {
    if (type) {
      w.Empty("patternFill", {{"patternType", type}});
    } else {
      w.Empty("patternFill");
    }
  } else {
    if (type) {
      w.Start("patternFill", {{"patternType", type}});
    } else {
      w.Start("patternFill");
    }
    if (fg) w.Empty("fgColor", {{"rgb", ArgbText(*fg_index)}});
    if (bg) w.Empty("bgColor", {{"rgb", ArgbText(*d.fill_color_index)}});
    w.End("patternFill");
  }
  w.End("fill");
}

}  // namespace

void WriteDxf(XmlWriter& w, const engine::DifferentialFormat& d) {
  w.Start("dxf");
  if (d.HasFont()) WriteDxfFont(w, d);
  if (d.HasFill()) WriteDxfFill(w, d);
  w.End("dxf");
}

void WriteFont(XmlWriter& w, const engine::Font& f) {
  w.Start("font");
  if (f.bold) w.Empty("b");
  if (f.italic) w.Empty("i");
  if (f.strikethrough) w.Empty("strike");
  if (f.outline) w.Empty("outline");
  if (f.shadow) w.Empty("shadow");
  if (const char* u = UnderlineVal(f.underline)) {
    if (std::string_view(u) == "single") {
      w.Empty("u");
    } else {
      w.Val("u", u);
    }
  }
  if (f.superscript) w.Val("vertAlign", "superscript");
  if (f.subscript) w.Val("vertAlign", "subscript");
  w.Val("sz", f.size);
  if (f.color_index >= 1 && f.color_index <= 56) {
    w.Empty("color", {{"indexed", IndexedColor(f.color_index)}});
  }
  w.Val("name", f.name);
  w.Val("family", 2);
  w.End("font");
}

void WriteFill(XmlWriter& w, const engine::Fill& fill) {
  w.Start("fill");
  const char* type = PatternType(fill.pattern);
  if (std::string_view(type) == "none") {
    w.Empty("patternFill", {{"patternType", type}});
  } else {
    w.Start("patternFill", {{"patternType", type}});
    w.Empty("fgColor", {{"indexed", IndexedColor(fill.color_index)}});
    w.Empty("bgColor", {{"indexed", IndexedColor(fill.pattern_color_index)}});
    w.End("patternFill");
  }
  w.End("fill");
}

void WriteCellXf(XmlWriter& w, const engine::CellFormat& f) {
  w.Open("xf", {{"numFmtId", f.num_fmt},
                {"fontId", f.font},
                {"fillId", f.fill},
                {"borderId", 0},
                {"xfId", 0}});
  if (f.num_fmt != 0) w.Attribute("applyNumberFormat", 1);
  if (f.font != 0) w.Attribute("applyFont", 1);
  if (f.fill != 0) w.Attribute("applyFill", 1);
  w.Close(true);
}

std::string StylesXml(const engine::StyleTable& styles,
                      const std::vector<engine::DifferentialFormat>& dxfs) {
  XmlWriter w;
  w.Declaration();
  w.Start("styleSheet", {{"xmlns", kMainNs}});
  WriteNumFmts(w, styles);
  WriteFonts(w, styles);
  WriteFills(w, styles);
  WriteBorders(w);
  WriteCellStyleXfs(w);
  WriteCellXfs(w, styles);
  WriteCellStyles(w);
  WriteDxfs(w, dxfs);
  w.End("styleSheet");
  return w.Take();
}

}  // namespace xlsx
