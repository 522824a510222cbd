// The automation objects of pivot tables: PivotTables, PivotTable, PivotFields,
// PivotField, PivotItems and PivotItem, and the worksheet's PivotTableWizard. Members
// change the table's state and mark it dirty, and those that can make it larger refuse a
// table that no longer fits on its sheet; members that read the laid-out table
// (PivotSelect, TableRange1) settle it first.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "automation/value.h"
#include "engine/model/area.h"
#include "engine/objects/application_constants.h"
#include "engine/objects/members.h"
#include "engine/objects/pivot_api.h"
#include "engine/objects/range_object.h"
#include "engine/pivot/autofit.h"
#include "engine/pivot/item_text.h"
#include "engine/pivot/layout_limits.h"
#include "engine/pivot/pivot_table.h"

namespace engine {

namespace {

using automation::EqualsIgnoreCase;
using automation::Kind;
using State = std::shared_ptr<PivotTableState>;

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

int FindSourceField(const PivotTableState& t, std::string_view name) {
  for (size_t f = 0; f < t.cache.fields.size(); ++f) {
    if (EqualsIgnoreCase(t.cache.fields[f].name, name)) return static_cast<int>(f);
  }
  return -1;
}

bool IsDataCaption(const PivotTableState& t, std::string_view name) {
  return t.has_data() && EqualsIgnoreCase(t.data.caption, name);
}

[[noreturn]] void NoSuchField(const PivotTableState& t, std::string_view name) {
  throw CallRefused("there is no field named " + Quote(name) + " in the pivot table " +
                    Quote(t.name));
}

// A source field by name, refusing the data caption and unknown names.
int RequireSourceField(const PivotTableState& t, std::string_view name) {
  int f = FindSourceField(t, name);
  if (f >= 0) return f;
  if (IsDataCaption(t, name)) {
    throw CallRefused(Quote(name) +
                      " is the data field: only source fields can be placed in the rows or "
                      "columns");
  }
  NoSuchField(t, name);
}

// A member changed what the table shows: as the application lays a table out after
// each change, the member is refused when the table no longer fits on its sheet. A
// bound from the counts of its items and records clears most tables without a layout.
void Reshaped(PivotTableState& t, Workbook& book) {
  t.dirty = true;
  if (std::string refusal = pivot::LabelRefusal(t); !refusal.empty()) throw CallRefused(refusal);
  if (pivot::LimitRefusal(t.name, pivot::SizeBound(t)).empty()) return;
  if (pivot::LayoutRefusal refusal = t.Settle(book); !refusal.reason.empty()) {
    throw CallRefused(refusal.reason);
  }
}

// Lays out a table that changed, for a member that reads the laid-out table.
void Settled(PivotTableState& t, Workbook& book) {
  if (pivot::LayoutRefusal refusal = t.Settle(book); !refusal.reason.empty()) {
    throw CallRefused(refusal.reason);
  }
}

// Moves source field `f` to the end of `axis` (or off both axes for kNone).
void Place(PivotTableState& t, int f, PivotAxis axis) {
  for (auto* list : {&t.row_fields, &t.column_fields}) {
    list->erase(std::remove(list->begin(), list->end(), f), list->end());
  }
  t.fields[f].axis = axis;
  if (axis == PivotAxis::kRow) t.row_fields.push_back(f);
  if (axis == PivotAxis::kColumn) t.column_fields.push_back(f);
  t.dirty = true;
}

class PivotItemObject : public automation::Object {
 public:
  PivotItemObject(std::shared_ptr<Document> doc, State t, int field, uint32_t code)
      : doc_(std::move(doc)), t_(std::move(t)), f_(field), code_(code) {}
  std::string_view TypeName() const override { return "PivotItem"; }
  Value Invoke(const Invocation& call) override {
    static const Member<PivotItemObject> kMembers[] = {
        {"Name", &PivotItemObject::Name, nullptr},
        {"Caption", &PivotItemObject::Name, nullptr},
        {"Value", &PivotItemObject::Name, nullptr},
        {"Visible", &PivotItemObject::GetVisible, &PivotItemObject::SetVisible},
    };
    return DispatchMember<PivotItemObject>(*this, kMembers, call);
  }

