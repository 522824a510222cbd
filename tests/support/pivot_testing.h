// Test support for the pivot engine: a workbook whose data sheet is filled from
// pipe-separated rows, the calls a report makes to build a table, and the pivot sheet
// read back as rows of text.
//
// Cell notation (input and output): "" empty, "'x" the text x (needed where x reads as a
// number or a truth value), a number, TRUE/FALSE, #N/A and the other error texts,
// "d:<serial>" (input) a number shown as a date; dates read back as m/d/yyyy.
#ifndef TESTS_SUPPORT_PIVOT_TESTING_H_
#define TESTS_SUPPORT_PIVOT_TESTING_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/dispatch.h"
#include "engine/objects/document.h"
#include "engine/objects/range_object.h"
#include "engine/objects/sheet_objects.h"

namespace engine::pivot_testing {

using automation::Ref;
using automation::Value;

inline std::vector<std::string> SplitPipes(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '|') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

inline bool ReadsAsNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

inline void PutCell(Workbook& book, Worksheet& ws, int row, int col, const std::string& written) {
  static const std::pair<const char*, int32_t> kErrors[] = {
      {"#N/A", kErrNA}, {"#DIV/0!", kErrDiv0}, {"#VALUE!", kErrValue}, {"#REF!", kErrRef}};
  if (written.empty()) return;
  if (written[0] == '\'') return ws.SetText(row, col, written.substr(1));
  if (written == "TRUE" || written == "FALSE")
    return ws.Set(row, col, Cell::Bool(written == "TRUE"));
  for (const auto& [text, code] : kErrors) {
    if (written == text) return ws.Set(row, col, Cell::Error(code));
  }
  if (written.rfind("d:", 0) == 0) {
    uint16_t date = book.styles().AddFormat(CellFormat{0, 0, 14});
    return ws.Set(row, col, Cell::Number(std::stod(written.substr(2)), date));
  }
  if (ReadsAsNumber(written)) return ws.Set(row, col, Cell::Number(std::stod(written)));
  ws.SetText(row, col, written);
}

// One cell in the notation above.
inline std::string Render(const Workbook& book, const Worksheet& ws, int row, int col) {
  Value v = CellValue(ws, book.styles(), row, col);
  switch (v.kind()) {
    case automation::Kind::kEmpty:
      return "";
    case automation::Kind::kString: {
      std::string s = v.AsString();
      bool ambiguous = ReadsAsNumber(s) || s == "TRUE" || s == "FALSE" || s.rfind("#", 0) == 0;
      return ambiguous ? "'" + s : s;
    }
    case automation::Kind::kBool:
      return v.AsBool() ? "TRUE" : "FALSE";
    case automation::Kind::kError:
      return ErrorText(v.ErrorCode());
    default:
      return v.AsString();
  }
}

// What a report does to a new table, in the order the reports do it.
struct TableSetup {
  std::vector<std::string> rows, columns;
  std::string data;      // the source field made the data field; empty: none
  std::string caption;   // the data field's Name, when set
  int function = -4157;  // 0 keeps the default function
  std::string number_format;
  std::vector<std::string> no_subtotals;
  std::vector<std::pair<std::string, std::string>> hide;  // field, item
  bool hide_blank_everywhere = false;  // For Each field: PivotItems("(blank)").Visible = False
  std::optional<bool> grand;           // ColumnGrand and RowGrand
  std::optional<Value> null_string;
  std::vector<std::pair<std::string, int>> sort;  // field, order
};

inline Value NoSubtotals() { return Value::Array(std::vector<Value>(12, Value::Bool(false))); }

inline Value Names(const std::vector<std::string>& names) {
  if (names.size() == 1) return Value::StringRef(&names[0]);
  std::vector<Value> refs;
  for (const std::string& n : names) refs.push_back(Value::StringRef(&n));
  return Value::Array(std::move(refs));
}

inline void Apply(const Ref& table, const TableSetup& s) {
  std::vector<automation::Named> areas;
  if (!s.rows.empty()) areas.push_back({"RowFields", Names(s.rows)});
  if (!s.columns.empty()) areas.push_back({"ColumnFields", Names(s.columns)});
  if (!areas.empty()) table.CallNamed("AddFields", areas);
  if (!s.data.empty()) {
    Ref field = table.Get("PivotFields", {Value::StringRef(&s.data)});
    field.Set("Orientation", Value::Long(4));
    if (!s.caption.empty()) field.Set("Name", Value::String(s.caption));
    if (s.function) field.Set("Function", Value::Long(s.function));
    if (!s.number_format.empty()) {
      std::string caption = field.GetValue("Name").AsString();
      table.Get("PivotFields", {Value::String(caption)})
          .Set("NumberFormat", Value::String(s.number_format));
    }
  }
  for (const std::string& f : s.no_subtotals) {
    table.Get("PivotFields", {Value::String(f)}).Set("Subtotals", NoSubtotals());
  }
  for (const auto& [field, item] : s.hide) {
    table.Get("PivotFields", {Value::String(field)})
        .Get("PivotItems", {Value::String(item)})
        .Set("Visible", Value::Bool(false));
  }
  if (s.hide_blank_everywhere) {
    for (const Ref& f : table.Get("PivotFields").ForEach()) {
      f.Get("PivotItems", {Value::String("(blank)")}).Set("Visible", Value::Bool(false));
    }
  }
  if (s.grand) {
    table.Set("ColumnGrand", Value::Bool(*s.grand));
    table.Set("RowGrand", Value::Bool(*s.grand));
  }
  if (s.null_string) table.Set("NullString", *s.null_string);
  for (const auto& [field, order] : s.sort) {
    table.Get("PivotFields", {Value::String(field)})
        .Call("AutoSort", {Value::Long(order), Value::String(field)});
  }
}

// A workbook with one data sheet "export", active, holding `rows` from A1.
class Book {
 public:
  explicit Book(const std::vector<std::string>& rows) : doc_(std::make_shared<Document>()) {
    doc_->book = std::make_unique<Workbook>("export.txt");
    data_ = &doc_->book->InsertWorksheet(0, "export");
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<std::string> cells = SplitPipes(rows[r]);
      for (size_t c = 0; c < cells.size(); ++c) {
        PutCell(*doc_->book, *data_, static_cast<int>(r) + 1, static_cast<int>(c) + 1, cells[c]);
      }
    }
  }

