/*
 * Turns property reads and writes on the scripted Font and Interior objects into changes to the
 * workbook's style table. A call enters through Invoke, which looks its name up in a member table.
 * A getter answers from the first cell of the first area, while a setter checks its argument and
 * hands two small edits to Change: one for a cell's font or fill, one for a pivot table's recorded
 * format. Change wraps the first so that EditFormats can run it over the selected cells, each of
 * which then points at a newly looked-up style index. If the selection belongs to a pivot table,
 * RecordPivotFormat then notes the second edit with that table.
 */
#include "engine/objects/formatting.h"

#include <algorithm>
#include <utility>

#include "engine/objects/application_constants.h"

namespace engine {

namespace {

// Read in both directions, by UnderlineOf when a script sets a style and by UnderlineNumber when
// it reads one. A new underline style needs just a row here, and each number and each model value
// should appear once, since both searches stop at the first match.
constexpr std::pair<int, Underline> kUnderlines[] = {
    {xl::kNone, Underline::kNone},
    {xl::kUnderlineSingle, Underline::kSingle},
    {xl::kUnderlineDouble, Underline::kDouble},
    {xl::kUnderlineSingleAccounting, Underline::kSingleAccounting},
    {xl::kUnderlineDoubleAccounting, Underline::kDoubleAccounting},
};

// Returns false for a number that is not in the table and leaves *underline as it was, so the
// caller can refuse the call.
bool UnderlineOf(int number, Underline* underline) {
  for (const auto& [n, u] : kUnderlines) {
    if (n == number) {
      *underline = u;
      return true;
    }
  }
  return false;
}

int UnderlineNumber(Underline underline) {
  for (const auto& [n, u] : kUnderlines) {
    if (u == underline) return n;
  }
  // A model value without a row in the table reads as no underline rather than failing.
  return xl::kNone;
}

// A ColorIndex argument (checked: none, automatic or 1 to 56) as the model keeps it.
int ColorIndexOf(int number) {
  // The two special numbers become the model's own markers, and a palette index passes through, so
  // 5 stays 5. No range check happens here; the setters do it first.
  return number == xl::kAutomatic ? kColorAutomatic : number == xl::kNone ? kColorNone : number;
}

// The inverse of ColorIndexOf, used by the colour getters so that a script reads back the
// application's numbers and not the model's markers.
int ColorIndexNumber(int color_index) {
  return color_index == kColorAutomatic ? xl::kAutomatic
         : color_index == kColorNone    ? xl::kNone
                                        : color_index;
}

uint16_t Edited(Workbook& book, uint16_t style, const std::function<void(CellFormat&)>& edit) {
  // Styles are shared by index, so the edit works on a copy. Changing the stored format in place
  // would restyle other cells that hold the same index. The copy also stays valid while the edit
  // itself adds fonts or fills to the table.
  CellFormat f = book.styles().format(style);
  edit(f);
  return book.styles().AddFormat(f);
}

}  // namespace

// Applies `edit` to what each cell already has, so properties that the edit does not touch may go
// on differing from cell to cell. A cell lying in two of the areas is edited twice, so an edit
// should assign fixed values, as the setters below do, and not toggle or add.
void EditFormats(Workbook& book, Worksheet& sheet, const std::vector<Area>& areas,
                 const std::function<void(CellFormat&)>& edit) {
  for (const Area& a : areas) {
    int last_row = a.last_row, last_col = a.last_col;
    if (a.whole_rows()) {
      // A whole row carries a style of its own, which covers the cells that are not stored. This
      // loop runs to the area's own last row, before the clipping below, so rows beneath the used
      // part of the sheet get the style too.
      for (int r = a.first_row; r <= a.last_row; ++r) {
        auto it = sheet.row_styles().find(r);
        // A row without a style yet starts from style 0.
        uint16_t base = it == sheet.row_styles().end() ? 0 : it->second;
        sheet.row_styles()[r] = Edited(book, base, edit);
      }
      last_col = sheet.max_col();
    }
    // Whole rows and columns reach far past the data. Stopping at the last used row keeps the
    // loops below from walking the full height of the sheet.
    if (a.whole_cols() || a.whole_rows()) last_row = std::min(last_row, sheet.max_row());
    last_col = std::min(last_col, std::max(sheet.max_col(), a.whole_rows() ? 0 : a.last_col));
    for (int c = a.first_col; c <= last_col; ++c) {
      for (int r = a.first_row; r <= last_row; ++r) {
        Cell cell = sheet.Get(r, c);
        if (a.whole_rows() || a.whole_cols()) {
          // Cells of a whole row or column exist only where something is stored.
          if (cell.kind == CellKind::kEmpty && cell.style == 0) continue;
        }
        uint16_t base = cell.style;
        // An unstyled empty cell in an ordinary area shows its row's style, and giving it a style
        // of its own would hide that. It therefore starts from the row's format: if row 5 was made
        // bold and C5 is empty, setting Italic on C5 gives bold italic, not plain italic. A cell
        // with content or a style starts from its own style.
        if (cell.kind == CellKind::kEmpty && cell.style == 0) {
          auto it = sheet.row_styles().find(r);
          if (it != sheet.row_styles().end() && !a.whole_rows()) base = it->second;
        }
        sheet.SetStyle(r, c, Edited(book, base, edit));
      }
    }
  }
}

// Keeps one entry for each distinct area, so setting Bold and then Size on the same pivot
// selection ends in a single format holding both. Setting a property again overwrites its earlier
// value. Areas must be equal to share an entry; an overlap is not enough.
void RecordPivotFormat(const PivotSelection& pivot,
                       const std::function<void(DifferentialFormat&)>& note) {
  std::shared_ptr<PivotTableDefinition> table = pivot.table.lock();
  // The selection does not keep its table alive. Once the table is gone there is nothing to
  // record, though the cells have already been formatted.
  if (!table) return;
  for (PivotFormat& f : table->formats) {
    if (f.area == pivot.area) return note(f.format);
  }
  // The new entry starts with an empty format, and `note` then fills in just the property being
  // set.
  table->formats.push_back(PivotFormat{pivot.area, {}});
  note(table->formats.back().format);
}

namespace {

// What Font and Interior share: the areas they format, the first cell's format that
// their properties read, and the tail of every property they set: the change made to
// each cell's format, then, on a pivot selection, recorded as the table's pivot format.
class FormattingObject : public automation::Object {
 public:
  FormattingObject(std::shared_ptr<Document> doc, Worksheet* sheet, std::vector<Area> areas,
                   std::optional<PivotSelection> pivot)
      : doc_(std::move(doc)), sheet_(sheet), areas_(std::move(areas)), pivot_(std::move(pivot)) {}

