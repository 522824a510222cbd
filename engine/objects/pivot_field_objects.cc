// The automation objects of a pivot table's fields: PivotFields, PivotField (which after
// Orientation = 4 answers for the data field too), PivotItems and PivotItem.
#include <algorithm>
#include <optional>

#include "automation/value.h"
#include "engine/objects/application_constants.h"
#include "engine/objects/members.h"
#include "engine/objects/pivot_object_support.h"
#include "engine/pivot/item_text.h"

namespace engine::pivot_objects {

namespace {

using automation::EqualsIgnoreCase;
using automation::Kind;

// One item of a field, held as a field index and an item code. It keeps no copy of the caption or
// the visibility: both are looked up in the table state at each call, so a change made through
// another object for the same item shows here too.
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
    return pivot::ItemCaption(*t_->cache, pivot::Encode(*t_->cache, f_).items[code_],
                              doc_->book->styles());
  }
  Value Name(const Invocation&) { return Value::String(Caption()); }
  Value GetVisible(const Invocation&) {
    // The flags can be shorter than the item list, as they are first sized in SetVisible. A code
    // past their end counts as visible, so with no flags at all every item is visible.
    const auto& hidden = t_->fields[f_].hidden;
    return Value::Bool(!(code_ < hidden.size() && hidden[code_]));
  }
  void SetVisible(const Invocation& call) {
    bool visible = call.Assigned().AsBool();
    auto& hidden = t_->fields[f_].hidden;
    // Gives each item a flag before any is read or counted. Without this, hidden[code_] could lie
    // past the end, and the count below would miss visible items that have no flag yet.
    hidden.resize(pivot::Encode(*t_->cache, f_).items.size(), false);
    // Nothing changes when the item is already in the state asked for, so the table is not marked
    // dirty.
    if (hidden[code_] == !visible) return;
    // The item is still visible at this point, so a count of 1 means it is the one left. With
    // flags {true, false, true}, hiding code 1 counts one false and is refused.
    if (!visible && std::count(hidden.begin(), hidden.end(), false) == 1) {
      throw CallRefused("cannot hide " + Quote(Caption()) +
                        ": it is the last visible item of the field " + Quote(t_->FieldName(f_)));
    }
    hidden[code_] = !visible;
    // Showing an item goes through Reshaped while hiding sets the dirty flag alone. SetSubtotals
    // splits the same way: on reshapes, off marks dirty.
    if (visible) {
      Reshaped(*t_, *doc_->book);
    } else {
      t_->dirty = true;
    }
  }

  std::shared_ptr<Document> doc_;
  State t_;
  int f_;
  // Index into the encoded field's items and into the hidden flags. It is not the place in display
  // order, which Order maps to codes.
  uint32_t code_;
};

// Neither index is checked here. Callers pass codes taken from Order or from a walk over the
// field's items.
automation::ObjectPtr MakeItem(const std::shared_ptr<Document>& doc, const State& t, int f,
                               uint32_t code) {
  return std::make_shared<PivotItemObject>(doc, t, f, code);
}