  const std::shared_ptr<Document>& doc() const { return doc_; }
  Worksheet& data() const { return *data_; }
  Ref DataSheet() const { return Ref(MakeSheetObject(doc_, data_), "DataSheet"); }
  Ref ActiveSheet() const {
    return Ref(MakeSheetObject(doc_, &doc_->book->active_sheet()), "ActiveSheet");
  }
  Worksheet& active() const { return static_cast<Worksheet&>(doc_->book->active_sheet()); }

  // PivotTableWizard as the reports call it, then ActiveSheet.PivotTables(name).
  Ref Wizard(const std::string& source = "A:E", const std::string& name = "T") const {
    Ref range = DataSheet().Get("Range", {Value::String(source)});
    ActiveSheet().CallNamed("PivotTableWizard", {{"SourceType", Value::Long(1)},
                                                 {"SourceData", Value::Object(range.object())},
                                                 {"TableDestination", Value::String("")},
                                                 {"TableName", Value::String(name)}});
    return ActiveSheet().Get("PivotTables", {Value::String(name)}).As("ReportPivot");
  }

  // The active sheet's rows, cells joined by "|", trailing empty cells and rows left out.
  // Reading goes through a Range, as every cell read does, so the table is settled first.
  std::vector<std::string> Grid() const {
    ActiveSheet().Get("Range", {Value::String("A1")}).GetValue("Value");
    const Worksheet& ws = active();
    std::vector<std::string> out;
    for (int r = 1; r <= ws.max_row(); ++r) {
      std::string line;
      int last = 0;
      std::vector<std::string> cells;
      for (int c = 1; c <= ws.max_col(); ++c) {
        cells.push_back(Render(*doc_->book, ws, r, c));
        if (!cells.back().empty()) last = c;
      }
      for (int c = 0; c < last; ++c) line += (c ? "|" : "") + cells[c];
      out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

 private:
  std::shared_ptr<Document> doc_;
  Worksheet* data_;
};

// Runs `f` and returns the reason of the refused call it ends with ("" if none).
template <class F>
std::string Refusal(F&& f) {
  try {
    f();
  } catch (const automation::AutomationError& e) {
    return e.reason();
  }
  return "";
}

inline std::string Joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

}  // namespace engine::pivot_testing

#endif  // TESTS_SUPPORT_PIVOT_TESTING_H_
