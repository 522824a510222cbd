// The automation objects of a chart: the Charts collection, Chart, its series, axes,
// titles, tick labels and legend. Every object is a view on a ChartSheet's ChartModel,
// held by pointer, so a reference keeps working whatever the sheet is later named.
#include <string>
#include <utility>
#include <vector>

#include "engine/chart/chart_reference.h"
#include "engine/objects/application_constants.h"
#include "engine/objects/chart_api.h"
#include "engine/objects/members.h"
#include "engine/objects/range_object.h"
#include "engine/objects/sheet_objects.h"
#include "model/sheet_reference_text.h"

namespace engine {

namespace {

using automation::Kind;

// The refusal in SeriesFromBlock spells this number out in its text, so a change here needs one
// there.
constexpr int kMaxSeries = 255;
// Counted in characters, not bytes. ChartText also repeats the number in its message.
constexpr size_t kMaxChartText = 255;

// Indexed by the model's axis index, which is the axis type less 1: type 3 reads entry 2, the
// series axis.
const char* const kAxisNames[] = {"category", "value", "series"};

// The application's numbers of the chart types and legend positions the model holds.
constexpr std::pair<int, ChartType> kChartTypes[] = {
    {xl::kColumnClustered, ChartType::kColumnClustered},
    {xl::k3DColumnClustered, ChartType::k3DColumnClustered},
    {xl::k3DColumn, ChartType::k3DColumn},
};
// Read in both directions by LegendObject, so a position added here can be both assigned and
// returned.
constexpr std::pair<int, LegendPosition> kLegendPositions[] = {
    {xl::kLegendBottom, LegendPosition::kBottom}, {xl::kLegendCorner, LegendPosition::kCorner},
    {xl::kLegendLeft, LegendPosition::kLeft},     {xl::kLegendRight, LegendPosition::kRight},
    {xl::kLegendTop, LegendPosition::kTop},
};

// Turns the model's type back into the number callers know. A type without an entry in kChartTypes
// would read as clustered column, so a new ChartType needs its line in that table.
int ChartTypeNumber(ChartType type) {
  for (const auto& [number, t] : kChartTypes) {
    if (t == type) return number;
  }
  return xl::kColumnClustered;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that begin a character. In UTF-8 the following bytes have the form 10xxxxxx:
  // an e with an acute accent is C3 A9, where C3 counts and A9 does not, giving 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// For messages only: quotes inside the text are not doubled, so the result is not fit for a
// formula.
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Text of chart titles and axis titles; longer texts are refused.
std::string ChartText(const Value& v, const char* what) {
  std::string text = v.AsString();
  size_t n = Utf8Length(text);
  // A text of 255 characters passes and one of 256 is refused, rather than being cut short without
  // notice.
  if (n > kMaxChartText) {
    throw CallRefused(std::string(what) + " holds at most 255 characters; this one has " +
                      std::to_string(n));
  }
  return text;
}

// What every chart object holds: the document (which keeps the workbook alive) and the
// chart sheet.
class ChartView : public automation::Object {
 protected:
  ChartView(std::shared_ptr<Document> doc, ChartSheet* sheet)
      : doc_(std::move(doc)), sheet_(sheet) {}
  // Goes through the sheet at each call instead of keeping a copy, so that all objects of one
  // chart see each other's changes.
  ChartModel& chart() { return sheet_->chart(); }

  std::shared_ptr<Document> doc_;
  // Not owned: it points into the workbook that doc_ holds, and is valid for as long as the sheet
  // stays in that workbook.
  ChartSheet* sheet_;
};

// The index (0-based) of an axis type argument: 1 category, 2 value, 3 series. Only a
// 3-D column chart has a series axis; only the primary group exists.
int AxisIndex(const ChartModel& chart, const Value& type, const Value* group) {
  // Shared by HasAxis and Axes, so both refuse the same types and groups. The range is tested
  // first, because the messages below and the array index later rely on a type from 1 to 3.
  int t = type.AsLong();
  if (t < xl::kCategory || t > xl::kSeriesAxis) {
    throw CallRefused("there is no axis type " + std::to_string(t) +
                      " (1 category, 2 value, 3 series)");
  }
  // The model keeps an entry for the series axis whatever the chart type, so this test is what
  // keeps it out of reach on the other types.
  if (t == xl::kSeriesAxis && chart.chart_type != ChartType::k3DColumn) {
    throw CallRefused(
        "only a 3-D column chart (type -4100) has a series axis; this chart is type " +
        std::to_string(ChartTypeNumber(chart.chart_type)));
  }
  // A null group means the argument was left out, which stands for the primary group.
  if (group && group->AsLong() != xl::kPrimary) {
    throw CallRefused("the chart has only the primary axis group (1), not group " +
                      std::to_string(group->AsLong()));
  }
  // Type 1 becomes index 0 and type 3 index 2; AxisObject::Type makes the opposite step.
  return t - xl::kCategory;
}

// Where a title's text lives: the chart's own title (axis < 0) or an axis title.
class TitleTarget {
 public:
  // Holds a reference to the model, so it is meant to be built for one call and dropped. An axis
  // of -1 selects the chart's own title; 0 to 2 select an axis.
  TitleTarget(ChartModel& chart, int axis) : chart_(chart), axis_(axis) {}
  bool present() const { return axis_ < 0 ? chart_.has_title : chart_.axes[axis_].has_title; }
  std::string& text() { return axis_ < 0 ? chart_.title : chart_.axes[axis_].title; }
  // Refuses when the title has been switched off since the reference was taken.
  void Require() const {
    if (present()) return;
    if (axis_ < 0) throw CallRefused("the chart has no title (HasTitle is False)");
    throw CallRefused(std::string("the ") + kAxisNames[axis_] +
                      " axis has no title (HasTitle is False)");
  }
  const char* what() const { return axis_ < 0 ? "a chart title" : "an axis title"; }

 private:
  ChartModel& chart_;
  int axis_;
};

// What reads and writes a title's text: Characters and the title itself.
class TitleTextView : public ChartView {
 public:
  // Stores the axis index and not a pointer to the text, so the title is looked up anew at each
  // call and can be found switched off.
  TitleTextView(std::shared_ptr<Document> doc, ChartSheet* sheet, int axis)
      : ChartView(std::move(doc), sheet), axis_(axis) {}

 protected:
  Value GetText(const Invocation&) {
    TitleTarget t(chart(), axis_);
    // Must come before the text is touched: the string exists in the model even while the title is
    // switched off.
    t.Require();
    return Value::String(t.text());
  }
  void SetText(const Invocation& call) {
    TitleTarget t(chart(), axis_);
    t.Require();
    // A text that is too long throws before the assignment takes place, so the old title stays.
    t.text() = ChartText(call.Assigned(), t.what());
  }
  int axis_;
};

// Characters of a title: the whole text only.
class CharactersObject : public TitleTextView {
 public:
  using TitleTextView::TitleTextView;
  std::string_view TypeName() const override { return "Characters"; }
  Value Invoke(const Invocation& call) override {
    // Text and Caption are two names for one string, so they share the getter and the setter.
    static const Member<CharactersObject> kMembers[] = {
        {"Text", &CharactersObject::GetText, &CharactersObject::SetText},
        {"Caption", &CharactersObject::GetText, &CharactersObject::SetText},
    };
    return DispatchMember<CharactersObject>(*this, kMembers, call);
  }
};

// ChartTitle and AxisTitle.
class TitleObject : public TitleTextView {
 public:
  using TitleTextView::TitleTextView;
  // One class serves both kinds of title, and only the sign of axis_ tells them apart.
  std::string_view TypeName() const override { return axis_ < 0 ? "ChartTitle" : "AxisTitle"; }
  Value Invoke(const Invocation& call) override {
    static const Member<TitleObject> kMembers[] = {
        {"Characters", &TitleObject::Characters, nullptr},
        {"Text", &TitleObject::GetText, &TitleObject::SetText},
        {"Caption", &TitleObject::GetText, &TitleObject::SetText},
    };
    return DispatchMember<TitleObject>(*this, kMembers, call);
  }

 private:
  Value Characters(const Invocation& call) {
    // Named arguments are tested too. If Start or Length were let through unheeded, a caller who
    // meant to change a part would replace the whole title.
    if (call.PositionalCount() > 0 || !call.names.empty()) {
      throw CallRefused("only the whole text can be reached (Characters without Start or Length)");
    }
    // Refuses a missing title at the moment of fetching. The object returned checks again at each
    // access, since the title can be switched off in between.
    TitleTarget(chart(), axis_).Require();
    return Value::Object(std::make_shared<CharactersObject>(doc_, sheet_, axis_));
  }
};

// The number format and the link to the source cells are kept in one string: empty means linked,
// anything else is the axis's own format. The two members must therefore keep to this rule
// together.
class TickLabelsObject : public ChartView {
 public:
  TickLabelsObject(std::shared_ptr<Document> doc, ChartSheet* sheet, int axis)
      : ChartView(std::move(doc), sheet), axis_(axis) {}
  std::string_view TypeName() const override { return "TickLabels"; }
  Value Invoke(const Invocation& call) override {
    static const Member<TickLabelsObject> kMembers[] = {
        {"NumberFormat", &TickLabelsObject::GetFormat, &TickLabelsObject::SetFormat},
        {"NumberFormatLinked", &TickLabelsObject::GetLinked, &TickLabelsObject::SetLinked},
    };
    return DispatchMember<TickLabelsObject>(*this, kMembers, call);
  }

 private:
  std::string& format() { return chart().axes[axis_].number_format; }
  Value GetFormat(const Invocation&) {
    // The empty string is the model's mark for a linked format and is not shown to the caller, who
    // reads General.
    return Value::String(format().empty() ? "General" : format());
  }
  void SetFormat(const Invocation& call) {
    std::string f = call.Assigned().AsString();
    // An empty text would be stored as linked, which is not what the caller asked for. Assigning
    // any other format ends the link, with no flag to set.
    if (f.empty()) throw CallRefused("a number format cannot be empty");
    format() = f;
  }
  Value GetLinked(const Invocation&) { return Value::Bool(format().empty()); }
  void SetLinked(const Invocation& call) {
    // True forgets the axis's own format. False on a linked axis stores General, since the string
    // must not stay empty; on an axis that already has a format, say 0.00, False changes nothing.
    if (call.Assigned().AsBool()) {
      format().clear();
    } else if (format().empty()) {
      format() = "General";
    }
  }
  int axis_;
};

// Refers to an axis by its index in the model. For the series axis each call first checks that the
// chart still has one, so a reference taken on a 3-D column chart is refused after a change of
// type and works again once the type is restored.
class AxisObject : public ChartView {
 public:
  AxisObject(std::shared_ptr<Document> doc, ChartSheet* sheet, int axis)
      : ChartView(std::move(doc), sheet), axis_(axis) {}
  std::string_view TypeName() const override { return "Axis"; }
  Value Invoke(const Invocation& call) override {
    static const Member<AxisObject> kMembers[] = {
        {"HasTitle", &AxisObject::GetHasTitle, &AxisObject::SetHasTitle},
        {"AxisTitle", &AxisObject::AxisTitle, nullptr},
        {"TickLabels", &AxisObject::TickLabels, nullptr},
        {"Type", &AxisObject::Type, nullptr},
    };
    // The chart type may have changed since the axis was fetched.
    if (axis_ == 2) AxisIndex(chart(), Value::Long(xl::kSeriesAxis), nullptr);
    return DispatchMember<AxisObject>(*this, kMembers, call);
  }

 private:
  ChartAxis& axis() { return chart().axes[axis_]; }
  Value GetHasTitle(const Invocation&) { return Value::Bool(axis().has_title); }
  // Sets only the flag: the title's text stays in the model, so switching the title off and on
  // again brings the old text back.
  void SetHasTitle(const Invocation& call) { axis().has_title = call.Assigned().AsBool(); }
  Value AxisTitle(const Invocation&) {
    // Checked here so that the refusal comes with the fetch, before a title object exists.
    TitleTarget(chart(), axis_).Require();
    return Value::Object(std::make_shared<TitleObject>(doc_, sheet_, axis_));
  }
  Value TickLabels(const Invocation&) {
    return Value::Object(std::make_shared<TickLabelsObject>(doc_, sheet_, axis_));
  }
  Value Type(const Invocation&) { return Value::Long(axis_ + xl::kCategory); }
  int axis_;
};

// Offers the position alone. The object carries no state of its own beyond the sheet it looks at.
class LegendObject : public ChartView {
 public:
  LegendObject(std::shared_ptr<Document> doc, ChartSheet* sheet)
      : ChartView(std::move(doc), sheet) {}
  std::string_view TypeName() const override { return "Legend"; }
  Value Invoke(const Invocation& call) override {
    static const Member<LegendObject> kMembers[] = {
        {"Position", &LegendObject::GetPosition, &LegendObject::SetPosition},
    };
    // Tested at each call and not only when the object was fetched, because HasLegend may have
    // been set to False since.
    if (!chart().has_legend) throw CallRefused("the chart has no legend (HasLegend is False)");
    return DispatchMember<LegendObject>(*this, kMembers, call);
  }

 private:
  Value GetPosition(const Invocation&) {
    for (const auto& [number, position] : kLegendPositions) {
      if (position == chart().legend_position) return Value::Long(number);
    }
    // Reached only if the model held a position that the table lacks; right is the answer then.
    return Value::Long(xl::kLegendRight);
  }
  void SetPosition(const Invocation& call) {
    int p = call.Assigned().AsLong();
    // Nothing is stored without a match, so a refused number leaves the legend where it was.
    for (const auto& [number, position] : kLegendPositions) {
      if (number == p) {
        chart().legend_position = position;
        return;
      }
    }
    throw CallRefused("unknown legend position " + std::to_string(p) +
                      " (bottom -4107, corner 2, left -4131, right -4152, top -4160)");
  }
};

// Looks a parsed reference's sheet up in the workbook: it must be a worksheet. The
// reference keeps the sheet's own spelling of the name.
SheetReference ResolveReference(Workbook& book, SheetReference ref) {
  // Works on its own copy of the reference and returns it corrected. A series stores only what has
  // passed through here or was built from a worksheet's own cells, so it does not name a chart
  // sheet or an unknown sheet when it is set.
  Sheet* sheet = book.FindSheet(ref.sheet);
  if (!sheet) throw CallRefused("there is no sheet named " + Quoted(ref.sheet));
  if (sheet->kind() != SheetKind::kWorksheet) {
    throw CallRefused(Quoted(sheet->name()) +
                      " is a chart sheet; a series refers to worksheet cells");
  }
  ref.sheet = sheet->name();
  // One whole row or column among several areas is enough to refuse the entire reference.
  for (const Area& a : ref.areas) {
    if (a.whole_rows() || a.whole_cols()) {
      throw CallRefused("a series refers to blocks of cells, not whole rows or columns (" +
                        AreaName(a) + ")");
    }
  }
  return ref;
}

// A reference for XValues, Values or Name: a formula text or a Range object.
SheetReference ReadReference(Workbook& book, const Document* doc, const Value& assigned) {
  // The argument may be a reference to a variable; the tests of its kind below need the value
  // behind it.
  Value v = assigned.Deref();
  if (v.kind() == Kind::kObject) {
    const RangeObject* r = AsRange(v.AsObject());
    if (!r) throw CallRefused("the value assigned is neither a reference formula nor a Range");
    // Compares the documents themselves, not their names. A series stores a sheet name without a
    // workbook, so a range from another workbook would end up pointing at cells of this one.
    if (r->document().get() != doc) throw CallRefused("the range lies in another workbook");
    // Only the sheet's name and the areas are taken over, so the series does not depend on the
    // Range object afterwards. Ranges pass the same checks as formulas, which is where a whole
    // column is refused.
    return ResolveReference(book, SheetReference{r->sheet().name(), r->areas()});
  }
  // Comes before the conversion to text, so that a list of values gets a message of its own with
  // an example of what to assign.
  if (v.kind() == Kind::kArray) {
    throw CallRefused(
        "arrays of values are not supported; assign a reference formula such as "
        "=Sheet1!R3C2:R3C5");
  }
  std::string text = v.AsString();
  SheetReference parsed;
  std::string why;
  if (!ParseChartReference(text, &parsed, &why)) {
    throw CallRefused(Quoted(text) + " is not a reference: " + why);
  }
  return ResolveReference(book, std::move(parsed));
}

// The name a series shows: the linked cell's current content, or its literal name.
std::string SeriesName(Document& doc, const ChartSeries& series) {
  const SheetReference& ref = series.name;
  // A reference takes precedence over the literal name; the setters clear the one they do not use,
  // so the two are not both in force.
  if (ref.empty()) return series.literal_name;
  Sheet* sheet = doc.book->FindSheet(ref.sheet);
  // A sheet that can no longer be found gives an empty name instead of a refusal. SeriesItem asks
  // for the names of several series while searching, and one broken link should not stop that
  // search.
  if (!sheet || sheet->kind() != SheetKind::kWorksheet) return "";
  // The linked cell may belong to a pivot table, so pending pivots are settled before it is read.
  SettlePivots(doc);
  // SetName and SeriesFromBlock store single cells as names, so the first cell of the first area
  // is the whole reference.
  const Area& a = ref.areas.front();
  Value v =
      CellValue(static_cast<Worksheet&>(*sheet), doc.book->styles(), a.first_row, a.first_col);
  if (v.kind() == Kind::kError) return ErrorText(v.ErrorCode());
  return v.AsString();
}

// Holds a position in the chart's list, not a tie to one particular series. After a deletion, or
// after SetSourceData has replaced the list, the object answers for the series that then stands at
// that position.
class SeriesObject : public ChartView {
 public:
  SeriesObject(std::shared_ptr<Document> doc, ChartSheet* sheet, int index)
      : ChartView(std::move(doc), sheet), index_(index) {}
  std::string_view TypeName() const override { return "Series"; }
  Value Invoke(const Invocation& call) override {
    static const Member<SeriesObject> kMembers[] = {
        {"Delete", &SeriesObject::Delete, nullptr},
        {"XValues", &SeriesObject::GetXValues, &SeriesObject::SetXValues},
        {"Values", &SeriesObject::GetValues, &SeriesObject::SetValues},
        {"Name", &SeriesObject::GetName, &SeriesObject::SetName},
    };
    // The range test below is not enough after a Delete. With three series, deleting position 0
    // moves the second one there, and without this flag further calls on the deleted series would
    // reach its neighbour.
    if (deleted_) throw CallRefused("the series has been deleted");
    // Another reference, or SetSourceData, may have shortened the list since this object was made.
    // The members rely on this test, because they index the list without one of their own.
    if (index_ >= static_cast<int>(chart().series.size())) {
      throw CallRefused("the chart has " + std::to_string(chart().series.size()) +
                        " series; there is no series " + std::to_string(index_ + 1));
    }
    return DispatchMember<SeriesObject>(*this, kMembers, call);
  }

 private:
  ChartSeries& series() { return chart().series[index_]; }
  Value Delete(const Invocation&) {
    // The series behind this one move down by one position.
    chart().series.erase(chart().series.begin() + index_);
    deleted_ = true;
    return Value::Bool(true);
  }
  static Value FormulaValue(const SheetReference& ref) {
    // An unset reference reads as Empty; otherwise the text starts with an equals sign, the form
    // in which a formula is assigned.
    if (ref.empty()) return Value();
    return Value::String("=" + SheetReferenceText(ref));
  }
  Value GetXValues(const Invocation&) { return FormulaValue(series().categories); }
  void SetXValues(const Invocation& call) {
    // The reference is read and checked in full before it is stored, so a refused one leaves the
    // old categories in place. The same holds for the values.
    series().categories = ReadReference(*doc_->book, doc_.get(), call.Assigned());
  }
  Value GetValues(const Invocation&) { return FormulaValue(series().values); }
  void SetValues(const Invocation& call) {
    series().values = ReadReference(*doc_->book, doc_.get(), call.Assigned());
  }
  Value GetName(const Invocation&) { return Value::String(SeriesName(*doc_, series())); }
  // "=Sheet1!R4C1" links the name to that cell; ="North" (the recorder's form) and any
  // other text are the name itself.
  void SetName(const Invocation& call) {
    Value v = call.Assigned().Deref();
    // Only a string can be a formula. A number such as 2003 leaves the text empty, passes by both
    // branches below and becomes a literal name at the end.
    std::string text = v.kind() == Kind::kString ? v.AsString() : "";
    // Three characters are the least: an equals sign and two quotes make an empty name. With only
    // two, the same quote would count as both the opening and the closing one.
    if (text.size() >= 3 && text[0] == '=' && text[1] == '"' && text.back() == '"') {
      std::string literal;
      for (size_t i = 2; i + 1 < text.size(); ++i) {
        // Inside the quotes a quote must be doubled: ="a""b" gives a"b, since the increment skips
        // the first of the pair and the second is added. The length test covers a quote right
        // before the closing one, as in ="a"", which would otherwise take the closing quote as its
        // partner.
        if (text[i] == '"' && (i + 2 >= text.size() || text[++i] != '"')) {
          throw CallRefused(Quoted(text) + " is not a quoted text: a quote inside is not doubled");
        }
        literal += text[i];
      }
      // The link has to go, because SeriesName would prefer it to the literal.
      series().name = SheetReference{};
      series().literal_name = literal;
      return;
    }
    if (!text.empty() && text[0] == '=') {
      SheetReference ref = ReadReference(*doc_->book, doc_.get(), v);
      // The tests are ordered so that areas[0] is read only when there is exactly one area. R4C1
      // passes, while R4C1:R4C2 has two columns and is refused, with the old name still in place.
      if (ref.areas.size() != 1 || ref.areas[0].rows() != 1 || ref.areas[0].cols() != 1) {
        throw CallRefused("a series name refers to one cell, not " +
                          Quoted(SheetReferenceText(ref)));
      }
      series().name = std::move(ref);
      // Cleared so that no former literal stays behind the link.
      series().literal_name.clear();
      return;
    }
    series().name = SheetReference{};
    series().literal_name = v.AsString();
  }
  int index_;
  bool deleted_ = false;
};

// The series of a chart by 1-based number, or by name.
Value SeriesItem(std::shared_ptr<Document> doc, ChartSheet* sheet, const Value& index) {
  auto& list = sheet->chart().series;
  int count = static_cast<int>(list.size());
  if (index.IsText()) {
    std::string name = index.AsString();
    // Compares the names as they show now, so a linked series is found by the present content of
    // its cell. Case does not matter, and the first match in the list wins.
    for (int i = 0; i < count; ++i) {
      if (automation::EqualsIgnoreCase(SeriesName(*doc, list[i]), name)) {
        // Moving doc inside the loop is sound only because the method returns at once; no later
        // round uses it.
        return Value::Object(std::make_shared<SeriesObject>(std::move(doc), sheet, i));
      }
    }
    throw CallRefused("the chart has no series named " + Quoted(name));
  }
  int n = index.AsLong();
  // Numbers count from 1, so series 1 is position 0. Unlike the search by name, this refusal
  // carries a cause of its own, by which a caller can tell a missing series from other errors.
  if (n < 1 || n > count) {
    throw CallRefused("the chart has " + std::to_string(count) + " series; there is no series " +
                          std::to_string(n),
                      automation::Cause::kSeriesMissing);
  }
  return Value::Object(std::make_shared<SeriesObject>(std::move(doc), sheet, n - 1));
}

// Looks at the chart's list at each call, so Count follows deletions and a new source. Item goes
// through SeriesItem, as SeriesCollection with an index does, so both forms find and refuse alike.
class SeriesCollectionObject : public ChartView {
 public:
  SeriesCollectionObject(std::shared_ptr<Document> doc, ChartSheet* sheet)
      : ChartView(std::move(doc), sheet) {}
  std::string_view TypeName() const override { return "SeriesCollection"; }
  Value Invoke(const Invocation& call) override {
    static const Member<SeriesCollectionObject> kMembers[] = {
        {"Count", &SeriesCollectionObject::Count, nullptr},
        {"Item", &SeriesCollectionObject::Item, nullptr},
    };
    return DispatchMember<SeriesCollectionObject>(*this, kMembers, call);
  }
  std::vector<Value> Enumerate() override {
    // One object for each position that exists now. The result does not follow the list: if series
    // are deleted during a walk, the later objects stand for positions that have shifted or are
    // gone.
    std::vector<Value> out;
    for (size_t i = 0; i < chart().series.size(); ++i) {
      out.push_back(
          Value::Object(std::make_shared<SeriesObject>(doc_, sheet_, static_cast<int>(i))));
    }
    return out;
  }

 private:
  Value Count(const Invocation&) {
    return Value::Long(static_cast<int32_t>(chart().series.size()));
  }
  Value Item(const Invocation& call) {
    return SeriesItem(doc_, sheet_, RequiredParam(call, 0, "Index"));
  }
};

// Whether a cell holds a number (dates are numbers too); texts, blanks, booleans and
// errors do not count.
bool IsNumber(const Worksheet& ws, int row, int col) {
  // Goes by the kind of the cell, so digits stored as text do not count: a heading 2003 imported
  // as text can still be a label.
  return ws.Get(row, col).kind == CellKind::kNumber;
}

// The series SetSourceData makes of `area`: labels by the rule of the application. If the
// top-left cell is empty, the first row and first column are labels; otherwise the first
// row is labels when it holds no numbers, and the first column when its cells below the
// first row hold no numbers. A label row or column that would leave nothing to plot is
// plotted instead. Lines at the block's end that are empty across the sheet make no series.
std::vector<ChartSeries> SeriesFromBlock(const Worksheet& ws, const Area& area, bool by_rows) {
  bool label_row, label_col;
  // The corner alone decides this case. Numbers in the first row or column, years for example, are
  // then labels too and are not plotted.
  if (ws.Get(area.first_row, area.first_col).kind == CellKind::kEmpty) {
    label_row = label_col = true;
  } else {
    label_row = true;
    // Stops at the first number found. A row Region, North, South is a label row; Region, 2002,
    // 2003 with numeric years is not, and is plotted.
    for (int c = area.first_col; c <= area.last_col && label_row; ++c) {
      label_row = !IsNumber(ws, area.first_row, c);
    }
    label_col = true;
    // Starts below the first row, because the corner cell belongs to the heading and says nothing
    // about the column.
    for (int r = area.first_row + 1; r <= area.last_row && label_col; ++r) {
      label_col = !IsNumber(ws, r, area.first_col);
    }
  }
  // A block of one row or one column has no room for labels in that direction; without these two
  // lines its data part would be empty.
  if (area.rows() == 1) label_row = false;
  if (area.cols() == 1) label_col = false;

  // Data block, without the labels.
  Area data{area.first_row + label_row, area.first_col + label_col, area.last_row, area.last_col};
  // The flags were added as 0 or 1. A block of rows 1 to 5 and columns 1 to 4 with both labels
  // leaves rows 2 to 5 and columns 2 to 4, which gives 4 series by rows or 3 by columns.
  int count = by_rows ? data.rows() : data.cols();
  // Tests the lines of the block as given, before empty ones at its end are dropped, and before
  // any series is built.
  if (count > kMaxSeries) {
    throw CallRefused("a chart holds at most 255 series, and " + AreaName(area) + " plotted by " +
                      (by_rows ? "rows" : "columns") + " gives " + std::to_string(count));
  }
  std::vector<ChartSeries> out;
  for (int i = 0; i < count; ++i) {
    ChartSeries s;
    if (by_rows) {
      int r = data.first_row + i;
      // In the block above, the first series by rows has its values in row 2, columns 2 to 4, its
      // categories in row 1 of the same columns, and its name in row 2, column 1. These are
      // references and not copies, so the chart follows later changes of the cells.
      s.values = {ws.name(), {Area{r, data.first_col, r, data.last_col}}};
      if (label_row) {
        s.categories = {ws.name(),
                        {Area{area.first_row, data.first_col, area.first_row, data.last_col}}};
      }
      if (label_col) s.name = {ws.name(), {Area{r, area.first_col, r, area.first_col}}};
    } else {
      int c = data.first_col + i;
      // By columns the two kinds of label change places: the label column gives the categories and
      // the label row the names.
      s.values = {ws.name(), {Area{data.first_row, c, data.last_row, c}}};
      if (label_col) {
        s.categories = {ws.name(),
                        {Area{data.first_row, area.first_col, data.last_row, area.first_col}}};
      }
      if (label_row) s.name = {ws.name(), {Area{area.first_row, c, area.first_row, c}}};
    }
    // Only a series without a label cell gets a made-up name, numbered from 1. A label cell that
    // is blank still counts as a link.
    if (s.name.empty()) s.literal_name = "Series" + std::to_string(i + 1);
    out.push_back(std::move(s));
  }
  // Lines at the block's end that hold nothing anywhere on the sheet make no series: a
  // table with fewer items than the block has lines gives fewer series, not series of
  // nothing. A line with a label outside the block (an item with no values) still counts.
  auto empty = [&](const ChartSeries& s) {
    // Looks along the whole used width or height of the sheet and not only inside the block. With
    // a block starting at column 3, a label in column 1 is enough to keep the line.
    const Area& a = s.values.areas.front();
    Area line = by_rows ? Area{a.first_row, 1, a.last_row, ws.max_col()}
                        : Area{1, a.first_col, ws.max_row(), a.last_col};
    for (int r = line.first_row; r <= line.last_row; ++r) {
      for (int c = line.first_col; c <= line.last_col; ++c) {
        if (ws.Get(r, c).kind != CellKind::kEmpty) return false;
      }
    }
    return true;
  };
  while (!out.empty() && empty(out.back())) out.pop_back();
  // Dropping ends at the first line from the back that holds something, so an empty line between
  // filled ones keeps its series and the numbering has no gaps. If all the lines are empty, the
  // result is an empty list.
  return out;
}

// The chart itself, from which titles, axes, legend and series are reached. The object stores
// nothing of its own, so several of them for one sheet are interchangeable.
class ChartObjectImpl : public ChartView {
 public:
  ChartObjectImpl(std::shared_ptr<Document> doc, ChartSheet* sheet)
      : ChartView(std::move(doc), sheet) {}
  std::string_view TypeName() const override { return "Chart"; }
  Value Invoke(const Invocation& call) override {
    using C = ChartObjectImpl;
    // The plain yes-or-no properties share one pair of templates, and the others have their own
    // methods. Members without a setter carry a null pointer in the last column.
    static const Member<C> kMembers[] = {
        {"ChartType", &C::GetType, &C::SetType},
        {"SetSourceData", &C::SetSourceData, nullptr},
        {"SeriesCollection", &C::SeriesCollection, nullptr},
        {"Location", &C::Location, nullptr},
        {"HasAxis", &C::GetHasAxis, &C::SetHasAxis},
        {"Axes", &C::Axes, nullptr},
        {"HasTitle", &C::GetFlag<&ChartModel::has_title>, &C::SetFlag<&ChartModel::has_title>},
        {"ChartTitle", &C::ChartTitle, nullptr},
        {"HasLegend", &C::GetFlag<&ChartModel::has_legend>, &C::SetFlag<&ChartModel::has_legend>},
        {"Legend", &C::Legend, nullptr},
        {"RightAngleAxes", &C::GetFlag<&ChartModel::right_angle_axes>,
         &C::SetFlag<&ChartModel::right_angle_axes>},
        {"AutoScaling", &C::GetFlag<&ChartModel::auto_scaling>,
         &C::SetFlag<&ChartModel::auto_scaling>},
        {"HasDataTable", &C::GetFlag<&ChartModel::has_data_table>,
         &C::SetFlag<&ChartModel::has_data_table>},
        {"HeightPercent", &C::GetHeightPercent, &C::SetHeightPercent},
        {"Select", &C::Activate, nullptr},
        {"Activate", &C::Activate, nullptr},
        {"Deselect", &C::Deselect, nullptr},
        {"Name", &C::GetName, &C::SetName},
        {"Index", &C::Index, nullptr},
    };
    return DispatchMember<C>(*this, kMembers, call);
  }

 private:
  // The field is a template argument, so each use is an ordinary member function that fits into
  // the table. A new flag needs a field in ChartModel and a table entry, but no new method.
  template <bool ChartModel::*flag>
  Value GetFlag(const Invocation&) {
    return Value::Bool(chart().*flag);
  }
  template <bool ChartModel::*flag>
  void SetFlag(const Invocation& call) {
    // Changes the flag and nothing else: the title's text and the legend's position stay stored
    // while they are switched off.
    chart().*flag = call.Assigned().AsBool();
  }

  Value GetType(const Invocation&) { return Value::Long(ChartTypeNumber(chart().chart_type)); }
  void SetType(const Invocation& call) {
    int t = call.Assigned().AsLong();
    // The axes are left as they are when the type changes. Settings of the series axis are kept
    // but cannot be reached until the chart is a 3-D column chart again.
    for (const auto& [number, type] : kChartTypes) {
      if (number == t) {
        chart().chart_type = type;
        return;
      }
    }
    throw CallRefused("chart type " + std::to_string(t) +
                      " is not supported (51 clustered column, 54 3-D clustered column, "
                      "-4100 3-D column)");
  }

  Value SetSourceData(const Invocation& call) {
    // Resolved first, because the range may arrive through a variable. An object that is not a
    // range and a value that is no object both end as a null pointer and share the refusal below.
    Value source = RequiredParam(call, 0, "Source").Deref();
    const RangeObject* range =
        source.kind() == Kind::kObject ? AsRange(source.AsObject()) : nullptr;
    if (!range)
      throw CallRefused("Source must be a Range, not a " + std::string(KindName(source.kind())));
    if (range->document() != doc_) throw CallRefused("the source range lies in another workbook");
    // SeriesFromBlock works on one rectangle; a range of several areas has no common first row or
    // column to take labels from.
    if (range->areas().size() != 1) {
      throw CallRefused("the source must be one block of cells, not " +
                        std::to_string(range->areas().size()) + " areas");
    }
    const Area& area = range->areas().front();
    // Without PlotBy the shape decides: 3 rows by 5 columns is plotted by rows, 5 by 3 by columns,
    // and a square block by rows.
    bool by_rows;
    if (const Value* plot_by = call.Param(1, "PlotBy")) {
      int p = plot_by->AsLong();
      if (p != 1 && p != 2) {
        throw CallRefused("PlotBy must be 1 (rows) or 2 (columns), not " + std::to_string(p));
      }
      by_rows = p == 1;
    } else {
      // Not passed: series run along the longer side.
      by_rows = area.cols() >= area.rows();
    }
    // The choice of labels depends on what kind of content each cell has, so a pivot table in the
    // source must have its final cells before the block is examined.
    SettlePivots(*doc_);
    // Replaces the whole list, including names and references set by hand before. The new list is
    // complete before it is assigned, so a refusal leaves the old series in place.
    chart().series = SeriesFromBlock(range->sheet(), area, by_rows);
    return Value::Bool(true);
  }

  Value SeriesCollection(const Invocation& call) {
    // With an index the result is one series, without it the collection; SeriesCollection(1) and
    // SeriesCollection.Item(1) lead to the same place.
    if (const Value* index = call.Param(0, "Index")) return SeriesItem(doc_, sheet_, *index);
    return Value::Object(std::make_shared<SeriesCollectionObject>(doc_, sheet_));
  }

  Value Location(const Invocation& call) {
    int where = RequiredParam(call, 0, "Where").AsLong();
    // A chart made here already stands on its own sheet, so Where 1 moves nothing: it renames the
    // sheet if asked and activates it.
    if (where == 2) {
      throw CallRefused("placing a chart as an object on a worksheet (Where 2) is not supported");
    }
    if (where != 1) {
      throw CallRefused("Where must be 1 (as a new sheet) or 2 (as an object), not " +
                        std::to_string(where));
    }
    // Renaming comes first, so a refused name throws before the active sheet changes.
    if (const Value* name = call.Param(1, "Name")) Rename(name->AsString());
    ActivateSheet(*doc_, sheet_);
    return Value::Object(std::make_shared<ChartObjectImpl>(doc_, sheet_));
  }
  // Used by both Location and the Name property. An empty answer from the check means the name may
  // be used. No series needs to be adjusted afterwards, since series refer to worksheets and not
  // to chart sheets.
  void Rename(const std::string& name) {
    std::string why = doc_->book->CheckSheetName(name, sheet_);
    if (!why.empty())
      throw CallRefused("the chart sheet cannot be named " + QuotedSheetName(name) + ": " + why,
                        automation::Cause::kChartSheetNameRefused, name);
    sheet_->set_name(name);
  }

  Value GetHasAxis(const Invocation& call) {
    // Both indexes are checked before the array is read, so asking for the series axis of a flat
    // chart is refused instead of answered with False.
    int i = AxisIndex(chart(), RequiredParam(call, 0, "Index1"), call.Param(1, "Index2"));
    return Value::Bool(chart().axes[i].visible);
  }
  void SetHasAxis(const Invocation& call) {
    // The axis type comes as an argument and the new state as the assigned value: in HasAxis(2) =
    // True, parameter 0 is 2 and Assigned() is True. A setter without the type is refused with an
    // example of this form.
    const Value* index1 = call.Param(0, "Index1");
    if (!index1) throw CallRefused("HasAxis is set with the axis type: HasAxis(2) = True");
    int i = AxisIndex(chart(), *index1, call.Param(1, "Index2"));
    chart().axes[i].visible = call.Assigned().AsBool();
  }
  Value Axes(const Invocation& call) {
    const Value* type = call.Param(0, "Type");
    // There is no object for all the axes together, so the type is required here.
    if (!type) throw CallRefused("Axes needs the axis type (1 category, 2 value, 3 series)");
    int i = AxisIndex(chart(), *type, call.Param(1, "AxisGroup"));
    return Value::Object(std::make_shared<AxisObject>(doc_, sheet_, i));
  }

  Value ChartTitle(const Invocation&) {
    // The index -1 stands for the chart's own title, here and in the object that is returned.
    TitleTarget(chart(), -1).Require();
    return Value::Object(std::make_shared<TitleObject>(doc_, sheet_, -1));
  }
  Value Legend(const Invocation&) {
    // Refuses at the fetch; LegendObject repeats the test at each of its own calls.
    if (!chart().has_legend) throw CallRefused("the chart has no legend (HasLegend is False)");
    return Value::Object(std::make_shared<LegendObject>(doc_, sheet_));
  }

  Value GetHeightPercent(const Invocation&) { return Value::Long(chart().height_percent); }
  void SetHeightPercent(const Invocation& call) {
    int p = call.Assigned().AsLong();
    // Both ends are allowed, and a value outside them is refused, not moved to the nearest limit.
    if (p < 5 || p > 500) {
      throw CallRefused("HeightPercent must lie between 5 and 500, not " + std::to_string(p));
    }
    chart().height_percent = p;
  }

  // Answers both Select and Activate: for a chart on its own sheet, each comes down to making that
  // sheet the active one.
  Value Activate(const Invocation&) {
    ActivateSheet(*doc_, sheet_);
    return Value::Bool(true);
  }
  // Accepted without effect, so that procedures which call it can go on.
  Value Deselect(const Invocation&) { return Value::Bool(true); }
  Value GetName(const Invocation&) { return Value::String(sheet_->name()); }
  void SetName(const Invocation& call) { Rename(call.Assigned().AsString()); }
  // The position among all sheets of the workbook, counted from 1, not among the charts: a
  // workbook's only chart can be Charts(1) and have Index 3.
  Value Index(const Invocation&) { return Value::Long(doc_->book->IndexOf(sheet_) + 1); }
};

// The chart sheets of a workbook, in tab order.
std::vector<ChartSheet*> ChartSheets(Workbook& book) {
  std::vector<ChartSheet*> out;
  for (int i = 0; i < book.sheet_count(); ++i) {
    if (book.sheet(i).kind() == SheetKind::kChartSheet) {
      out.push_back(static_cast<ChartSheet*>(&book.sheet(i)));
    }
  }
  return out;
}

// Sees only the chart sheets of the workbook. It keeps no list of its own, so a collection fetched
// earlier also knows the charts added later.
class ChartsCollection : public automation::Object {
 public:
  explicit ChartsCollection(std::shared_ptr<Document> doc) : doc_(std::move(doc)) {}
  std::string_view TypeName() const override { return "Charts"; }
  Value Invoke(const Invocation& call) override {
    static const Member<ChartsCollection> kMembers[] = {
        {"Add", &ChartsCollection::Add, nullptr},
        {"Count", &ChartsCollection::Count, nullptr},
        {"Item", &ChartsCollection::Item, nullptr},
    };
    return DispatchMember<ChartsCollection>(*this, kMembers, call);
  }
  std::vector<Value> Enumerate() override {
    std::vector<Value> out;
    for (ChartSheet* s : ChartSheets(*doc_->book))
      out.push_back(Value::Object(ChartObject(doc_, s)));
    return out;
  }

  // A new chart sheet before the active sheet, made active; its chart is a fresh one.
  Value Add(const Invocation& call) {
    // Refused instead of ignored: a caller who names a place for the sheet would otherwise get it
    // somewhere else without notice.
    if (call.PositionalCount() > 0 || !call.names.empty()) {
      throw CallRefused(
          "Charts.Add takes no arguments here: the chart sheet goes before the "
          "active sheet");
    }
    Workbook& book = *doc_->book;
    // Inserting at the active sheet's index pushes that sheet one to the right: with sheet 1
    // active, the new one becomes 1 and the old one 2. The same number then activates the new
    // sheet.
    int position = book.active_index();
    ChartSheet& sheet = book.InsertChartSheet(position, book.NextChartSheetName());
    book.Activate(position);
    return Value::Object(ChartObject(doc_, &sheet));
  }
  Value Count(const Invocation&) {
    return Value::Long(static_cast<int32_t>(ChartSheets(*doc_->book).size()));
  }
  Value Item(const Invocation& call) {
    const Value& index = RequiredParam(call, 0, "Index");
    std::vector<ChartSheet*> charts = ChartSheets(*doc_->book);
    if (index.IsText()) {
      std::string name = index.AsString();
      // Searches all sheets and not only the charts, so that the name of a worksheet gets a
      // message that says what it is.
      Sheet* s = doc_->book->FindSheet(name);
      if (!s) throw CallRefused("there is no chart sheet named " + Quoted(name));
      if (s->kind() != SheetKind::kChartSheet) {
        throw CallRefused(Quoted(s->name()) + " is a worksheet, not a chart sheet");
      }
      return Value::Object(ChartObject(doc_, static_cast<ChartSheet*>(s)));
    }
    int n = index.AsLong();
    // The number counts chart sheets alone: with the tabs Data, Chart1, Report, Chart2, index 2 is
    // Chart2, although it is the fourth tab.
    if (n < 1 || n > static_cast<int>(charts.size())) {
      throw CallRefused("subscript out of range: the workbook has " +
                        std::to_string(charts.size()) + " chart sheets, not " + std::to_string(n));
    }
    return Value::Object(ChartObject(doc_, charts[n - 1]));
  }

 private:
  std::shared_ptr<Document> doc_;
};

}  // namespace

automation::Value Charts(const std::shared_ptr<Document>& doc, const automation::Invocation& call) {
  // The argument test mirrors the one used for Sheets and Workbooks: only a call with neither
  // positional nor named arguments gives the collection itself.
  auto charts = std::make_shared<ChartsCollection>(doc);
  // Charts(1) is Charts.Item(1).
  if (call.PositionalCount() == 0 && call.names.empty()) return Value::Object(charts);
  // A copy, because the caller's call is const. It keeps the arguments and changes the member and
  // the kind, whatever the outer call's kind was.
  Invocation item = call;
  item.member = "Item";
  item.kind = automation::CallKind::kGet;
  return charts->Invoke(item);
}

automation::Value ActiveChart(const std::shared_ptr<Document>& doc) {
  // Must come before active_sheet(), which has no sheet to return in an empty workbook.
  if (doc->book->sheet_count() == 0)
    throw CallRefused("no chart is active: the workbook has no sheets");
  Sheet& sheet = doc->book->active_sheet();
  // The kind is what makes the cast below valid, so this test has to stay ahead of it.
  if (sheet.kind() != SheetKind::kChartSheet) {
    throw CallRefused("no chart is active: the active sheet " + Quoted(sheet.name()) +
                      " is a worksheet");
  }
  return Value::Object(ChartObject(doc, static_cast<ChartSheet*>(&sheet)));
}

automation::ObjectPtr ChartObject(const std::shared_ptr<Document>& doc, ChartSheet* sheet) {
  // A new object at each call, so two references to one chart are different objects over the same
  // model. The sheet must belong to the document passed with it, since that document is what keeps
  // it alive.
  return std::make_shared<ChartObjectImpl>(doc, sheet);
}

}  // namespace engine
