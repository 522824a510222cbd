/*
 * Answers late-bound reads and writes of the font and the interior of a range. A read reports the
 * first cell of the first area. A write checks its value, then builds the same change twice: once
 * for the model's Font or Fill, once for a pivot format. The first runs through EditFormats, which
 * gives each cell and whole row a newly added format; the second runs through RecordPivotFormat
 * when the object came with a pivot selection. The application's numbers are turned into the
 * model's values on the way in and back again on the way out.
 */
#include "engine/objects/formatting.h"

#include <algorithm>
#include <utility>

#include "engine/objects/application_constants.h"

namespace engine {

namespace {

// Searched by number for a setting and by model value for a reading. Each number and each value
// stands here once, so an accepted number reads back as itself.
constexpr std::pair<int, Underline> kUnderlines[] = {
    {xl::kNone, Underline::kNone},
    {xl::kUnderlineSingle, Underline::kSingle},
    {xl::kUnderlineDouble, Underline::kDouble},
    {xl::kUnderlineSingleAccounting, Underline::kSingleAccounting},
    {xl::kUnderlineDoubleAccounting, Underline::kDoubleAccounting},
};

// A number without an entry, such as 1, returns false and leaves `*underline` as it was; the
// setter turns that into a refusal.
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
  return xl::kNone;
}

// A ColorIndex argument (checked: none, automatic or 1 to 56) as the model keeps it.
int ColorIndexOf(int number) {
  return number == xl::kAutomatic ? kColorAutomatic : number == xl::kNone ? kColorNone : number;
}

// The inverse of ColorIndexOf: automatic goes out as -4105 and none as -4142, while a palette
// index such as 6 passes unchanged.
int ColorIndexNumber(int color_index) {
  return color_index == kColorAutomatic ? xl::kAutomatic
         : color_index == kColorNone    ? xl::kNone
                                        : color_index;
}

// Works on a copy and returns the number of the added format. Cells that share `style` but lie
// outside the edited areas therefore keep their look.
uint16_t Edited(Workbook& book, uint16_t style, const std::function<void(CellFormat&)>& edit) {
  CellFormat f = book.styles().format(style);
  edit(f);
  return book.styles().AddFormat(f);
}

}  // namespace

// Areas are handled one after another, so a cell lying in two of them is edited twice. `edit` must
// therefore give the same result when repeated: assigning a value does, toggling one would not.
void EditFormats(Workbook& book, Worksheet& sheet, const std::vector<Area>& areas,
                 const std::function<void(CellFormat&)>& edit) {
  for (const Area& a : areas) {
    int last_row = a.last_row, last_col = a.last_col;
    if (a.whole_rows()) {
      // Runs over the full row span, not just the rows in use, so a row that holds no cells yet
      // still gets its format. A row without a format starts from format 0.
      for (int r = a.first_row; r <= a.last_row; ++r) {
        auto it = sheet.row_styles().find(r);
        uint16_t base = it == sheet.row_styles().end() ? 0 : it->second;
        sheet.row_styles()[r] = Edited(book, base, edit);
      }
      last_col = sheet.max_col();
    }
    // Whole rows and columns stop at the last row in use. Without this a whole column would walk
    // through every row the sheet can have.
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
        // An untouched cell in a formatted row starts from the row's format; starting from 0 would
        // drop, say, the row's bold when only a colour is set. For whole rows this is skipped,
        // since the row format was already edited above.
        if (cell.kind == CellKind::kEmpty && cell.style == 0) {
          auto it = sheet.row_styles().find(r);
          if (it != sheet.row_styles().end() && !a.whole_rows()) base = it->second;
        }
        sheet.SetStyle(r, c, Edited(book, base, edit));
      }
    }
  }
}

void RecordPivotFormat(const PivotSelection& pivot,
                       const std::function<void(DifferentialFormat&)>& note) {
  // The selection does not own the table, so it may outlast it. Locking also keeps the table alive
  // until the note has been made.
  std::shared_ptr<PivotTableDefinition> table = pivot.table.lock();
  if (!table) return;
  // One entry per area: a font size of 10 followed by 12 on the same area leaves a single format
  // holding 12, with its other properties kept.
  for (PivotFormat& f : table->formats) {
    if (f.area == pivot.area) return note(f.format);
  }
  // The entry is appended before `note` runs, because the note must write into the stored format
  // and not into a temporary.
  table->formats.push_back(PivotFormat{pivot.area, {}});
  note(table->formats.back().format);
}

