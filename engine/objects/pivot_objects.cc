// The automation objects of pivot tables: PivotTables, PivotTable and PivotCell, and the
// worksheet's PivotTableWizard; the fields and items are in pivot_field_objects.cc and
// what PivotSelect selects in pivot_selection.cc. Members change the table's state and
// mark it dirty, and those that can make it larger refuse a table that no longer fits on
// its sheet; members that read the laid-out table (PivotSelect, TableRange1) settle it
// first.
#include <algorithm>
#include <optional>
#include <set>

#include "automation/value.h"
#include "engine/objects/application_constants.h"
#include "engine/objects/members.h"
#include "engine/objects/pivot_api.h"
#include "engine/objects/pivot_object_support.h"
#include "engine/objects/range_object.h"
#include "engine/pivot/autofit.h"
#include "engine/pivot/pivot_table.h"
#include "model/area.h"

namespace engine {

namespace {

using automation::EqualsIgnoreCase;
using automation::Kind;
using pivot_objects::FindField;
using pivot_objects::MakeFields;
using pivot_objects::PivotSelectArea;
using pivot_objects::Place;
using pivot_objects::Quote;
using pivot_objects::RequireSourceField;
using pivot_objects::Reshaped;
using pivot_objects::SelectInTable;
using pivot_objects::Settled;
using pivot_objects::State;

// A thin handle on a table's shared state: the table lives in the document's `pivots` list, and
// two handles made for the same table see each other's changes. Nothing of the table is cached
// here, so a handle obtained before AddFields still answers correctly after it.
class PivotTableObject : public automation::Object {
 public:
  PivotTableObject(std::shared_ptr<Document> doc, State t)
      : doc_(std::move(doc)), t_(std::move(t)) {}
  std::string_view TypeName() const override { return "PivotTable"; }
  Value Invoke(const Invocation& call) override {
    // A null third entry marks a member without a setter. TableRange1 and TableRange2 share one
    // handler because they would differ by the page fields, which AddFields refuses.
    static const Member<PivotTableObject> kMembers[] = {
        {"Name", &PivotTableObject::GetName, &PivotTableObject::SetName},
        {"AddFields", &PivotTableObject::AddFields, nullptr},
        {"PivotFields", &PivotTableObject::PivotFields, nullptr},
        {"NullString", &PivotTableObject::GetNullString, &PivotTableObject::SetNullString},
        {"ColumnGrand", &PivotTableObject::GetColumnGrand, &PivotTableObject::SetColumnGrand},
        {"RowGrand", &PivotTableObject::GetRowGrand, &PivotTableObject::SetRowGrand},
        {"PivotSelect", &PivotTableObject::PivotSelect, nullptr},
        {"TableRange1", &PivotTableObject::TableRange, nullptr},
        {"TableRange2", &PivotTableObject::TableRange, nullptr},
    };
    return DispatchMember<PivotTableObject>(*this, kMembers, call);
  }

 private:
  Value GetName(const Invocation&) { return Value::String(t_->name); }
  // Names are unique per sheet without regard to case, because TableItem looks tables up that way
  // and returns the first match. The table itself is left out of the comparison, so changing
  // "sales" to "Sales" is allowed. The checks come before the assignment, so a refused name leaves
  // the old one in place.
  void SetName(const Invocation& call) {
    std::string name = call.Assigned().AsString();
    if (name.empty()) throw CallRefused("a pivot table name cannot be empty");
    for (const auto& other : doc_->pivots) {
      if (other != t_ && other->sheet == t_->sheet && EqualsIgnoreCase(other->name, name)) {
        throw CallRefused("the sheet " + Quote(t_->sheet->name()) +
                          " already has a pivot table named " + Quote(other->name));
      }
    }
    t_->name = name;
    t_->dirty = true;
  }

