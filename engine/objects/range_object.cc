/*
 * Carries out the members of a range: reading and filling cells, selecting, narrowing to rows,
 * columns or single cells, and handing out font and interior objects. A range is a sheet, a list
 * of areas and a view that decides what Count counts; members that narrow it return a new range
 * and leave the old one alone. Many members look at the first area alone, so the list must not be
 * empty. Calls arrive through Invoke, which settles the pivot tables before it dispatches. The
 * functions at the end make ranges and turn arguments into areas.
 */
#include "engine/objects/range_object.h"

#include <cmath>

#include "engine/objects/formatting.h"
#include "engine/objects/pivot_api.h"
#include "model/reference.h"

namespace engine {

RangeObject::RangeObject(std::shared_ptr<Document> doc, Worksheet* sheet, std::vector<Area> areas,
                         View view)
    : doc_(std::move(doc)), sheet_(sheet), areas_(std::move(areas)), view_(view) {}

Value RangeObject::Invoke(const Invocation& call) {
  // Item and Cells share a handler, so both accept one running index or a row and a column.
  static const Member<RangeObject> kMembers[] = {
      {"Value", &RangeObject::GetValue, &RangeObject::SetValue},
      {"Select", &RangeObject::Select, nullptr},
      {"Rows", &RangeObject::Rows, nullptr},
      {"Columns", &RangeObject::Columns, nullptr},
      {"Count", &RangeObject::Count, nullptr},
      {"Cells", &RangeObject::Cells, nullptr},
      {"Item", &RangeObject::Cells, nullptr},
      {"Font", &RangeObject::Font, nullptr},
      {"Interior", &RangeObject::Interior, nullptr},
      {"ColumnWidth", &RangeObject::GetColumnWidth, &RangeObject::SetColumnWidth},
      {"Address", &RangeObject::Address, nullptr},
      {"Row", &RangeObject::Row, nullptr},
      {"Column", &RangeObject::Column, nullptr},
      {"PivotCell", &RangeObject::PivotCell, nullptr},
  };
  // Has to come before the dispatch: a range may lie over a pivot table whose changes are still
  // pending, and the member would then read outdated cells or widths.
  SettlePivots(*doc_);
  return DispatchMember<RangeObject>(*this, kMembers, call);
}

Value CellValue(const Worksheet& sheet, const StyleTable& styles, int row, int col) {
  Cell c = sheet.Get(row, col);
  switch (c.kind) {
    case CellKind::kEmpty:
      return Value();
    case CellKind::kNumber:
      // Dates are stored as numbers, and the cell's number format alone tells them apart. The same
      // number is returned as a date or a double depending on its style.
      if (styles.IsDateFormat(styles.format(c.style).num_fmt)) return Value::Date(c.number);
      return Value::Double(c.number);
    case CellKind::kText:
      return Value::String(std::string(sheet.Text(c)));
    case CellKind::kBool:
      return Value::Bool(c.boolean);
    case CellKind::kError:
      return Value::Error(c.error);
  }
  return Value();
}

Value RangeObject::GetValue(const Invocation&) {
  const Area& a = areas_.front();
  // A single cell gives a plain value, not a block of one. A1:C2 gives an array of two rows with
  // three values each.
  if (areas_.size() == 1 && a.rows() == 1 && a.cols() == 1) {
    return CellValue(*sheet_, doc_->book->styles(), a.first_row, a.first_col);
  }
  // Several cells: a two-dimensional block, flattened row by row as an array of rows.
  if (static_cast<long>(a.rows()) * a.cols() > 1000000) {
    throw CallRefused("the range " + AreaName(a) + " is too large to read as one value");
  }
  std::vector<Value> rows;
  for (int r = a.first_row; r <= a.last_row; ++r) {
    std::vector<Value> cells;
    for (int c = a.first_col; c <= a.last_col; ++c) {
      cells.push_back(CellValue(*sheet_, doc_->book->styles(), r, c));
    }
    rows.push_back(Value::Array(std::move(cells)));
  }
  return Value::Array(std::move(rows));
}

// Writes one value into all cells of all areas.
void RangeObject::SetValue(const Invocation& call) {
  Value v = call.Assigned().Deref();
  for (const Area& a : areas_) {
    if (static_cast<long>(a.rows()) * a.cols() > 1000000) {
      throw CallRefused("the range " + AreaName(a) + " is too large to fill");
    }
    for (int r = a.first_row; r <= a.last_row; ++r) {
      for (int c = a.first_col; c <= a.last_col; ++c) {
        // Writing replaces the whole cell, style included, so the present style is read first and
        // passed back in. Emptying a cell keeps its formatting for the same reason.
        uint16_t style = sheet_->Get(r, c).style;
        switch (v.kind()) {
          case automation::Kind::kEmpty: {
            Cell empty;
            empty.style = style;
            sheet_->Set(r, c, empty);
            break;
          }
          case automation::Kind::kString:
            sheet_->SetText(r, c, v.AsString(), style);
            break;
          case automation::Kind::kBool:
            sheet_->Set(r, c, Cell::Bool(v.AsBool(), style));
            break;
          case automation::Kind::kError:
            sheet_->Set(r, c, Cell::Error(v.ErrorCode(), style));
            break;
          // The remaining kinds are stored as numbers. A date therefore shows as one only where
          // the cell's style already has a date format.
          default:
            sheet_->Set(r, c, Cell::Number(v.AsDouble(), style));
        }
      }
    }
  }
}

Value RangeObject::Select(const Invocation&) {
  Workbook& book = *doc_->book;
  int index = book.IndexOf(sheet_);
  if (index != book.active_index()) {
    throw CallRefused("a range can only be selected on the active sheet");
  }
  Selection& s = sheet_->selection();
  s.areas = areas_;
  // Drops the pivot part left by an earlier PivotSelect; otherwise formatting the selection would
  // still be tied to that part of the table.
  s.pivot.reset();
  s.active_row = areas_.front().first_row;
  s.active_col = areas_.front().first_col;
  return Value::Bool(true);
}

Value RangeObject::Rows(const Invocation& call) { return Lines(call, View::kRows); }
Value RangeObject::Columns(const Invocation& call) { return Lines(call, View::kColumns); }

// Rows or Columns: the range seen line by line, or with an index its n-th line.
Value RangeObject::Lines(const Invocation& call, View view) {
  std::vector<Area> areas = areas_;
  // An index counts from 1 within the first area, and the result is that one line. For B3:D10,
  // Rows(2) sets both rows to 3 + 2 - 1 = 4 and gives B4:D4. Without an index all areas are kept
  // and just the view changes.
  if (const Value* index = call.Positional(0)) {
    bool rows = view == View::kRows;
    int n = index->AsLong();
    Area a = areas_.front();
    if (n < 1 || n > (rows ? a.rows() : a.cols())) {
      throw CallRefused(std::string(rows ? "row " : "column ") + std::to_string(n) +
                        " lies outside the range");
    }
    if (rows) {
      a.first_row = a.last_row = a.first_row + n - 1;
    } else {
      a.first_col = a.last_col = a.first_col + n - 1;
    }
    areas = {a};
  }
  return Value::Object(std::make_shared<RangeObject>(doc_, sheet_, std::move(areas), view));
}

// For A1:B3 this gives 3 in the rows view, 2 in the columns view and 6 otherwise. The cells are
// summed as a double, so that the total can exceed the 32-bit limit and be caught.
Value RangeObject::Count(const Invocation&) {
  // As the application counts: the first area's rows or columns, or all cells.
  const Area& a = areas_.front();
  if (view_ == View::kRows) return Value::Long(a.rows());
  if (view_ == View::kColumns) return Value::Long(a.cols());
  double cells = 0;
  for (const Area& x : areas_) cells += static_cast<double>(x.rows()) * x.cols();
  if (cells > 2147483647.0)
    throw CallRefused("overflow: the range holds more cells than a long can count");
  return Value::Long(static_cast<int32_t>(cells));
}

Value RangeObject::Cells(const Invocation& call) {
  const Value& row_arg = RequiredParam(call, 0, "RowIndex");
  const Area& a = areas_.front();
  int row = row_arg.AsLong();
  int col = 1;
  if (const Value* col_arg = call.Param(1, "ColumnIndex")) {
    col = col_arg->AsLong();
  } else {
    // One index counts cells row by row through the area.
    int width = a.cols();
    // The column must be computed first, as the next line overwrites `row`. In an area three
    // columns wide, index 5 gives column 4 % 3 + 1 = 2 and row 4 / 3 + 1 = 2.
    col = (row - 1) % width + 1;
    row = (row - 1) / width + 1;
  }
  // The indexes are relative to the area but may lead beyond it: Cells(5, 1) of B2:C3 is B6. The
  // limits are those of the sheet.
  int r = a.first_row + row - 1, c = a.first_col + col - 1;
  if (row < 1 || col < 1 || r > kMaxRows || c > kMaxColumns) {
    throw CallRefused("the cell (" + std::to_string(row) + ", " + std::to_string(col) +
                      ") lies outside the sheet");
  }
  return Value::Object(MakeRange(doc_, sheet_, {Area{r, c, r, c}}));
}

// `pivot_` is set on ranges made by MakeSelectionRange, so that a font or interior object knows
// when it formats a part of a pivot table.
Value RangeObject::Font(const Invocation&) {
  return Value::Object(MakeFont(doc_, sheet_, areas_, pivot_));
}

Value RangeObject::Interior(const Invocation&) {
  return Value::Object(MakeInterior(doc_, sheet_, areas_, pivot_));
}

Value RangeObject::GetColumnWidth(const Invocation&) {
  auto it = sheet_->column_widths().find(areas_.front().first_col);
  // Columns without an entry of their own have the default width of 8.43 characters. Only the
  // first column is looked up.
  return Value::Double(it == sheet_->column_widths().end() ? 8.43 : it->second);
}

void RangeObject::SetColumnWidth(const Invocation& call) {
  double width = call.Assigned().AsDouble();
  // Written as a negated range check so that NaN, which fails every comparison, is refused too.
  if (!(width >= 0 && width <= 255)) {
    throw CallRefused("a column width must lie between 0 and 255 characters");
  }
  for (const Area& a : areas_) {
    for (int c = a.first_col; c <= a.last_col; ++c) sheet_->column_widths()[c] = width;
  }
}

Value RangeObject::Address(const Invocation&) {
  std::string out;
  for (const Area& a : areas_) {
    if (!out.empty()) out += ",";
    out += AreaName(a, true);
  }
  return Value::String(out);
}

Value RangeObject::Row(const Invocation&) { return Value::Long(areas_.front().first_row); }
Value RangeObject::Column(const Invocation&) { return Value::Long(areas_.front().first_col); }

// The top-left cell's part in its pivot table.
Value RangeObject::PivotCell(const Invocation&) {
  // The qualifier is needed: inside the class the plain name finds the member, which hides the
  // function of the namespace.
  return engine::PivotCell(doc_, *sheet_, areas_.front().first_row, areas_.front().first_col);
}

automation::ObjectPtr MakeRange(std::shared_ptr<Document> doc, Worksheet* sheet,
                                std::vector<Area> areas) {
  return std::make_shared<RangeObject>(std::move(doc), sheet, std::move(areas));
}

// Takes a copy of the sheet's current selection, so the range stays the same when something else
// is selected later.
automation::ObjectPtr MakeSelectionRange(std::shared_ptr<Document> doc, Worksheet* sheet) {
  auto range = std::make_shared<RangeObject>(std::move(doc), sheet, sheet->selection().areas);
  range->pivot_ = sheet->selection().pivot;
  return range;
}

// Gives null for an object that is not a range. The pointer is borrowed and lasts as long as the
// object passed in.
const RangeObject* AsRange(const automation::ObjectPtr& object) {
  return dynamic_cast<const RangeObject*>(object.get());
}

// Turns a range, a line number or a reference text into areas. In the rows view 3 means the whole
// of row 3, in the columns view the whole of column 3. A range's areas are returned as they are,
// whatever the view, and its sheet is not passed on.
std::vector<Area> ParseRangeArgument(const Value& arg, RangeObject::View view) {
  Value v = arg.Deref();
  if (v.kind() == automation::Kind::kObject) {
    if (const RangeObject* r = AsRange(v.AsObject())) return r->areas();
    throw CallRefused("the argument is not a range");
  }
  if (v.IsNumeric() && view != RangeObject::View::kCells) {
    int n = v.AsLong();
    if (view == RangeObject::View::kRows) {
      if (n < 1 || n > kMaxRows) throw CallRefused("there is no row " + std::to_string(n));
      return {Area{n, 1, n, kMaxColumns}};
    }
    if (n < 1 || n > kMaxColumns) throw CallRefused("there is no column " + std::to_string(n));
    return {Area{1, n, kMaxRows, n}};
  }
  std::string text = v.AsString();
  std::vector<Area> areas;
  if (!ParseA1Areas(text, &areas)) {
    throw CallRefused("\"" + text + "\" is not a valid cell reference");
  }
  return areas;
}

}  // namespace engine