namespace {

// Bound to the areas it was made for: selecting something else later does not redirect an existing
// object. It holds no font data, so each read goes back to the sheet.
class FontObject : public automation::Object {
 public:
  FontObject(std::shared_ptr<Document> doc, Worksheet* sheet, std::vector<Area> areas,
             std::optional<PivotSelection> pivot)
      : doc_(std::move(doc)), sheet_(sheet), areas_(std::move(areas)), pivot_(std::move(pivot)) {}
  std::string_view TypeName() const override { return "Font"; }

  Value Invoke(const Invocation& call) override {
    static const Member<FontObject> kMembers[] = {
        {"Name", &FontObject::Get, &FontObject::Set},
        {"FontStyle", &FontObject::Get, &FontObject::Set},
        {"Size", &FontObject::Get, &FontObject::Set},
        {"Bold", &FontObject::Get, &FontObject::Set},
        {"Italic", &FontObject::Get, &FontObject::Set},
        {"Strikethrough", &FontObject::Get, &FontObject::Set},
        {"Superscript", &FontObject::Get, &FontObject::Set},
        {"Subscript", &FontObject::Get, &FontObject::Set},
        {"OutlineFont", &FontObject::Get, &FontObject::Set},
        {"Shadow", &FontObject::Get, &FontObject::Set},
        {"Underline", &FontObject::Get, &FontObject::Set},
        {"ColorIndex", &FontObject::Get, &FontObject::Set},
    };
    // The template argument is spelled out because it cannot be deduced through the conversion
    // from an array to a span.
    return DispatchMember<FontObject>(*this, kMembers, call);
  }

 private:
  // Needs at least one area. Where the cells of the range differ, the top left cell of the first
  // area speaks for them.
  Font Current() const {
    const Area& a = areas_.front();
    Cell c = sheet_->Get(a.first_row, a.first_col);
    const StyleTable& st = doc_->book->styles();
    return st.font(st.format(c.style).font);
  }

  Value Get(const Invocation& call) {
    Font f = Current();
    std::string m = call.member;
    auto is = [&](const char* n) { return automation::EqualsIgnoreCase(m, n); };
    if (is("Name")) return Value::String(f.name);
    if (is("FontStyle")) {
      std::string s = f.bold && f.italic ? "Bold Italic"
                      : f.bold           ? "Bold"
                      : f.italic         ? "Italic"
                                         : "Regular";
      return Value::String(s);
    }
    if (is("Size")) return Value::Double(f.size);
    if (is("Bold")) return Value::Bool(f.bold);
    if (is("Italic")) return Value::Bool(f.italic);
    if (is("Strikethrough")) return Value::Bool(f.strikethrough);
    if (is("Superscript")) return Value::Bool(f.superscript);
    if (is("Subscript")) return Value::Bool(f.subscript);
    if (is("OutlineFont")) return Value::Bool(f.outline);
    if (is("Shadow")) return Value::Bool(f.shadow);
    if (is("Underline")) return Value::Long(UnderlineNumber(f.underline));
    // Reached for ColorIndex by elimination. A member added to the table needs its own branch
    // above, or it would answer with the colour.
    return Value::Long(ColorIndexNumber(f.color_index));
  }