 private:
  std::string Caption() const {
    return pivot::ItemCaption(t_->cache, t_->cache.Encode(f_).items[code_], doc_->book->styles());
  }
  Value Name(const Invocation&) { return Value::String(Caption()); }
  Value GetVisible(const Invocation&) {
    const auto& hidden = t_->fields[f_].hidden;
    return Value::Bool(!(code_ < hidden.size() && hidden[code_]));
  }
  void SetVisible(const Invocation& call) {
    bool visible = call.Assigned().AsBool();
    auto& hidden = t_->fields[f_].hidden;
    hidden.resize(t_->cache.Encode(f_).items.size(), false);
    if (hidden[code_] == !visible) return;
    if (!visible && std::count(hidden.begin(), hidden.end(), false) == 1) {
      throw CallRefused("cannot hide " + Quote(Caption()) +
                        ": it is the last visible item of the field " + Quote(t_->FieldName(f_)));
    }
    hidden[code_] = !visible;
    if (visible) {
      Reshaped(*t_, *doc_->book);
    } else {
      t_->dirty = true;
    }
  }

  std::shared_ptr<Document> doc_;
  State t_;
  int f_;
  uint32_t code_;
};

automation::ObjectPtr MakeItem(const std::shared_ptr<Document>& doc, const State& t, int f,
                               uint32_t code) {
  return std::make_shared<PivotItemObject>(doc, t, f, code);
}

// The item of field `f` named `name` (its caption, without regard to case) or at a
// 1-based position in display order.
automation::ObjectPtr FindItem(const std::shared_ptr<Document>& doc, const State& t, int f,
                               const Value& arg) {
  const std::string& field = t->FieldName(f);
  if (arg.IsNumeric()) {
    const std::vector<uint32_t>& order = t->Order(f);
    int n = arg.AsLong();
    if (n < 1 || n > static_cast<int>(order.size())) {
      throw CallRefused("the field " + Quote(field) + " has " + std::to_string(order.size()) +
                        " items, not " + std::to_string(n));
    }
    return MakeItem(doc, t, f, order[n - 1]);
  }
  std::string name = arg.AsString();
  const pivot::CacheField& cf = t->cache.Encode(static_cast<size_t>(f));
  const StyleTable& styles = doc->book->styles();
  // Only items of a kind whose caption can read `name` are compared, so that a column of
  // a million distinct numbers is not formatted to find its "(blank)".
  std::string folded = pivot::FoldCase(name);
  char* end = nullptr;
  double number = std::strtod(name.c_str(), &end);
  bool numeric = !name.empty() && end == name.c_str() + name.size();
  bool dated = name.find('/') != std::string::npos;
  std::vector<uint32_t> matches;
  for (uint32_t code = 0; code < cf.items.size(); ++code) {
    const pivot::CacheItem& item = cf.items[code];
    bool match = false;
    switch (item.kind) {
      case pivot::ItemKind::kText:
        match = pivot::FoldsTo(t->cache.Text(item), folded);
        break;
      case pivot::ItemKind::kNumber:
        if (styles.IsDateFormat(item.num_fmt) ? dated : numeric && item.number == number) {
          match = EqualsIgnoreCase(pivot::ItemCaption(t->cache, item, styles), name);
        }
        break;
      default:
        match = EqualsIgnoreCase(pivot::ItemCaption(t->cache, item, styles), name);
    }
    if (match) matches.push_back(code);
  }
  if (!matches.empty()) {
    // Several items can read the same ("1" the text and 1 the number): the first shown.
    uint32_t first = matches[0];
    if (matches.size() > 1) {
      t->Order(f);
      for (uint32_t code : matches) {
        if (t->fields[f].position[code] < t->fields[f].position[first]) first = code;
      }
    }
    return MakeItem(doc, t, f, first);
  }
  if (EqualsIgnoreCase(name, "(blank)")) {
    throw CallRefused(
        "the field " + Quote(field) + " has no item \"(blank)\" (the column has no empty cell)",
        automation::Cause::kNoBlankItem);
  }
  throw CallRefused("the field " + Quote(field) + " has no item " + Quote(name));
}

class PivotItemsObject : public automation::Object {
 public:
  PivotItemsObject(std::shared_ptr<Document> doc, State t, int f)
      : doc_(std::move(doc)), t_(std::move(t)), f_(f) {}
  std::string_view TypeName() const override { return "PivotItems"; }
  Value Invoke(const Invocation& call) override {
    static const Member<PivotItemsObject> kMembers[] = {
        {"Item", &PivotItemsObject::Item, nullptr},
        {"Count", &PivotItemsObject::Count, nullptr},
    };
    return DispatchMember<PivotItemsObject>(*this, kMembers, call);
  }
  std::vector<Value> Enumerate() override {
    std::vector<Value> out;
    for (uint32_t code : t_->Order(f_)) out.push_back(Value::Object(MakeItem(doc_, t_, f_, code)));
    return out;
  }

