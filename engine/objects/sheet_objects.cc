/*
 * Exposes a workbook's sheets to automation calls as objects. A lookup in the collection, by name
 * or position, goes through MakeSheetObject, which picks the wrapper by the sheet's kind. Each
 * Invoke passes the call to DispatchMember with a static table pairing a member name with its
 * getter and setter. Wrappers hold the shared document and look up state in its workbook at each
 * call, so two wrappers of one sheet agree. Refusals are thrown as CallRefused.
 */
#include "engine/objects/sheet_objects.h"

#include "engine/objects/chart_api.h"
#include "engine/objects/members.h"
#include "engine/objects/pivot_api.h"
#include "engine/objects/range_object.h"
#include "engine/progress.h"

namespace engine {

void ActivateSheet(Document& doc, Sheet* sheet) { doc.book->Activate(doc.book->IndexOf(sheet)); }

namespace {

class WorksheetObject : public automation::Object {
 public:
  WorksheetObject(std::shared_ptr<Document> doc, Worksheet* sheet)
      : doc_(std::move(doc)), sheet_(sheet) {}
  std::string_view TypeName() const override { return "Worksheet"; }

  Value Invoke(const Invocation& call) override {
    static const Member<WorksheetObject> kMembers[] = {
        {"Name", &WorksheetObject::GetName, &WorksheetObject::SetName},
        {"Cells", &WorksheetObject::Cells, nullptr},
        {"Range", &WorksheetObject::Range, nullptr},
        {"Columns", &WorksheetObject::Columns, nullptr},
        {"Rows", &WorksheetObject::Rows, nullptr},
        {"Select", &WorksheetObject::Activate, nullptr},
        {"Activate", &WorksheetObject::Activate, nullptr},
        {"Index", &WorksheetObject::Index, nullptr},
        {"PivotTableWizard", &WorksheetObject::Wizard, nullptr},
        {"PivotTables", &WorksheetObject::Tables, nullptr},
    };
    return DispatchMember<WorksheetObject>(*this, kMembers, call);
  }

 private:
  Value GetName(const Invocation&) { return Value::String(sheet_->name()); }
  // The name is checked before anything is stored, so a refused one leaves the sheet with its old
  // name.
  void SetName(const Invocation& call) {
    std::string name = call.Assigned().AsString();
    std::string why = doc_->book->CheckSheetName(name, sheet_);
    if (!why.empty()) {
      throw CallRefused("the sheet cannot be named " + QuotedSheetName(name) + ": " + why);
    }
    sheet_->set_name(name);
  }
  // Without arguments this is the whole sheet. Otherwise the call is copied and handed to a
  // temporary range over the whole sheet; as that range starts at row 1, column 1, positions
  // within it are also positions on the sheet.
  Value Cells(const Invocation& call) {
    if (call.PositionalCount() == 0 && call.names.empty()) {
      return Value::Object(MakeRange(doc_, sheet_, {Area{1, 1, kMaxRows, kMaxColumns}}));
    }
    RangeObject whole(doc_, sheet_, {Area{1, 1, kMaxRows, kMaxColumns}});
    Invocation item = call;
    item.member = "Cells";
    return whole.Invoke(item);
  }
  // With two references the result is the one rectangle enclosing the first area of each, in
  // whichever order the corners come: "C5" and "A2" give rows 2 to 5, columns 1 to 3. With one
  // reference, all its areas are kept.
  Value Range(const Invocation& call) {
    const Value& ref = RequiredParam(call, 0, "Cell1");
    std::vector<Area> areas = ParseRangeArgument(ref, RangeObject::View::kCells);
    if (const Value* second = call.Param(1, "Cell2")) {
      std::vector<Area> b = ParseRangeArgument(*second, RangeObject::View::kCells);
      Area& a = areas.front();
      a = Area{std::min(a.first_row, b[0].first_row), std::min(a.first_col, b[0].first_col),
               std::max(a.last_row, b[0].last_row), std::max(a.last_col, b[0].last_col)};
      // Further areas of the first reference are dropped, since the rectangle replaces them.
      areas.resize(1);
    }
    return Value::Object(MakeRange(doc_, sheet_, std::move(areas)));
  }
  Value Columns(const Invocation& call) { return Lines(call, RangeObject::View::kColumns); }
  Value Rows(const Invocation& call) { return Lines(call, RangeObject::View::kRows); }
  // The view is used twice: to parse the argument, where a bare number means a row or a column,
  // and in the returned range, where it decides what Count counts.
  Value Lines(const Invocation& call, RangeObject::View view) {
    std::vector<Area> areas;
    if (const Value* ref = call.Positional(0)) {
      areas = ParseRangeArgument(*ref, view);
    } else {
      areas = {Area{1, 1, kMaxRows, kMaxColumns}};
    }
    return Value::Object(std::make_shared<RangeObject>(doc_, sheet_, std::move(areas), view));
  }
  Value Activate(const Invocation&) {
    ActivateSheet(*doc_, sheet_);
    return Value::Bool(true);
  }
  // Automation positions start at 1 and the workbook's at 0; SheetsCollection::Item does the
  // reverse conversion.
  Value Index(const Invocation&) { return Value::Long(doc_->book->IndexOf(sheet_) + 1); }
  Value Wizard(const Invocation& call) {
    ShowProgress("building the pivot table");
    return PivotTableWizard(doc_, call);
  }
  Value Tables(const Invocation& call) { return PivotTables(doc_, *sheet_, call); }