  void Set(const Invocation& call) {
    const Value& v = call.Assigned();
    std::string m = call.member;
    auto is = [&](const char* n) { return automation::EqualsIgnoreCase(m, n); };
    // Both functions are filled in before anything is touched, and each refusal is thrown while
    // doing so. A refused value thus leaves the cells and the pivot format unchanged.
    std::function<void(Font&)> change;
    std::function<void(DifferentialFormat&)> note;  // the same change, as a pivot format
    if (is("Name")) {
      std::string name = v.AsString();
      if (name.empty()) throw CallRefused("a font name cannot be empty");
      change = [name](Font& f) { f.name = name; };
      note = [name](DifferentialFormat& d) { d.font_name = name; };
    } else if (is("FontStyle")) {
      std::string s = v.AsString();
      bool bold = false, italic = false;
      if (automation::EqualsIgnoreCase(s, "Bold"))
        bold = true;
      else if (automation::EqualsIgnoreCase(s, "Italic"))
        italic = true;
      else if (automation::EqualsIgnoreCase(s, "Bold Italic"))
        bold = italic = true;
      else if (!automation::EqualsIgnoreCase(s, "Regular"))
        throw CallRefused("unknown font style \"" + s + "\"");
      change = [bold, italic](Font& f) {
        f.bold = bold;
        f.italic = italic;
      };
      // A style name settles both flags: "Bold" also records italic as false, and "Regular"
      // records both as false rather than leaving them unset.
      note = [bold, italic](DifferentialFormat& d) {
        d.bold = bold;
        d.italic = italic;
      };
    } else if (is("Size")) {
      double size = v.AsDouble();
      // The limits themselves are accepted.
      if (size < 1 || size > 409) throw CallRefused("a font size must lie between 1 and 409");
      change = [size](Font& f) { f.size = size; };
      note = [size](DifferentialFormat& d) { d.font_size = size; };
    } else if (is("Underline")) {
      int number = v.AsLong();
      Underline u = Underline::kNone;
      if (!UnderlineOf(number, &u))
        throw CallRefused("unknown underline style " + std::to_string(number));
      change = [u](Font& f) { f.underline = u; };
      note = [u](DifferentialFormat& d) { d.underline = u; };
    } else if (is("ColorIndex")) {
      int number = v.AsLong();
      // Unlike an interior, a font cannot have the colour none, so -4142 is refused here.
      if (number != xl::kAutomatic && (number < 1 || number > 56))
        throw CallRefused("a colour index must be automatic (-4105) or lie between 1 and 56");
      int ci = ColorIndexOf(number);
      change = [ci](Font& f) { f.color_index = ci; };
      note = [ci](DifferentialFormat& d) { d.font_color_index = ci; };
    } else {
      // The remaining members are flags. Shadow is found by elimination, so a new member without a
      // branch of its own would switch the shadow.
      bool b = v.AsBool();
      bool Font::*field = is("Bold")            ? &Font::bold
                          : is("Italic")        ? &Font::italic
                          : is("Strikethrough") ? &Font::strikethrough
                          : is("Superscript")   ? &Font::superscript
                          : is("Subscript")     ? &Font::subscript
                          : is("OutlineFont")   ? &Font::outline
                                                : &Font::shadow;
      change = [field, b](Font& f) {
        f.*field = b;
        // Superscript and subscript exclude each other: switching one on clears the other,
        // switching one off does not bring the other back.
        if (b && field == &Font::superscript) f.subscript = false;
        if (b && field == &Font::subscript) f.superscript = false;
      };
      note = [field, b](DifferentialFormat& d) {
        if (field == &Font::superscript || field == &Font::subscript) {
          // One vertical alignment: switching one off leaves the other as it was.
          int mine = field == &Font::superscript ? 1 : 2;
          // The alignment is 1 for superscript, 2 for subscript and 0 for neither, so 3 - mine is
          // the other one. With superscript recorded (1), Subscript = false has mine = 2 and finds
          // 3 - 2 = 1, so the 1 stays; Superscript = false has mine = 1 and writes 0.
          if (b) {
            d.vertical_align = mine;
          } else if (d.vertical_align.value_or(0) != 3 - mine) {
            d.vertical_align = 0;
          }
          return;
        }
        std::optional<bool> DifferentialFormat::*slot =
            field == &Font::bold            ? &DifferentialFormat::bold
            : field == &Font::italic        ? &DifferentialFormat::italic
            : field == &Font::strikethrough ? &DifferentialFormat::strikethrough
            : field == &Font::outline       ? &DifferentialFormat::outline
                                            : &DifferentialFormat::shadow;
        // Storing false is not the same as storing nothing: the format then says the property is
        // off, while an empty optional says it was never set.
        d.*slot = b;
      };
    }
    Workbook& book = *doc_->book;
    // Each cell's own font is copied and changed in one respect, so cells with different fonts
    // keep their other differences.
    EditFormats(book, *sheet_, areas_, [&](CellFormat& cf) {
      Font f = book.styles().font(cf.font);
      change(f);
      cf.font = book.styles().AddFont(f);
    });
    if (pivot_) RecordPivotFormat(*pivot_, note);
  }

  // Keeps the book alive for as long as a caller holds this object; `sheet_` is a plain pointer
  // that is not owned and must stay valid for that time.
  std::shared_ptr<Document> doc_;
  Worksheet* sheet_;
  std::vector<Area> areas_;
  std::optional<PivotSelection> pivot_;
};

// Follows the same scheme as FontObject, with the fill in place of the font; its three properties
// all take whole numbers.
class InteriorObject : public automation::Object {
 public:
  InteriorObject(std::shared_ptr<Document> doc, Worksheet* sheet, std::vector<Area> areas,
                 std::optional<PivotSelection> pivot)
      : doc_(std::move(doc)), sheet_(sheet), areas_(std::move(areas)), pivot_(std::move(pivot)) {}
  std::string_view TypeName() const override { return "Interior"; }