// The item of field `f` named `name` (its caption, without regard to case) or at a
// 1-based position in display order.
automation::ObjectPtr FindItem(const std::shared_ptr<Document>& doc, const State& t, int f,
                               const Value& arg) {
  const std::string& field = t->FieldName(f);
  // A numeric argument is a position, never a label: the number 5 asks for the fifth item, the
  // string "5" for the item that reads 5.
  if (arg.IsNumeric()) {
    const std::vector<uint32_t>& order = t->Order(f);
    int n = arg.AsLong();
    if (n < 1 || n > static_cast<int>(order.size())) {
      throw CallRefused("the field " + Quote(field) + " has " + std::to_string(order.size()) +
                        " items, not " + std::to_string(n));
    }
    // Turns the 1-based position into a code. With the order {2, 0, 1}, position 1 gives code 2.
    return MakeItem(doc, t, f, order[n - 1]);
  }
  std::string name = arg.AsString();
  const PivotCacheField& cf = pivot::Encode(*t->cache, static_cast<size_t>(f));
  const StyleTable& styles = doc->book->styles();
  // Only items of a kind whose caption can read `name` are compared, so that a column of
  // a million distinct numbers is not formatted to find its "(blank)".
  std::string folded = pivot::FoldCase(name);
  char* end = nullptr;
  double number = std::strtod(name.c_str(), &end);
  // The name is a number only if strtod used it up: "12x" stops early and fails. The test for an
  // empty name is needed because there strtod stops at the start, which is also the end.
  bool numeric = !name.empty() && end == name.c_str() + name.size();
  // Date items are compared only with a name that has a slash in it.
  bool dated = name.find('/') != std::string::npos;
  std::vector<uint32_t> matches;
  for (uint32_t code = 0; code < cf.items.size(); ++code) {
    const PivotCacheItem& item = cf.items[code];
    bool match = false;
    switch (item.kind) {
      case pivot::ItemKind::kText:
        match = pivot::FoldsTo(t->cache->Text(item), folded);
        break;
      case pivot::ItemKind::kNumber:
        // The conditional binds more loosely than &&, so this reads: for a date format, `dated`;
        // otherwise, `numeric` and equal numbers. It merely picks candidates, and the caption
        // decides. The name "1.0" passes for the number 1, but matches only if the item is
        // displayed as "1.0".
        if (styles.IsDateFormat(item.num_fmt) ? dated : numeric && item.number == number) {
          match = EqualsIgnoreCase(pivot::ItemCaption(*t->cache, item, styles), name);
        }
        break;
      // Other kinds, blanks among them, have no cheap test first and are compared by their
      // caption.
      default:
        match = EqualsIgnoreCase(pivot::ItemCaption(*t->cache, item, styles), name);
    }
    if (match) matches.push_back(code);
  }
  if (!matches.empty()) {
    // Several items can read the same ("1" the text and 1 the number): the first shown.
    uint32_t first = matches[0];
    if (matches.size() > 1) {
      // Called for its effect, its result being dropped: the positions read in the loop below
      // belong to the display order it provides.
      t->Order(f);
      for (uint32_t code : matches) {
        // With matches {3, 7} at positions 5 and 2, code 7 is taken, as it is displayed before
        // code 3.
        if (t->fields[f].position[code] < t->fields[f].position[first]) first = code;
      }
    }
    return MakeItem(doc, t, f, first);
  }
  // Reached when no item matched, so a text item that itself reads "(blank)" has been found above.
  // The separate cause lets a caller tell a column without empty cells from a mistyped name.
  if (EqualsIgnoreCase(name, "(blank)")) {
    throw CallRefused(
        "the field " + Quote(field) + " has no item \"(blank)\" (the column has no empty cell)",
        automation::Cause::kNoBlankItem);
  }
  throw CallRefused("the field " + Quote(field) + " has no item " + Quote(name));
}