 protected:
  StyleTable& styles() const { return doc_->book->styles(); }

  // Needs at least one area, as front() on an empty list is undefined. A selection with mixed
  // formats therefore reads as its first cell does. The result refers into the style table, and
  // both Current methods take what they need from it at once.
  const CellFormat& FirstFormat() const {
    const Area& a = areas_.front();
    return styles().format(sheet_->Get(a.first_row, a.first_col).style);
  }

  // The setters check their argument before they get here, so a refused value changes neither the
  // cells nor the pivot format.
  void EditThenRecord(const std::function<void(CellFormat&)>& edit,
                      const std::function<void(DifferentialFormat&)>& note) {
    EditFormats(*doc_->book, *sheet_, areas_, edit);
    if (pivot_) RecordPivotFormat(*pivot_, note);
  }

 private:
  // Shared ownership keeps the document alive for as long as a script holds the Font or Interior.
  // The sheet below is a bare pointer that this object does not own.
  std::shared_ptr<Document> doc_;
  Worksheet* sheet_;
  std::vector<Area> areas_;
  std::optional<PivotSelection> pivot_;
};

class FontObject : public FormattingObject {
 public:
  using FormattingObject::FormattingObject;
  std::string_view TypeName() const override { return "Font"; }

  Value Invoke(const Invocation& call) override {
    // Each row gives a property's name, getter and setter. SetFlag takes two member pointers, the
    // model's font field and the matching slot of the pivot format, while Superscript and
    // Subscript share one slot and so need SetScript.
    static const Member<FontObject> kMembers[] = {
        {"Name", &FontObject::GetName, &FontObject::SetName},
        {"FontStyle", &FontObject::GetFontStyle, &FontObject::SetFontStyle},
        {"Size", &FontObject::GetSize, &FontObject::SetSize},
        {"Bold", &FontObject::GetFlag<&Font::bold>,
         &FontObject::SetFlag<&Font::bold, &DifferentialFormat::bold>},
        {"Italic", &FontObject::GetFlag<&Font::italic>,
         &FontObject::SetFlag<&Font::italic, &DifferentialFormat::italic>},
        {"Strikethrough", &FontObject::GetFlag<&Font::strikethrough>,
         &FontObject::SetFlag<&Font::strikethrough, &DifferentialFormat::strikethrough>},
        {"Superscript", &FontObject::GetFlag<&Font::superscript>,
         &FontObject::SetScript<&Font::superscript, &Font::subscript, 1>},
        {"Subscript", &FontObject::GetFlag<&Font::subscript>,
         &FontObject::SetScript<&Font::subscript, &Font::superscript, 2>},
        {"OutlineFont", &FontObject::GetFlag<&Font::outline>,
         &FontObject::SetFlag<&Font::outline, &DifferentialFormat::outline>},
        {"Shadow", &FontObject::GetFlag<&Font::shadow>,
         &FontObject::SetFlag<&Font::shadow, &DifferentialFormat::shadow>},
        {"Underline", &FontObject::GetUnderline, &FontObject::SetUnderline},
        {"ColorIndex", &FontObject::GetColorIndex, &FontObject::SetColorIndex},
    };
    return DispatchMember<FontObject>(*this, kMembers, call);
  }