  Value Invoke(const Invocation& call) override {
    static const Member<InteriorObject> kMembers[] = {
        {"ColorIndex", &InteriorObject::Get, &InteriorObject::Set},
        {"Pattern", &InteriorObject::Get, &InteriorObject::Set},
        {"PatternColorIndex", &InteriorObject::Get, &InteriorObject::Set},
    };
    return DispatchMember<InteriorObject>(*this, kMembers, call);
  }

 private:
  Value Get(const Invocation& call) {
    const Area& a = areas_.front();
    Cell c = sheet_->Get(a.first_row, a.first_col);
    const StyleTable& st = doc_->book->styles();
    Fill f = st.fill(st.format(c.style).fill);
    // A pattern other than solid reads as none.
    if (automation::EqualsIgnoreCase(call.member, "Pattern"))
      return Value::Long(f.pattern == FillPattern::kSolid ? xl::kPatternSolid : xl::kNone);
    if (automation::EqualsIgnoreCase(call.member, "PatternColorIndex"))
      return Value::Long(ColorIndexNumber(f.pattern_color_index));
    return Value::Long(ColorIndexNumber(f.color_index));
  }

  void Set(const Invocation& call) {
    int number = call.Assigned().AsLong();
    std::function<void(Fill&)> change;
    std::function<void(DifferentialFormat&)> note;  // the same change, as a pivot format
    if (automation::EqualsIgnoreCase(call.member, "Pattern")) {
      if (number != xl::kPatternSolid && number != xl::kNone && number != xl::kAutomatic)
        throw CallRefused("only the solid pattern (1) and none (-4142) are supported");
      // The automatic pattern is solid.
      FillPattern p = number == xl::kNone ? FillPattern::kNone : FillPattern::kSolid;
      // A solid fill needs a colour, so one without gets index 2; a colour already there stays.
      // Setting the pattern to none leaves the colour index alone.
      change = [p](Fill& f) {
        f.pattern = p;
        if (p == FillPattern::kSolid && f.color_index == kColorNone) f.color_index = 2;  // white
      };
      note = [p](DifferentialFormat& d) { d.pattern = p; };
    } else if (automation::EqualsIgnoreCase(call.member, "PatternColorIndex")) {
      if (number != xl::kAutomatic && (number < 1 || number > 56))
        throw CallRefused("a colour index must be automatic (-4105) or lie between 1 and 56");
      int v = ColorIndexOf(number);
      change = [v](Fill& f) { f.pattern_color_index = v; };
      note = [v](DifferentialFormat& d) { d.pattern_color_index = v; };
    } else {
      if (number != xl::kNone && number != xl::kAutomatic && (number < 1 || number > 56))
        throw CallRefused("a colour index must be none (-4142), automatic (-4105) or 1 to 56");
      int v = ColorIndexOf(number);
      // Setting a colour on an empty interior makes it solid, as the application does.
      FillPattern p = v == kColorNone ? FillPattern::kNone : FillPattern::kSolid;
      // Colour and pattern change together: 6 gives a solid fill, -4142 removes both, and
      // automatic is stored as 2, which is also what a later read returns.
      change = [v, p](Fill& f) {
        f.color_index = v == kColorAutomatic ? 2 : v;
        f.pattern = p;
      };
      note = [v, p](DifferentialFormat& d) {
        d.fill_color_index = v == kColorAutomatic ? 2 : v;
        d.pattern = p;
      };
    }
    Workbook& book = *doc_->book;
    EditFormats(book, *sheet_, areas_, [&](CellFormat& cf) {
      Fill f = book.styles().fill(cf.fill);
      change(f);
      cf.fill = book.styles().AddFill(f);
    });
    if (pivot_) RecordPivotFormat(*pivot_, note);
  }

  std::shared_ptr<Document> doc_;
  Worksheet* sheet_;
  std::vector<Area> areas_;
  std::optional<PivotSelection> pivot_;
};

}  // namespace

// `areas` must not be empty, since reads use its first element. Without `pivot` the object changes
// cells only.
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