  // The source fields named by an AddFields argument: a name or an array of names.
  std::optional<std::vector<int>> FieldList(const Value* arg) {
    // An argument left out gives nullopt, while an empty array gives an empty list. AddFields
    // treats them differently: nullopt leaves the area alone, and an empty list without AddToTable
    // clears it.
    if (!arg || arg->IsEmpty()) return std::nullopt;
    Value v = arg->Deref();
    std::vector<Value> names;
    if (v.kind() == Kind::kArray) {
      names = v.AsArray();
    } else {
      names.push_back(v);
    }
    std::vector<int> fields;
    for (const Value& n : names) fields.push_back(RequireSourceField(*t_, n.AsString()));
    return fields;
  }
  // Works in two stages: the arguments are resolved and checked first, then the fields are moved.
  // A field that is unknown or named twice is therefore refused before the table has changed at
  // all.
  Value AddFields(const Invocation& call) {
    auto rows = FieldList(call.Param(0, "RowFields"));
    auto columns = FieldList(call.Param(1, "ColumnFields"));
    auto pages = FieldList(call.Param(2, "PageFields"));
    const Value* add = call.Param(3, "AddToTable");
    bool add_to_table = add && !add->IsEmpty() && add->AsBool();
    if (pages && !pages->empty()) throw CallRefused("page fields are not supported");
    std::vector<int> named;
    // Rows and columns are checked against one common list, since a field has a single axis:
    // naming it in both areas is refused just like naming it twice in one.
    for (const auto& list : {rows, columns}) {
      if (!list) continue;
      for (int f : *list) {
        if (std::find(named.begin(), named.end(), f) != named.end()) {
          throw CallRefused("the field " + Quote(t_->FieldName(f)) + " is named twice");
        }
        named.push_back(f);
      }
    }
    // Without AddToTable the fields given replace those already in their area.
    if (!add_to_table) {
      if (rows) {
        // The loop runs over a copy because taking a field off its axis changes `row_fields`
        // itself, which would upset an iteration over the original.
        for (int f : std::vector<int>(t_->row_fields)) Place(*t_, f, PivotAxis::kNone);
      }
      if (columns) {
        for (int f : std::vector<int>(t_->column_fields)) Place(*t_, f, PivotAxis::kNone);
      }
    }
    // Fields are placed in the order given, which becomes their order on the axis, outermost
    // first. This has to follow the clearing above, or the fields just placed would be removed
    // again.
    if (rows) {
      for (int f : *rows) Place(*t_, f, PivotAxis::kRow);
    }
    if (columns) {
      for (int f : *columns) Place(*t_, f, PivotAxis::kColumn);
    }
    // Called once after all moves, so that the size of the table is judged for the final
    // arrangement and not for a half-cleared one.
    Reshaped(*t_, *doc_->book);
    return Value();
  }

  Value PivotFields(const Invocation& call) {
    const Value* index = call.Param(0, "Index");
    if (!index || index->IsEmpty()) {
      return Value::Object(MakeFields(doc_, t_));
    }
    return Value::Object(FindField(doc_, t_, *index));
  }

  Value GetNullString(const Invocation&) { return Value::String(t_->null_string); }
  // The text shown for empty values does not change how many rows or columns the table has, so
  // marking it dirty is enough and the size check of Reshaped is not needed.
  void SetNullString(const Invocation& call) {
    t_->null_string = call.Assigned().AsString();
    t_->dirty = true;
  }
  Value GetColumnGrand(const Invocation&) { return Value::Bool(t_->column_grand); }
  // Unlike the null string, a grand total adds or removes a line, so this goes through Reshaped.
  // The same holds for SetRowGrand.
  void SetColumnGrand(const Invocation& call) {
    t_->column_grand = call.Assigned().AsBool();
    Reshaped(*t_, *doc_->book);
  }
  Value GetRowGrand(const Invocation&) { return Value::Bool(t_->row_grand); }
  void SetRowGrand(const Invocation& call) {
    t_->row_grand = call.Assigned().AsBool();
    Reshaped(*t_, *doc_->book);
  }

  // `layout.location` describes the last layout, so pending changes have to be settled before it
  // is read; otherwise the range could cover the table's former extent. The range returned is
  // fixed and does not follow later changes.
  Value TableRange(const Invocation&) {
    Settled(*t_, *doc_->book);
    return Value::Object(MakeRange(doc_, t_->sheet, {t_->layout.location}));
  }