 private:
  Font Current() const { return styles().font(FirstFormat().font); }

  // Sets each cell's font through `change`, and the pivot format through `note`.
  void Change(const std::function<void(Font&)>& change,
              const std::function<void(DifferentialFormat&)>& note) {
    EditThenRecord(
        [&](CellFormat& cf) {
          // Fonts are shared by index just as formats are: copy the cell's font, change the copy,
          // add it and store the index it gets. Starting from each cell's own font lets a
          // selection with sizes 10 and 12 keep both when it is made bold.
          Font f = styles().font(cf.font);
          change(f);
          cf.font = styles().AddFont(f);
        },
        note);
  }

  Value GetName(const Invocation&) { return Value::String(Current().name); }
  void SetName(const Invocation& call) {
    std::string name = call.Assigned().AsString();
    if (name.empty()) throw CallRefused("a font name cannot be empty");
    Change([name](Font& f) { f.name = name; },
           [name](DifferentialFormat& d) { d.font_name = name; });
  }

  Value GetFontStyle(const Invocation&) {
    Font f = Current();
    std::string s = f.bold && f.italic ? "Bold Italic"
                    : f.bold           ? "Bold"
                    : f.italic         ? "Italic"
                                       : "Regular";
    return Value::String(s);
  }
  // Sets both flags whatever the name, so "Bold" also switches italic off and "Regular" clears the
  // two. Case does not matter, but a name outside these four, the empty string included, is
  // refused.
  void SetFontStyle(const Invocation& call) {
    std::string s = call.Assigned().AsString();
    bool bold = false, italic = false;
    if (automation::EqualsIgnoreCase(s, "Bold"))
      bold = true;
    else if (automation::EqualsIgnoreCase(s, "Italic"))
      italic = true;
    else if (automation::EqualsIgnoreCase(s, "Bold Italic"))
      bold = italic = true;
    else if (!automation::EqualsIgnoreCase(s, "Regular"))
      throw CallRefused("unknown font style \"" + s + "\"");
    Change(
        [bold, italic](Font& f) {
          f.bold = bold;
          f.italic = italic;
        },
        [bold, italic](DifferentialFormat& d) {
          d.bold = bold;
          d.italic = italic;
        });
  }