 private:
  Value Item(const Invocation& call) {
    return Value::Object(FindItem(doc_, t_, f_, RequiredParam(call, 0, "Index")));
  }
  Value Count(const Invocation&) {
    return Value::Long(static_cast<int32_t>(t_->cache.Encode(f_).items.size()));
  }

  std::shared_ptr<Document> doc_;
  State t_;
  int f_;
};

// One source field; after Orientation = 4 the same object answers for the data field.
class PivotFieldObject : public automation::Object {
 public:
  PivotFieldObject(std::shared_ptr<Document> doc, State t, int f, bool data)
      : doc_(std::move(doc)), t_(std::move(t)), f_(f), data_(data) {}
  std::string_view TypeName() const override { return "PivotField"; }
  Value Invoke(const Invocation& call) override {
    static const Member<PivotFieldObject> kMembers[] = {
        {"Name", &PivotFieldObject::GetName, &PivotFieldObject::SetName},
        {"Caption", &PivotFieldObject::GetName, &PivotFieldObject::SetName},
        {"SourceName", &PivotFieldObject::SourceName, nullptr},
        {"Orientation", &PivotFieldObject::GetOrientation, &PivotFieldObject::SetOrientation},
        {"Function", &PivotFieldObject::GetFunction, &PivotFieldObject::SetFunction},
        {"Subtotals", &PivotFieldObject::GetSubtotals, &PivotFieldObject::SetSubtotals},
        {"NumberFormat", &PivotFieldObject::GetNumberFormat, &PivotFieldObject::SetNumberFormat},
        {"PivotItems", &PivotFieldObject::PivotItems, nullptr},
        {"AutoSort", &PivotFieldObject::AutoSort, nullptr},
    };
    return DispatchMember<PivotFieldObject>(*this, kMembers, call);
  }

 private:
  const std::string& Name() const { return t_->FieldName(f_); }
  // Refuses when this object stands for a data field that has since been removed.
  bool IsData() const {
    if (data_ && t_->data.source != f_) {
      throw CallRefused("the data field made of " + Quote(Name()) +
                        " is no longer part of the pivot table " + Quote(t_->name));
    }
    return data_;
  }
  void RequireData(const char* member) const {
    if (!IsData()) {
      throw CallRefused(std::string(member) + " applies to the data field; " + Quote(Name()) +
                        " is not the data field");
    }
  }
  void RequireSource(const char* member) const {
    if (IsData()) {
      throw CallRefused(std::string(member) +
                        " applies to the source fields, not to the data field " +
                        Quote(t_->data.caption));
    }
  }

  Value GetName(const Invocation&) { return Value::String(IsData() ? t_->data.caption : Name()); }
  void SetName(const Invocation& call) {
    std::string name = call.Assigned().AsString();
    if (!IsData()) {
      throw CallRefused("the source field " + Quote(Name()) +
                        " cannot be renamed: only the data field's caption can be set");
    }
    if (name.empty()) throw CallRefused("a field name cannot be empty");
    if (FindSourceField(*t_, name) >= 0) {
      throw CallRefused("the name " + Quote(name) + " is already used by a field");
    }
    t_->data.caption = name;
    t_->dirty = true;
  }
  Value SourceName(const Invocation&) { return Value::String(Name()); }