// The items of one field as a collection. Item and Enumerate follow the display order, so Item(1)
// and the first item enumerated are the same one.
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
    // Counts the distinct items of the source column, hidden ones included, as the hidden flags
    // are kept apart from the item list.
    return Value::Long(static_cast<int32_t>(pivot::Encode(*t_->cache, f_).items.size()));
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
  // The counterpart of RequireData. Both go through IsData, so an object whose data field is gone
  // gets that refusal first, whichever of the two a member calls.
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
    // FindField looks among the source fields before the data caption, so a caption equal to a
    // source name could not be found by name. This covers the data field's own source as well: the
    // data field made of Qty cannot be called "Qty".
    if (FindSourceField(*t_, name) >= 0) {
      throw CallRefused("the name " + Quote(name) + " is already used by a field");
    }
    t_->data.caption = name;
    t_->dirty = true;
  }
  Value SourceName(const Invocation&) { return Value::String(Name()); }

  Value GetOrientation(const Invocation&) {
    if (IsData()) return Value::Long(xl::kDataField);
    // The axis of the source field itself. An object that stands for the source field reports row,
    // column or hidden even while the data field is made of the same field.
    switch (t_->fields[f_].axis) {
      case PivotAxis::kRow:
        return Value::Long(xl::kRowField);
      case PivotAxis::kColumn:
        return Value::Long(xl::kColumnField);
      default:
        return Value::Long(xl::kHidden);
    }
  }
  // Switches this object between its two roles as well as changing the table: 4 turns a source
  // field into the data field, and 0 on the data field turns it back. Every refusal comes before
  // the first change, so a refused call leaves the table as it was.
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
      // Resets the whole data field, so a caption, function or number format set earlier is lost
      // and a later Orientation = 4 starts afresh. The source field's axis is not touched.
      t_->data = PivotDataField{};
      data_ = false;
      t_->dirty = true;
      return;
    }
    if (o == xl::kDataField) {
      // The limit holds for the same source too: a second object for the field already summed is
      // refused here.
      if (t_->has_data()) {
        throw CallRefused("the pivot table " + Quote(t_->name) + " already has the data field " +
                          Quote(t_->data.caption) + ": only one data field is supported");
      }
      const PivotCacheField& cf = t_->cache->fields[f_];
      // Sums a column that holds nothing but numbers, and counts any other. 1, 2, 3 gives a sum; a
      // single empty cell or text among them gives a count.
      bool all_numbers =
          !(cf.contains_blank || cf.contains_string || cf.contains_bool || cf.contains_error);
      t_->data.source = f_;
      t_->data.function = all_numbers ? DataFunction::kSum : DataFunction::kCount;
      // The function has to be set before this line, as the automatic caption is made from it.
      t_->data.caption = t_->AutomaticCaption(f_, t_->data.function);
      t_->data.num_fmt = 0;
      // From here on Name, Function and NumberFormat of this object mean the data field. Other
      // objects already made for the same field go on answering for the source field.
      data_ = true;
      Reshaped(*t_, *doc_->book);  // subtotals and grand totals come with the data field
      return;
    }
    // Just 0, 1 and 2 are left at this point, so the last branch is hidden, which takes the field
    // off both axes.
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
    // With an index the answer is one boolean, without it the array of 12. When the automatic
    // subtotal is on, index 1 gives True, index 2 gives False, and the array has True in its first
    // element alone.
    if (const Value* index = call.Positional(0)) {
      int i = index->AsLong();
      if (i < 1 || i > 12) throw CallRefused("Subtotals takes an index from 1 to 12");
      return Value::Bool(i == 1 && automatic);
    }
    std::vector<Value> all(12, Value::Bool(false));
    all[0] = Value::Bool(automatic);
    return Value::Array(std::move(all));
  }
  // Takes one element by index or the whole array of 12, and reduces either to the single flag the
  // field keeps.
  void SetSubtotals(const Invocation& call) {
    RequireSource("Subtotals");
    Value v = call.Assigned().Deref();
    bool automatic;
    if (const Value* index = call.Positional(0)) {
      int i = index->AsLong();
      if (i < 1 || i > 12) throw CallRefused("Subtotals takes an index from 1 to 12");
      bool on = v.AsBool();
      // Switching off an element from 2 to 12 is accepted, as it is off already, and leaves the
      // automatic subtotal as it was. Switching one on is refused.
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
        // The array counts from 0 and the message from 1: {False, True, ...} is refused naming
        // element 2.
        if (flags[i].AsBool()) UnsupportedSubtotal(static_cast<int>(i) + 1);
      }
    }
    // Stored after the checks, so a refused array or index leaves the former setting in place.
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
    // The data field keeps an id in the workbook's style table, not the text. GetNumberFormat
    // turns the id back into a code through the same table.
    t_->data.num_fmt = doc_->book->styles().AddNumberFormat(code);
    t_->dirty = true;
  }

  Value PivotItems(const Invocation& call) {
    RequireSource("PivotItems");
    const Value* index = call.Param(0, "Index");
    // An index passed as an empty value counts as left out and gives the collection.
    if (!index || index->IsEmpty()) {
      return Value::Object(std::make_shared<PivotItemsObject>(doc_, t_, f_));
    }
    return Value::Object(FindItem(doc_, t_, f_, *index));
  }

  // Sorts the field's items by their labels. The Field argument is required although the field's
  // own name is the one key accepted.
  Value AutoSort(const Invocation& call) {
    RequireSource("AutoSort");
    int order = RequiredParam(call, 0, "Order").AsLong();
    if (order != xl::kAscending && order != xl::kDescending) {
      throw CallRefused("unknown sort order " + std::to_string(order) +
                        " (ascending 1, descending 2)");
    }
    std::string key = RequiredParam(call, 1, "Field").AsString();
    if (!EqualsIgnoreCase(key, Name())) {
      // Wrong keys are told apart for the message: the data field's caption, a name that no field
      // has, and another source field.
      if (IsDataCaption(*t_, key)) {
        throw CallRefused("sorting " + Quote(Name()) + " by the data field " + Quote(key) +
                          " is not supported: sort it by its own name");
      }
      if (FindSourceField(*t_, key) < 0) NoSuchField(*t_, key);
      throw CallRefused(Quote(Name()) + " can only be sorted by its own labels (Field " +
                        Quote(Name()) + "), not by " + Quote(key));
    }
    bool ascending = order == xl::kAscending;
    t_->fields[f_].sort = ascending ? PivotSortOrder::kAscending : PivotSortOrder::kDescending;
    // The choice is stored in the field and the present items are sorted at once, so positions
    // given to PivotItems from now on follow the new order.
    t_->Sort(f_, ascending);
    t_->dirty = true;
    return Value();
  }

  std::shared_ptr<Document> doc_;
  State t_;
  int f_;
  // Which role this object has. SetOrientation changes it for this object alone, so it can
  // disagree with the table; read it through IsData, which checks for that.
  bool data_;
};