  // Resolves the selection completely before touching the sheet's: SelectInTable either returns at
  // least one area or throws, so a refused call leaves the previous selection as it was.
  Value PivotSelect(const Invocation& call) {
    std::string name = RequiredParam(call, 0, "Name").AsString();
    const Value* mode_arg = call.Param(1, "Mode");
    int mode = mode_arg && !mode_arg->IsEmpty() ? mode_arg->AsLong() : xl::kDataAndLabelSelection;
    // UseStandardName true reads the keywords ("All", "Total") in English; false or left
    // out, in the application's language, which for this engine is US English: the same.
    if (const Value* standard = call.Param(2, "UseStandardName");
        standard && !standard->IsEmpty()) {
      try {
        // The converted value is dropped on purpose, as both settings mean the same here. The call
        // serves to turn an argument that is not a boolean into a refusal with a readable message.
        standard->AsBool();
      } catch (const automation::ConversionError&) {
        throw CallRefused("UseStandardName takes true or false, not " + standard->Describe());
      }
    }
    Settled(*t_, *doc_->book);
    Workbook& book = *doc_->book;
    if (book.IndexOf(t_->sheet) != book.active_index()) {
      throw CallRefused("the pivot table " + Quote(t_->name) +
                        " can only be selected while its sheet " + Quote(t_->sheet->name()) +
                        " is the active sheet");
    }
    // Needs the settled table from above, because the areas are computed from the layout and from
    // the definition's lines.
    PivotSelectArea picked = SelectInTable(t_, name, mode);
    Selection& s = t_->sheet->selection();
    s.areas = picked.areas;
    // Assigned even for a whole-table selection, where it is unset, so that the pivot part of an
    // earlier selection does not linger. MakeSelectionRange hands it on to the font and interior
    // objects.
    s.pivot = picked.pivot;
    // The top-left cell of the first area becomes the active cell; `front()` relies on
    // SelectInTable never returning an empty list.
    s.active_row = picked.areas.front().first_row;
    s.active_col = picked.areas.front().first_col;
    return Value();
  }

  std::shared_ptr<Document> doc_;
  State t_;
};

// Returns the tables in the order the document holds them, which is the order the wizard added
// them. The numeric index of TableItem counts in this order.
std::vector<State> TablesOn(const Document& doc, const Worksheet& sheet) {
  std::vector<State> out;
  for (const auto& t : doc.pivots) {
    if (t->sheet == &sheet) out.push_back(t);
  }
  return out;
}

// Finds a table by position or by name. Positions count from 1, so with two tables on the sheet 1
// and 2 are valid and 0 and 3 are refused.
Value TableItem(const std::shared_ptr<Document>& doc, Worksheet& sheet, const Value& index) {
  std::vector<State> tables = TablesOn(*doc, sheet);
  if (index.IsNumeric()) {
    int n = index.AsLong();
    if (n < 1 || n > static_cast<int>(tables.size())) {
      throw CallRefused("the sheet " + Quote(sheet.name()) + " has " +
                        std::to_string(tables.size()) + " pivot tables, not " + std::to_string(n));
    }
    return Value::Object(std::make_shared<PivotTableObject>(doc, tables[n - 1]));
  }
  std::string name = index.AsString();
  for (const State& t : tables) {
    if (EqualsIgnoreCase(t->name, name)) {
      return Value::Object(std::make_shared<PivotTableObject>(doc, t));
    }
  }
  throw CallRefused("there is no pivot table named " + Quote(name) + " on sheet " +
                    Quote(sheet.name()));
}

// The collection of one sheet's tables. It keeps no list of its own but asks TablesOn anew on
// every call, so tables created after the collection was obtained are counted too.
class PivotTablesObject : public automation::Object {
 public:
  PivotTablesObject(std::shared_ptr<Document> doc, Worksheet* sheet)
      : doc_(std::move(doc)), sheet_(sheet) {}
  std::string_view TypeName() const override { return "PivotTables"; }
  Value Invoke(const Invocation& call) override {
    static const Member<PivotTablesObject> kMembers[] = {
        {"Item", &PivotTablesObject::Item, nullptr},
        {"Count", &PivotTablesObject::Count, nullptr},
    };
    return DispatchMember<PivotTablesObject>(*this, kMembers, call);
  }
  // Enumeration works on the list as it stands at this call; a table added during the loop does
  // not appear in it.
  std::vector<Value> Enumerate() override {
    std::vector<Value> out;
    for (const State& t : TablesOn(*doc_, *sheet_)) {
      out.push_back(Value::Object(std::make_shared<PivotTableObject>(doc_, t)));
    }
    return out;
  }