  Value GetOrientation(const Invocation&) {
    if (IsData()) return Value::Long(xl::kDataField);
    switch (t_->fields[f_].axis) {
      case PivotAxis::kRow:
        return Value::Long(xl::kRowField);
      case PivotAxis::kColumn:
        return Value::Long(xl::kColumnField);
      default:
        return Value::Long(xl::kHidden);
    }
  }
  void SetOrientation(const Invocation& call) {
    int o = call.Assigned().AsLong();
    if (o < xl::kHidden || o > xl::kDataField) {
      throw CallRefused("unknown orientation " + std::to_string(o) +
                        " (hidden 0, row 1, column 2, page 3, data 4)");
    }
    if (o == xl::kPageField) throw CallRefused("page fields are not supported");
    if (IsData()) {
      if (o == xl::kDataField) return;
      if (o != xl::kHidden) {
        throw CallRefused("the data field " + Quote(t_->data.caption) +
                          " cannot be moved to the rows or columns; set the orientation of the "
                          "source field " +
                          Quote(Name()) + " instead");
      }
      t_->data = pivot::DataField{};
      data_ = false;
      t_->dirty = true;
      return;
    }
    if (o == xl::kDataField) {
      if (t_->has_data()) {
        throw CallRefused("the pivot table " + Quote(t_->name) + " already has the data field " +
                          Quote(t_->data.caption) + ": only one data field is supported");
      }
      const pivot::CacheField& cf = t_->cache.fields[f_];
      bool all_numbers =
          !(cf.contains_blank || cf.contains_string || cf.contains_bool || cf.contains_error);
      t_->data.source = f_;
      t_->data.function = all_numbers ? DataFunction::kSum : DataFunction::kCount;
      t_->data.caption = t_->AutomaticCaption(f_, t_->data.function);
      t_->data.num_fmt = 0;
      data_ = true;
      Reshaped(*t_, *doc_->book);  // subtotals and grand totals come with the data field
      return;
    }
    Place(*t_, f_,
          o == xl::kRowField      ? PivotAxis::kRow
          : o == xl::kColumnField ? PivotAxis::kColumn
                                  : PivotAxis::kNone);
    Reshaped(*t_, *doc_->book);
  }

  Value GetFunction(const Invocation&) {
    RequireData("Function");
    return Value::Long(t_->data.function == DataFunction::kCount ? xl::kCount : xl::kSum);
  }
  void SetFunction(const Invocation& call) {
    RequireData("Function");
    int number = call.Assigned().AsLong();
    if (number != xl::kSum && number != xl::kCount) {
      throw CallRefused("the function " + std::to_string(number) +
                        " is not supported: sum (-4157) and count (-4112) are");
    }
    DataFunction fn = number == xl::kCount ? DataFunction::kCount : DataFunction::kSum;
    // An automatic caption follows the function; a caption the report chose stays.
    if (EqualsIgnoreCase(t_->data.caption, t_->AutomaticCaption(f_, t_->data.function))) {
      t_->data.caption = t_->AutomaticCaption(f_, fn);
    }
    t_->data.function = fn;
    t_->dirty = true;
  }

  Value GetSubtotals(const Invocation& call) {
    RequireSource("Subtotals");
    bool automatic = t_->fields[f_].subtotals;
    if (const Value* index = call.Positional(0)) {
      int i = index->AsLong();
      if (i < 1 || i > 12) throw CallRefused("Subtotals takes an index from 1 to 12");
      return Value::Bool(i == 1 && automatic);
    }
    std::vector<Value> all(12, Value::Bool(false));
    all[0] = Value::Bool(automatic);
    return Value::Array(std::move(all));
  }
  void SetSubtotals(const Invocation& call) {
    RequireSource("Subtotals");
    Value v = call.Assigned().Deref();
    bool automatic;
    if (const Value* index = call.Positional(0)) {
      int i = index->AsLong();
      if (i < 1 || i > 12) throw CallRefused("Subtotals takes an index from 1 to 12");
      bool on = v.AsBool();
      if (i != 1 && on) UnsupportedSubtotal(i);
      automatic = i == 1 ? on : t_->fields[f_].subtotals;
    } else {
      if (v.kind() != Kind::kArray) {
        throw CallRefused("Subtotals takes an array of 12 booleans");
      }
      const std::vector<Value>& flags = v.AsArray();
      if (flags.size() != 12) {
        throw CallRefused("Subtotals takes an array of 12 booleans, not " +
                          std::to_string(flags.size()));
      }
      automatic = flags[0].AsBool();
      // With the automatic subtotal on, the others are off whatever they say.
      for (size_t i = 1; i < flags.size() && !automatic; ++i) {
        if (flags[i].AsBool()) UnsupportedSubtotal(static_cast<int>(i) + 1);
      }
    }
    t_->fields[f_].subtotals = automatic;
    if (automatic) {
      Reshaped(*t_, *doc_->book);
    } else {
      t_->dirty = true;
    }
  }
  [[noreturn]] void UnsupportedSubtotal(int i) const {
    throw CallRefused("only the automatic subtotal (element 1) is supported; element " +
                      std::to_string(i) + " of the subtotals of " + Quote(Name()) +
                      " asks for another function");
  }

  Value GetNumberFormat(const Invocation&) {
    RequireData("NumberFormat");
    return Value::String(doc_->book->styles().NumberFormatCode(t_->data.num_fmt));
  }
  void SetNumberFormat(const Invocation& call) {
    std::string code = call.Assigned().AsString();
    if (!IsData()) {
      throw CallRefused("NumberFormat can only be set on the data field; " + Quote(Name()) +
                        " is not the data field");
    }
    t_->data.num_fmt = doc_->book->styles().AddNumberFormat(code);
    t_->dirty = true;
  }