  Value GetSize(const Invocation&) { return Value::Double(Current().size); }
  void SetSize(const Invocation& call) {
    double size = call.Assigned().AsDouble();
    if (size < 1 || size > 409) throw CallRefused("a font size must lie between 1 and 409");
    Change([size](Font& f) { f.size = size; },
           [size](DifferentialFormat& d) { d.font_size = size; });
  }

  template <bool Font::*field>
  Value GetFlag(const Invocation&) {
    return Value::Bool(Current().*field);
  }
  template <bool Font::*field, std::optional<bool> DifferentialFormat::*slot>
  void SetFlag(const Invocation& call) {
    bool b = call.Assigned().AsBool();
    Change([b](Font& f) { f.*field = b; }, [b](DifferentialFormat& d) { d.*slot = b; });
  }

  // Superscript and Subscript: one vertical alignment (`mine`: 1 super, 2 sub), so
  // switching one on switches the other off, and switching one off leaves the other.
  template <bool Font::*field, bool Font::*other, int mine>
  void SetScript(const Invocation& call) {
    bool b = call.Assigned().AsBool();
    Change(
        [b](Font& f) {
          f.*field = b;
          if (b) f.*other = false;
        },
        [b](DifferentialFormat& d) {
          // The pivot format has one slot where the font has two flags, and 3 - mine is the other
          // script's number. Switching Superscript off (mine 1) leaves a recorded 2 alone, since
          // that is subscript, but turns a recorded 1 or an unset slot into 0, an explicit
          // "neither".
          if (b) {
            d.vertical_align = mine;
          } else if (d.vertical_align.value_or(0) != 3 - mine) {
            d.vertical_align = 0;
          }
        });
  }

  Value GetUnderline(const Invocation&) {
    return Value::Long(UnderlineNumber(Current().underline));
  }
  void SetUnderline(const Invocation& call) {
    int number = call.Assigned().AsLong();
    Underline u = Underline::kNone;
    if (!UnderlineOf(number, &u))
      throw CallRefused("unknown underline style " + std::to_string(number));
    Change([u](Font& f) { f.underline = u; }, [u](DifferentialFormat& d) { d.underline = u; });
  }

  Value GetColorIndex(const Invocation&) {
    return Value::Long(ColorIndexNumber(Current().color_index));
  }
  void SetColorIndex(const Invocation& call) {
    int number = call.Assigned().AsLong();
    // Unlike an interior, a font cannot have the colour none: -4142 falls below 1 and is refused.
    if (number != xl::kAutomatic && (number < 1 || number > 56))
      throw CallRefused("a colour index must be automatic (-4105) or lie between 1 and 56");
    int ci = ColorIndexOf(number);
    Change([ci](Font& f) { f.color_index = ci; },
           [ci](DifferentialFormat& d) { d.font_color_index = ci; });
  }
};

class InteriorObject : public FormattingObject {
 public:
  using FormattingObject::FormattingObject;
  std::string_view TypeName() const override { return "Interior"; }

  Value Invoke(const Invocation& call) override {
    static const Member<InteriorObject> kMembers[] = {
        {"ColorIndex", &InteriorObject::GetColorIndex, &InteriorObject::SetColorIndex},
        {"Pattern", &InteriorObject::GetPattern, &InteriorObject::SetPattern},
        {"PatternColorIndex", &InteriorObject::GetPatternColorIndex,
         &InteriorObject::SetPatternColorIndex},
    };
    return DispatchMember<InteriorObject>(*this, kMembers, call);
  }

 private:
  Fill Current() const { return styles().fill(FirstFormat().fill); }