 private:
  Value Item(const Invocation& call) {
    return TableItem(doc_, *sheet_, RequiredParam(call, 0, "Index"));
  }
  Value Count(const Invocation&) {
    return Value::Long(static_cast<int32_t>(TablesOn(*doc_, *sheet_).size()));
  }
  std::shared_ptr<Document> doc_;
  // Borrowed, not owned: the sheet has to outlive this object.
  Worksheet* sheet_;
};

// A field's name from its heading cell, as the cell displays it.
std::string HeadingText(const Workbook& book, const Worksheet& sheet, int row, int col) {
  Cell c = sheet.Get(row, col);
  std::string text;
  switch (c.kind) {
    case CellKind::kText:
      text = std::string(sheet.Text(c));
      break;
    case CellKind::kNumber:
      // A number is turned into text by its cell format, so a date heading gives the field a
      // date's name instead of a bare serial number.
      text = book.styles().IsDateFormat(book.styles().format(c.style).num_fmt)
                 ? Value::Date(c.number).AsString()
                 : automation::FormatDouble(c.number);
      break;
    case CellKind::kBool:
      text = c.boolean ? "TRUE" : "FALSE";
      break;
    case CellKind::kError:
      text = ErrorText(c.error);
      break;
    case CellKind::kEmpty:
      break;
  }
  // Tests the text and not the cell kind, so a text cell holding an empty string is refused like
  // an empty cell. The separate cause lets a caller tell this refusal from others.
  if (text.empty()) {
    throw CallRefused("the field name in cell " + ColumnName(col) + std::to_string(row) +
                          " is empty: every column of the source needs a heading",
                      automation::Cause::kEmptyHeading);
  }
  return text;
}

// Headings equal without regard to case get 2, 3, ... appended, as the wizard names them.
std::vector<std::string> UniqueNames(std::vector<std::string> names) {
  // The first of several equal headings keeps its name, and a candidate is tested against all
  // names already given out, including generated ones. "Qty", "qty", "Qty2", "QTY" become "Qty",
  // "qty2", "Qty22", "QTY3": the third finds "qty2" taken and has 2 appended to its own name.
  std::vector<std::string> out;
  for (std::string& name : names) {
    auto taken = [&](const std::string& n) {
      return std::any_of(out.begin(), out.end(),
                         [&](const std::string& o) { return EqualsIgnoreCase(o, n); });
    };
    std::string candidate = name;
    for (int i = 2; taken(candidate); ++i) candidate = name + std::to_string(i);
    out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace

// Creates an empty pivot table on a new sheet in three stages: check the arguments, build the
// state and its cache from the source, then insert the sheet and register the table. Refusals
// thrown by the checks come before the insertion, so they leave no stray sheet or half-registered
// table behind. The fields are placed afterwards through AddFields.
Value PivotTableWizard(const std::shared_ptr<Document>& doc, const Invocation& call) {
  static const char* const kParams[] = {
      "SourceType",     "SourceData",         "TableDestination", "TableName",
      "RowGrand",       "ColumnGrand",        "SaveData",         "HasAutoFormat",
      "AutoPage",       "Reserved",           "BackgroundQuery",  "OptimizeCache",
      "PageFieldOrder", "PageFieldWrapCount", "ReadData",         "Connection"};
  // Param looks up the names it is asked for, so a misspelt named argument would otherwise pass
  // unnoticed. The comparison ignores case.
  for (const std::string& n : call.names) {
    if (std::none_of(std::begin(kParams), std::end(kParams),
                     [&](const char* p) { return EqualsIgnoreCase(p, n); })) {
      throw CallRefused("PivotTableWizard has no argument named " + Quote(n));
    }
  }
  if (const Value* type = call.Param(0, "SourceType"); type && !type->IsEmpty()) {
    int t = type->AsLong();
    if (t != 1) {
      throw CallRefused("source type " + std::to_string(t) +
                        " is not supported: only an Excel list or database (1) can be the source");
    }
  }
  const Value* source_arg = call.Param(1, "SourceData");
  if (!source_arg || source_arg->IsEmpty()) {
    throw CallRefused("SourceData is required: give the range that holds the source list");
  }
  // This local value keeps the object alive for the rest of the function; `range` is a plain
  // pointer into it.
  Value source_value = source_arg->Deref();
  const RangeObject* range =
      source_value.kind() == Kind::kObject ? AsRange(source_value.AsObject()) : nullptr;
  if (!range) throw CallRefused("SourceData must be a Range object");
  // Sheet and document have to belong together, because the headings and the cache are read with
  // the styles of this document's workbook.
  if (range->document() != doc) {
    throw CallRefused("the source range must lie in the workbook of the pivot table");
  }
  if (range->areas().size() != 1) {
    throw CallRefused("the source must be one area, not " + std::to_string(range->areas().size()));
  }
  Area source = range->areas().front();
  // The first row is taken as headings, so A1:D1 has no data and A1:D2 is the smallest source of
  // that width.
  if (source.rows() < 2) {
    throw CallRefused("the source " + AreaName(source) +
                      " holds headings only: it needs at least one row of data below them");
  }
  // A destination left out, empty or "" passes and means a new sheet. Anything else is refused,
  // including a range object.
  if (const Value* dest = call.Param(2, "TableDestination"); dest && !dest->IsEmpty()) {
    if (!dest->IsText() || !dest->AsString().empty()) {
      throw CallRefused(
          "only a new worksheet (TableDestination \"\") is supported as the table's destination");
    }
  }
  std::string name;
  if (const Value* v = call.Param(3, "TableName"); v && !v->IsEmpty()) name = v->AsString();
  // With two tables in the document the default is "PivotTable3". No check for a clash is needed
  // here: names have to differ within a sheet, and this table gets a sheet of its own.
  if (name.empty()) name = "PivotTable" + std::to_string(doc->pivots.size() + 1);

  Workbook& book = *doc->book;
  Worksheet& source_sheet = range->sheet();
  std::vector<std::string> names;
  for (int col = source.first_col; col <= source.last_col; ++col) {
    names.push_back(HeadingText(book, source_sheet, source.first_row, col));
  }

  auto t = std::make_shared<PivotTableState>();
  t->name = name;
  // The state keeps a plain pointer to the source sheet, so the sheet's address has to stay the
  // same when the new sheet is inserted below.
  t->source_sheet = &source_sheet;
  t->source = source;
  if (const Value* v = call.Param(4, "RowGrand"); v && !v->IsEmpty()) t->row_grand = v->AsBool();
  if (const Value* v = call.Param(5, "ColumnGrand"); v && !v->IsEmpty()) {
    t->column_grand = v->AsBool();
  }
  if (const Value* v = call.Param(7, "HasAutoFormat"); v && !v->IsEmpty()) {
    t->autoformat = v->AsBool();
  }
  // Reads the source into the table's cache under unique field names, one per source column.
  // `names` is moved from and must not be used after this line.
  pivot::BuildCache(book, source_sheet, source, UniqueNames(std::move(names)), t->cache.get());
  // Gives every cached field its own settings at the same index. `row_fields` and `column_fields`
  // hold these indexes, so the two lists have to stay parallel.
  t->fields.resize(t->cache->fields.size());

  // A new worksheet before the active sheet, made active; the table starts at A1.
  int position = book.active_index();
  Worksheet& pivot_sheet = book.InsertWorksheet(position, book.NextWorksheetName());
  book.Activate(position);
  t->sheet = &pivot_sheet;
  // The sheet and the table's state share this one definition. Later code reads its lines through
  // either, so it has to be registered with both.
  t->definition = std::make_shared<PivotTableDefinition>();
  t->definition->name = name;
  pivot_sheet.pivot_tables().push_back(t->definition);
  doc->pivots.push_back(t);
  return Value::Object(std::make_shared<PivotTableObject>(doc, t));
}

// Without an index the caller gets the collection, with one the table itself, so `PivotTables(1)`
// and `PivotTables().Item(1)` give the same table.
Value PivotTables(const std::shared_ptr<Document>& doc, Worksheet& sheet, const Invocation& call) {
  const Value* index = call.Param(0, "Index");
  if (!index || index->IsEmpty()) {
    return Value::Object(std::make_shared<PivotTablesObject>(doc, &sheet));
  }
  return TableItem(doc, sheet, *index);
}

namespace {

// The part a header line plays at `level` (the field's place on its axis, outer first):
// a subtotal line is the subtotal from its own field's level on, and an item's label
// (left blank where it repeats the line before) above it.
int LineRole(const PivotLine& line, int level) {
  switch (line.type) {
    case PivotLine::Type::kGrand:
      return xl::kPivotCellGrandTotal;
    case PivotLine::Type::kDefault:
      // `repeat` counts the outer members carried over from the line before and `x` holds the
      // line's own, so their sum less one is the level of the subtotalled field. With repeat 1 and
      // one member that is level 1: level 0 is still an item, levels 1 and beyond are the
      // subtotal.
      return level >= line.repeat + static_cast<int>(line.x.size()) - 1 ? xl::kPivotCellSubtotal
                                                                        : xl::kPivotCellPivotItem;
    case PivotLine::Type::kData:
      // An axis without fields has one line, the data field's "Total".
      return line.x.empty() && line.repeat == 0 ? xl::kPivotCellDataField : xl::kPivotCellPivotItem;
  }
  return xl::kPivotCellBlankCell;
}

// The part the cell at `row`, `col` plays in the laid-out table `t`, which covers it.
int CellRole(const PivotTableState& t, int row, int col) {
  const pivot::Layout& layout = t.layout;
  const PivotTableDefinition& d = *t.definition;
  const Area& table = layout.location;
  if (row >= layout.data_row && col >= layout.data_col) return xl::kPivotCellValue;
  if (row >= layout.data_row) {
    // The definition keeps one row line per table row from `data_row` on, and the distance from
    // the table's left edge is the level of the row field.
    return LineRole(d.row_items[row - layout.data_row], col - table.first_col);
  }
  const int column_fields = static_cast<int>(t.column_fields.size());
  if (col >= layout.data_col) {
    // The column fields' buttons, then a row of labels for each column field.
    if (row == table.first_row) {
      // With `data_col` 3 and two column fields, columns 3 and 4 hold buttons and column 5 is
      // blank.
      return col - layout.data_col < column_fields ? xl::kPivotCellPivotField
                                                   : xl::kPivotCellBlankCell;
    }
    // The first row holds the buttons, so the labels of level 0 stand one row below it, which is
    // why 1 is subtracted.
    return LineRole(d.column_items[col - layout.data_col], row - table.first_row - 1);
  }
  // Tested before the row buttons, so where the header is a single row and both would fit, the
  // corner counts as the data field.
  if (row == table.first_row && col == table.first_col && t.has_data()) {
    return xl::kPivotCellDataField;
  }
  // The row fields' buttons stand over their labels, in the last header row.
  if (row == layout.data_row - 1 && col - table.first_col < static_cast<int>(t.row_fields.size())) {
    return xl::kPivotCellPivotField;
  }
  return xl::kPivotCellBlankCell;
}

// The role is worked out when the object is made and does not change afterwards, even if the table
// is rearranged. The table it leads to is the live one.
class PivotCellObject : public automation::Object {
 public:
  PivotCellObject(std::shared_ptr<Document> doc, State t, int role)
      : doc_(std::move(doc)), t_(std::move(t)), role_(role) {}
  std::string_view TypeName() const override { return "PivotCell"; }
  Value Invoke(const Invocation& call) override {
    static const Member<PivotCellObject> kMembers[] = {
        {"PivotCellType", &PivotCellObject::PivotCellType, nullptr},
        {"PivotTable", &PivotCellObject::PivotTable, nullptr},
    };
    return DispatchMember<PivotCellObject>(*this, kMembers, call);
  }

 private:
  Value PivotCellType(const Invocation&) { return Value::Long(role_); }
  Value PivotTable(const Invocation&) {
    return Value::Object(std::make_shared<PivotTableObject>(doc_, t_));
  }
  std::shared_ptr<Document> doc_;
  State t_;
  int role_;
};

}  // namespace

// Settles every candidate before looking at its extent, as a pending change may move the cell into
// or out of the table. The first table that covers the cell answers.
Value PivotCell(const std::shared_ptr<Document>& doc, Worksheet& sheet, int row, int col) {
  for (const State& t : TablesOn(*doc, sheet)) {
    Settled(*t, *doc->book);
    // CellRole dereferences the definition and trusts the layout, so both are checked before it is
    // called.
    if (t->layout.valid && t->definition && t->layout.location.Contains(row, col)) {
      return Value::Object(std::make_shared<PivotCellObject>(doc, t, CellRole(*t, row, col)));
    }
  }
  throw CallRefused("the cell " + ColumnName(col) + std::to_string(row) + " of the sheet " +
                    Quote(sheet.name()) + " is not in a pivot table");
}

// Brings all tables of the document up to date. RangeObject::Invoke calls it ahead of every
// member, so pending pivot changes are in the cells before a range reads or writes them.
void SettlePivots(Document& doc) {
  for (const auto& t : doc.pivots) Settled(*t, *doc.book);
}

void WidenForFinalFonts(Document& doc) {
  for (const auto& t : doc.pivots) {
    // A table that has no layout or no sheet has no columns to widen.
    if (!t->layout.valid || !t->sheet) continue;
    // A width a step set after the layout is the report's own, and stays.
    std::set<int> fitted;
    // A column counts as fitted if its present width still equals the one recorded for it. If 12.5
    // was recorded and the column now has 20, it is left out of the set passed on below.
    for (const auto& [column, width] : t->fitted_widths) {
      auto it = t->sheet->column_widths().find(column);
      if (it != t->sheet->column_widths().end() && it->second == width) fitted.insert(column);
    }
    pivot::WidenForNumbers(t->layout.location, fitted, *t->sheet, *doc.book);
  }
}

}  // namespace engine