  Value PivotItems(const Invocation& call) {
    RequireSource("PivotItems");
    const Value* index = call.Param(0, "Index");
    if (!index || index->IsEmpty()) {
      return Value::Object(std::make_shared<PivotItemsObject>(doc_, t_, f_));
    }
    return Value::Object(FindItem(doc_, t_, f_, *index));
  }

  Value AutoSort(const Invocation& call) {
    RequireSource("AutoSort");
    int order = RequiredParam(call, 0, "Order").AsLong();
    if (order != xl::kAscending && order != xl::kDescending) {
      throw CallRefused("unknown sort order " + std::to_string(order) +
                        " (ascending 1, descending 2)");
    }
    std::string key = RequiredParam(call, 1, "Field").AsString();
    if (!EqualsIgnoreCase(key, Name())) {
      if (IsDataCaption(*t_, key)) {
        throw CallRefused("sorting " + Quote(Name()) + " by the data field " + Quote(key) +
                          " is not supported: sort it by its own name");
      }
      if (FindSourceField(*t_, key) < 0) NoSuchField(*t_, key);
      throw CallRefused(Quote(Name()) + " can only be sorted by its own labels (Field " +
                        Quote(Name()) + "), not by " + Quote(key));
    }
    bool ascending = order == xl::kAscending;
    t_->fields[f_].sort = ascending ? pivot::SortOrder::kAscending : pivot::SortOrder::kDescending;
    t_->Sort(f_, ascending);
    t_->dirty = true;
    return Value();
  }

  std::shared_ptr<Document> doc_;
  State t_;
  int f_;
  bool data_;
};

automation::ObjectPtr MakeField(const std::shared_ptr<Document>& doc, const State& t, int f,
                                bool data) {
  return std::make_shared<PivotFieldObject>(doc, t, f, data);
}

// A source field by 1-based index or by name, or the data field by its caption.
automation::ObjectPtr FindField(const std::shared_ptr<Document>& doc, const State& t,
                                const Value& arg) {
  if (arg.IsNumeric()) {
    int n = arg.AsLong();
    int count = static_cast<int>(t->cache.fields.size());
    if (n < 1 || n > count) {
      throw CallRefused("the pivot table " + Quote(t->name) + " has " + std::to_string(count) +
                        " fields, not " + std::to_string(n));
    }
    return MakeField(doc, t, n - 1, false);
  }
  std::string name = arg.AsString();
  int f = FindSourceField(*t, name);
  if (f >= 0) return MakeField(doc, t, f, false);
  if (IsDataCaption(*t, name)) return MakeField(doc, t, t->data.source, true);
  NoSuchField(*t, name);
}

class PivotFieldsObject : public automation::Object {
 public:
  PivotFieldsObject(std::shared_ptr<Document> doc, State t)
      : doc_(std::move(doc)), t_(std::move(t)) {}
  std::string_view TypeName() const override { return "PivotFields"; }
  Value Invoke(const Invocation& call) override {
    static const Member<PivotFieldsObject> kMembers[] = {
        {"Item", &PivotFieldsObject::Item, nullptr},
        {"Count", &PivotFieldsObject::Count, nullptr},
    };
    return DispatchMember<PivotFieldsObject>(*this, kMembers, call);
  }
  // The source fields in source order; the data field is not one of them.
  std::vector<Value> Enumerate() override {
    std::vector<Value> out;
    for (size_t f = 0; f < t_->cache.fields.size(); ++f) {
      out.push_back(Value::Object(MakeField(doc_, t_, static_cast<int>(f), false)));
    }
    return out;
  }