  std::shared_ptr<Document> doc_;
  // Not owned: the sheet must stay in the workbook for as long as this object is used.
  Worksheet* sheet_;
};

// Covers worksheets and chart sheets alike, in workbook order, with no filter by kind.
class SheetsCollection : public automation::Object {
 public:
  explicit SheetsCollection(std::shared_ptr<Document> doc) : doc_(std::move(doc)) {}
  std::string_view TypeName() const override { return "Sheets"; }

  Value Invoke(const Invocation& call) override {
    static const Member<SheetsCollection> kMembers[] = {
        {"Item", &SheetsCollection::Item, nullptr},
        {"Count", &SheetsCollection::Count, nullptr},
    };
    return DispatchMember<SheetsCollection>(*this, kMembers, call);
  }
  std::vector<Value> Enumerate() override {
    std::vector<Value> out;
    for (int i = 0; i < doc_->book->sheet_count(); ++i) {
      out.push_back(Value::Object(MakeSheetObject(doc_, &doc_->book->sheet(i))));
    }
    return out;
  }

  // Text is always taken as a name, so "2" looks for a sheet called 2, while the number 2 takes
  // the second sheet. In a workbook of three sheets, 1 to 3 are accepted and 0 or 4 is refused.
  Value Item(const Invocation& call) {
    const Value& index = RequiredParam(call, 0, "Index");
    Workbook& book = *doc_->book;
    if (index.IsText()) {
      std::string name = index.AsString();
      Sheet* s = book.FindSheet(name);
      if (!s) throw CallRefused("there is no sheet named \"" + name + "\"");
      return Value::Object(MakeSheetObject(doc_, s));
    }
    int n = index.AsLong();
    if (n < 1 || n > book.sheet_count()) {
      throw CallRefused("subscript out of range: the workbook has " +
                        std::to_string(book.sheet_count()) + " sheets, not " + std::to_string(n));
    }
    return Value::Object(MakeSheetObject(doc_, &book.sheet(n - 1)));
  }
  Value Count(const Invocation&) { return Value::Long(doc_->book->sheet_count()); }

 private:
  std::shared_ptr<Document> doc_;
};

}  // namespace

// The kind test is what makes the static_casts valid, so a new kind of sheet needs its own branch
// here.
automation::ObjectPtr MakeSheetObject(std::shared_ptr<Document> doc, Sheet* sheet) {
  if (sheet->kind() == SheetKind::kWorksheet) {
    return std::make_shared<WorksheetObject>(std::move(doc), static_cast<Worksheet*>(sheet));
  }
  // A chart sheet answers as its chart.
  return ChartObject(doc, static_cast<ChartSheet*>(sheet));
}

automation::ObjectPtr MakeSheetsCollection(std::shared_ptr<Document> doc) {
  return std::make_shared<SheetsCollection>(std::move(doc));
}

}  // namespace engine