automation::ObjectPtr MakeField(const std::shared_ptr<Document>& doc, const State& t, int f,
                                bool data) {
  return std::make_shared<PivotFieldObject>(doc, t, f, data);
}

}  // namespace

automation::ObjectPtr FindField(const std::shared_ptr<Document>& doc, const State& t,
                                const Value& arg) {
  // A number picks a source field by its 1-based place in the source. The data field has no number
  // and is found by its caption.
  if (arg.IsNumeric()) {
    int n = arg.AsLong();
    int count = static_cast<int>(t->cache->fields.size());
    if (n < 1 || n > count) {
      throw CallRefused("the pivot table " + Quote(t->name) + " has " + std::to_string(count) +
                        " fields, not " + std::to_string(n));
    }
    return MakeField(doc, t, n - 1, false);
  }
  std::string name = arg.AsString();
  int f = FindSourceField(*t, name);
  if (f >= 0) return MakeField(doc, t, f, false);
  // The object gets the source field's index together with the data role, the same state that
  // Orientation = 4 leaves in a source field's object.
  if (IsDataCaption(*t, name)) return MakeField(doc, t, t->data.source, true);
  // The function ends here without a return value, so NoSuchField has to throw.
  NoSuchField(*t, name);
}

namespace {

// The pivot table's fields as a collection. Item goes through FindField and so also finds the data
// field by its caption, though Count and Enumerate leave it out.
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
    for (size_t f = 0; f < t_->cache->fields.size(); ++f) {
      // Makes new objects in the source role, even for the field that the data field is made of.
      out.push_back(Value::Object(MakeField(doc_, t_, static_cast<int>(f), false)));
    }
    return out;
  }

 private:
  Value Item(const Invocation& call) {
    return Value::Object(FindField(doc_, t_, RequiredParam(call, 0, "Index")));
  }
  Value Count(const Invocation&) {
    // The same number that FindField takes as its upper limit, so indexes from 1 to Count are
    // valid.
    return Value::Long(static_cast<int32_t>(t_->cache->fields.size()));
  }
  std::shared_ptr<Document> doc_;
  State t_;
};

}  // namespace

automation::ObjectPtr MakeFields(const std::shared_ptr<Document>& doc, const State& t) {
  return std::make_shared<PivotFieldsObject>(doc, t);
}

}  // namespace engine::pivot_objects