 private:
  Value Item(const Invocation& call) {
    return Value::Object(FindField(doc_, t_, RequiredParam(call, 0, "Index")));
  }
  Value Count(const Invocation&) {
    return Value::Long(static_cast<int32_t>(t_->cache.fields.size()));
  }
  std::shared_ptr<Document> doc_;
  State t_;
};

// "'Field'[All;Total]" or "Field[All;Total]": the field's name, or nullopt when `name`
// has another form. Between the quotes the name is taken as it stands.
std::optional<std::string> SubtotalSelector(std::string_view name) {
  constexpr std::string_view kSuffix = "[All;Total]";
  if (name.size() <= kSuffix.size()) return std::nullopt;
  std::string_view suffix = name.substr(name.size() - kSuffix.size());
  if (!EqualsIgnoreCase(suffix, kSuffix)) return std::nullopt;
  std::string_view field = name.substr(0, name.size() - kSuffix.size());
  if (field.front() == '\'') {
    if (field.size() < 2 || field.back() != '\'') return std::nullopt;
    field = field.substr(1, field.size() - 2);
  }
  if (field.empty()) return std::nullopt;
  return std::string(field);
}

class PivotTableObject : public automation::Object {
 public:
  PivotTableObject(std::shared_ptr<Document> doc, State t)
      : doc_(std::move(doc)), t_(std::move(t)) {}
  std::string_view TypeName() const override { return "PivotTable"; }
  Value Invoke(const Invocation& call) override {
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
  Value AddFields(const Invocation& call) {
    auto rows = FieldList(call.Param(0, "RowFields"));
    auto columns = FieldList(call.Param(1, "ColumnFields"));
    auto pages = FieldList(call.Param(2, "PageFields"));
    const Value* add = call.Param(3, "AddToTable");
    bool add_to_table = add && !add->IsEmpty() && add->AsBool();
    if (pages && !pages->empty()) throw CallRefused("page fields are not supported");
    std::vector<int> named;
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
        for (int f : std::vector<int>(t_->row_fields)) Place(*t_, f, PivotAxis::kNone);
      }
      if (columns) {
        for (int f : std::vector<int>(t_->column_fields)) Place(*t_, f, PivotAxis::kNone);
      }
    }
    if (rows) {
      for (int f : *rows) Place(*t_, f, PivotAxis::kRow);
    }
    if (columns) {
      for (int f : *columns) Place(*t_, f, PivotAxis::kColumn);
    }
    Reshaped(*t_, *doc_->book);
    return Value();
  }

  Value PivotFields(const Invocation& call) {
    const Value* index = call.Param(0, "Index");
    if (!index || index->IsEmpty()) {
      return Value::Object(std::make_shared<PivotFieldsObject>(doc_, t_));
    }
    return Value::Object(FindField(doc_, t_, *index));
  }

  Value GetNullString(const Invocation&) { return Value::String(t_->null_string); }
  void SetNullString(const Invocation& call) {
    t_->null_string = call.Assigned().AsString();
    t_->dirty = true;
  }
  Value GetColumnGrand(const Invocation&) { return Value::Bool(t_->column_grand); }
  void SetColumnGrand(const Invocation& call) {
    t_->column_grand = call.Assigned().AsBool();
    Reshaped(*t_, *doc_->book);
  }
  Value GetRowGrand(const Invocation&) { return Value::Bool(t_->row_grand); }
  void SetRowGrand(const Invocation& call) {
    t_->row_grand = call.Assigned().AsBool();
    Reshaped(*t_, *doc_->book);
  }

  Value TableRange(const Invocation&) {
    Settled(*t_, *doc_->book);
    return Value::Object(MakeRange(doc_, t_->sheet, {t_->layout.location}));
  }