  // Sets each cell's fill through `change`, and the pivot format through `note`.
  void Change(const std::function<void(Fill&)>& change,
              const std::function<void(DifferentialFormat&)>& note) {
    EditThenRecord(
        [&](CellFormat& cf) {
          // Works as the font's Change does: the cell's fill is copied, changed and added, and the
          // cell's format takes the new index.
          Fill f = styles().fill(cf.fill);
          change(f);
          cf.fill = styles().AddFill(f);
        },
        note);
  }

  Value GetPattern(const Invocation&) {
    // Automatic is stored as solid, so it reads back as solid (1).
    return Value::Long(Current().pattern == FillPattern::kSolid ? xl::kPatternSolid : xl::kNone);
  }
  void SetPattern(const Invocation& call) {
    int number = call.Assigned().AsLong();
    if (number != xl::kPatternSolid && number != xl::kNone && number != xl::kAutomatic)
      throw CallRefused("only the solid pattern (1) and none (-4142) are supported");
    // The automatic pattern is solid.
    FillPattern p = number == xl::kNone ? FillPattern::kNone : FillPattern::kSolid;
    Change(
        [p](Fill& f) {
          f.pattern = p;
          // A solid fill needs a colour, so one that had none becomes white, while a colour
          // already chosen is kept. Setting the pattern to none leaves the colour index in place.
          if (p == FillPattern::kSolid && f.color_index == kColorNone) f.color_index = 2;  // white
        },
        [p](DifferentialFormat& d) { d.pattern = p; });
  }

  Value GetPatternColorIndex(const Invocation&) {
    return Value::Long(ColorIndexNumber(Current().pattern_color_index));
  }
  // Changes the pattern's colour alone; the pattern and the fill colour stay as they are.
  void SetPatternColorIndex(const Invocation& call) {
    int number = call.Assigned().AsLong();
    if (number != xl::kAutomatic && (number < 1 || number > 56))
      throw CallRefused("a colour index must be automatic (-4105) or lie between 1 and 56");
    int v = ColorIndexOf(number);
    Change([v](Fill& f) { f.pattern_color_index = v; },
           [v](DifferentialFormat& d) { d.pattern_color_index = v; });
  }

  Value GetColorIndex(const Invocation&) {
    return Value::Long(ColorIndexNumber(Current().color_index));
  }
  void SetColorIndex(const Invocation& call) {
    int number = call.Assigned().AsLong();
    if (number != xl::kNone && number != xl::kAutomatic && (number < 1 || number > 56))
      throw CallRefused("a colour index must be none (-4142), automatic (-4105) or 1 to 56");
    int v = ColorIndexOf(number);
    // Setting a colour on an empty interior makes it solid, as the application does.
    FillPattern p = v == kColorNone ? FillPattern::kNone : FillPattern::kSolid;
    // Colour and pattern change together. Index 6 gives colour 6 and solid, none (-4142) clears
    // both, and automatic (-4105) is stored as 2 and solid, so it reads back as 2. The pivot
    // format gets the same pair, which keeps it in step with the cells.
    Change(
        [v, p](Fill& f) {
          f.color_index = v == kColorAutomatic ? 2 : v;
          f.pattern = p;
        },
        [v, p](DifferentialFormat& d) {
          d.fill_color_index = v == kColorAutomatic ? 2 : v;
          d.pattern = p;
        });
  }
};

}  // namespace

// `areas` must not be empty, because the getters read its first cell. Pass `pivot` only when the
// selection is part of a pivot table; without it the setters change just the cells. The same holds
// for MakeInterior.
automation::ObjectPtr MakeFont(std::shared_ptr<Document> doc, Worksheet* sheet,
                               std::vector<Area> areas, std::optional<PivotSelection> pivot) {
  return std::make_shared<FontObject>(std::move(doc), sheet, std::move(areas), std::move(pivot));
}

automation::ObjectPtr MakeInterior(std::shared_ptr<Document> doc, Worksheet* sheet,
                                   std::vector<Area> areas, std::optional<PivotSelection> pivot) {
  return std::make_shared<InteriorObject>(std::move(doc), sheet, std::move(areas),
                                          std::move(pivot));
}

}  // namespace engine