  Value PivotSelect(const Invocation& call) {
    std::string name = RequiredParam(call, 0, "Name").AsString();
    const Value* mode_arg = call.Param(1, "Mode");
    int mode = mode_arg && !mode_arg->IsEmpty() ? mode_arg->AsLong() : xl::kDataAndLabelSelection;
    // UseStandardName true reads the keywords ("All", "Total") in English; false or left
    // out, in the application's language, which for this engine is US English: the same.
    if (const Value* standard = call.Param(2, "UseStandardName");
        standard && !standard->IsEmpty()) {
      try {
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
    const pivot::Layout& layout = t_->layout;
    const Area& table = layout.location;
    std::vector<Area> areas;
    std::optional<PivotSelection> picked;  // the subtotal lines of a field
    if (name.empty()) {
      if (mode == xl::kDataAndLabelSelection) {
        areas.push_back(table);
      } else if (mode == xl::kOrigin) {
        areas.push_back(Area{table.first_row, table.first_col, table.first_row, table.first_col});
      } else {
        throw CallRefused("PivotSelect mode " + std::to_string(mode) +
                          " is not supported for the whole table (data and labels 0, origin 3)");
      }
    } else {
      std::optional<std::string> field = SubtotalSelector(name);
      if (!field) {
        throw CallRefused("the pivot selection " + Quote(name) +
                          " is not supported: use \"\" (the whole table) or "
                          "\"'<field>'[All;Total]\" (the subtotals of a field)");
      }
      if (mode != xl::kDataAndLabelSelection && mode != xl::kLabelOnly && mode != xl::kDataOnly) {
        throw CallRefused("PivotSelect mode " + std::to_string(mode) +
                          " is not supported for subtotals (data and labels 0, labels 1, data 2)");
      }
      int f = FindSourceField(*t_, *field);
      if (f < 0) NoSuchField(*t_, *field);
      PivotAxis axis = t_->fields[f].axis;
      if (axis == PivotAxis::kNone) {
        throw CallRefused("nothing to select: the field " + Quote(*field) +
                          " is not in the rows or columns of the pivot table " + Quote(t_->name));
      }
      bool rows = axis == PivotAxis::kRow;
      const std::vector<int>& fields = rows ? t_->row_fields : t_->column_fields;
      int level = static_cast<int>(std::find(fields.begin(), fields.end(), f) - fields.begin());
      // The laid-out lines, as the definition keeps them: a subtotal line's members
      // end at its field's level.
      static const PivotLines kNoLines;
      const PivotTableDefinition* d = t_->definition.get();
      const PivotLines& lines = !d ? kNoLines : rows ? d->row_items : d->column_items;
      for (size_t i = 0; i < lines.size(); ++i) {
        const PivotLine line = lines[i];
        if (line.type != PivotLine::Type::kDefault ||
            line.repeat + static_cast<int>(line.x.size()) - 1 != level) {
          continue;
        }
        if (rows) {
          int r = layout.data_row + static_cast<int>(i);
          int from = mode == xl::kDataOnly ? layout.data_col : table.first_col;
          int to = mode == xl::kLabelOnly ? layout.data_col - 1 : table.last_col;
          areas.push_back(Area{r, from, r, to});
        } else {
          int c = layout.data_col + static_cast<int>(i);
          int from = mode == xl::kDataOnly ? layout.data_row : 2 + level;
          int to = mode == xl::kLabelOnly ? layout.data_row - 1 : table.last_row;
          if (from <= to) areas.push_back(Area{from, c, to, c});
        }
      }
      if (areas.empty()) {
        throw CallRefused("nothing to select: the field " + Quote(*field) +
                          " shows no subtotal lines in the pivot table " + Quote(t_->name));
      }
      SelectionPart part = mode == xl::kLabelOnly  ? SelectionPart::kLabels
                           : mode == xl::kDataOnly ? SelectionPart::kData
                                                   : SelectionPart::kDataAndLabels;
      picked = PivotSelection{t_->definition, PivotArea{f, level, part}};
    }
    Selection& s = t_->sheet->selection();
    s.areas = areas;
    s.pivot = picked;
    s.active_row = areas.front().first_row;
    s.active_col = areas.front().first_col;
    return Value();
  }

  std::shared_ptr<Document> doc_;
  State t_;
};

std::vector<State> TablesOn(const Document& doc, const Worksheet& sheet) {
  std::vector<State> out;
  for (const auto& t : doc.pivots) {
    if (t->sheet == &sheet) out.push_back(t);
  }
  return out;
}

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
  if (text.empty()) {
    throw CallRefused("the field name in cell " + ColumnName(col) + std::to_string(row) +
                          " is empty: every column of the source needs a heading",
                      automation::Cause::kEmptyHeading);
  }
  return text;
}

// Headings equal without regard to case get 2, 3, ... appended, as the wizard names them.
std::vector<std::string> UniqueNames(std::vector<std::string> names) {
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

Value PivotTableWizard(const std::shared_ptr<Document>& doc, const Invocation& call) {
  static const char* const kParams[] = {
      "SourceType",     "SourceData",         "TableDestination", "TableName",
      "RowGrand",       "ColumnGrand",        "SaveData",         "HasAutoFormat",
      "AutoPage",       "Reserved",           "BackgroundQuery",  "OptimizeCache",
      "PageFieldOrder", "PageFieldWrapCount", "ReadData",         "Connection"};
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
  Value source_value = source_arg->Deref();
  const RangeObject* range =
      source_value.kind() == Kind::kObject ? AsRange(source_value.AsObject()) : nullptr;
  if (!range) throw CallRefused("SourceData must be a Range object");
  if (range->document() != doc) {
    throw CallRefused("the source range must lie in the workbook of the pivot table");
  }
  if (range->areas().size() != 1) {
    throw CallRefused("the source must be one area, not " + std::to_string(range->areas().size()));
  }
  Area source = range->areas().front();
  if (source.rows() < 2) {
    throw CallRefused("the source " + AreaName(source) +
                      " holds headings only: it needs at least one row of data below them");
  }
  if (const Value* dest = call.Param(2, "TableDestination"); dest && !dest->IsEmpty()) {
    if (!dest->IsText() || !dest->AsString().empty()) {
      throw CallRefused(
          "only a new worksheet (TableDestination \"\") is supported as the table's destination");
    }
  }
  std::string name;
  if (const Value* v = call.Param(3, "TableName"); v && !v->IsEmpty()) name = v->AsString();
  if (name.empty()) name = "PivotTable" + std::to_string(doc->pivots.size() + 1);

  Workbook& book = *doc->book;
  Worksheet& source_sheet = range->sheet();
  std::vector<std::string> names;
  for (int col = source.first_col; col <= source.last_col; ++col) {
    names.push_back(HeadingText(book, source_sheet, source.first_row, col));
  }

  auto t = std::make_shared<PivotTableState>();
  t->name = name;
  t->source_sheet = &source_sheet;
  t->source = source;
  if (const Value* v = call.Param(4, "RowGrand"); v && !v->IsEmpty()) t->row_grand = v->AsBool();
  if (const Value* v = call.Param(5, "ColumnGrand"); v && !v->IsEmpty()) {
    t->column_grand = v->AsBool();
  }
  if (const Value* v = call.Param(7, "HasAutoFormat"); v && !v->IsEmpty()) {
    t->autoformat = v->AsBool();
  }
  pivot::BuildCache(book, source_sheet, source, UniqueNames(std::move(names)), &t->cache);
  t->fields.resize(t->cache.fields.size());

  // A new worksheet before the active sheet, made active; the table starts at A1.
  int position = book.active_index();
  Worksheet& pivot_sheet = book.InsertWorksheet(position, book.NextWorksheetName());
  book.Activate(position);
  t->sheet = &pivot_sheet;
  t->definition = std::make_shared<PivotTableDefinition>();
  t->definition->name = name;
  pivot_sheet.pivot_tables().push_back(t->definition);
  doc->pivots.push_back(t);
  return Value::Object(std::make_shared<PivotTableObject>(doc, t));
}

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
    return LineRole(d.row_items[row - layout.data_row], col - table.first_col);
  }
  const int column_fields = static_cast<int>(t.column_fields.size());
  if (col >= layout.data_col) {
    // The column fields' buttons, then a row of labels for each column field.
    if (row == table.first_row) {
      return col - layout.data_col < column_fields ? xl::kPivotCellPivotField
                                                   : xl::kPivotCellBlankCell;
    }
    return LineRole(d.column_items[col - layout.data_col], row - table.first_row - 1);
  }
  if (row == table.first_row && col == table.first_col && t.has_data()) {
    return xl::kPivotCellDataField;
  }
  // The row fields' buttons stand over their labels, in the last header row.
  if (row == layout.data_row - 1 && col - table.first_col < static_cast<int>(t.row_fields.size())) {
    return xl::kPivotCellPivotField;
  }
  return xl::kPivotCellBlankCell;
}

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

Value PivotCell(const std::shared_ptr<Document>& doc, Worksheet& sheet, int row, int col) {
  for (const State& t : TablesOn(*doc, sheet)) {
    Settled(*t, *doc->book);
    if (t->layout.valid && t->definition && t->layout.location.Contains(row, col)) {
      return Value::Object(std::make_shared<PivotCellObject>(doc, t, CellRole(*t, row, col)));
    }
  }
  throw CallRefused("the cell " + ColumnName(col) + std::to_string(row) + " of the sheet " +
                    Quote(sheet.name()) + " is not in a pivot table");
}

void SettlePivots(Document& doc) {
  for (const auto& t : doc.pivots) Settled(*t, *doc.book);
}

void WidenForFinalFonts(Document& doc) {
  for (const auto& t : doc.pivots) {
    if (!t->layout.valid || !t->sheet) continue;
    // A width a step set after the layout is the report's own, and stays.
    std::set<int> fitted;
    for (const auto& [column, width] : t->fitted_widths) {
      auto it = t->sheet->column_widths().find(column);
      if (it != t->sheet->column_widths().end() && it->second == width) fitted.insert(column);
    }
    pivot::WidenForNumbers(t->layout.location, fitted, *t->sheet, *doc.book);
  }
}

}  // namespace engine
