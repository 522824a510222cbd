#include "model/worksheet.h"

#include <algorithm>
#include <cstring>

namespace engine {

void CellStyles::Append(const uint16_t* styles, size_t n) {
  if (!wide_ && std::any_of(styles, styles + n, [](uint16_t s) { return s > 0xFF; })) Widen();
  if (wide_) {
    wide_styles_.insert(wide_styles_.end(), styles, styles + n);
  } else {
    narrow_.insert(narrow_.end(), styles, styles + n);
  }
}

void CellStyles::Widen() {
  wide_styles_.reserve(std::max(narrow_.capacity(), narrow_.size() + 1));
  wide_styles_.assign(narrow_.begin(), narrow_.end());
  std::vector<uint8_t>().swap(narrow_);
  wide_ = true;
}

Cell Column::Get(int row) const {
  Cell c;
  if (row < 1 || row > size()) return c;
  size_t i = static_cast<size_t>(row - 1);
  c.kind = kinds_[i];
  uint64_t bits = Payload(i);
  std::memcpy(&c.number, &bits, sizeof(uint64_t));
  if (!styles_.empty()) c.style = styles_[i];
  return c;
}

void Column::Set(int row, const Cell& cell) {
  if (cell.kind == CellKind::kNumber && !wide_) Widen();
  size_t i = static_cast<size_t>(row - 1);
  const uint64_t bits = PayloadBits(cell);
  if (i == kinds_.size() && styles_.empty() && cell.style == 0) {
    // Appending the next row, as the import does: no fill, no format array.
    kinds_.push_back(cell.kind);
    if (wide_) {
      payload_.push_back(bits);
    } else {
      narrow_.push_back(static_cast<uint32_t>(bits));
    }
    return;
  }
  if (i >= kinds_.size()) {
    Resize(i + 1);
    if (!styles_.empty()) styles_.resize(i + 1);
  }
  kinds_[i] = cell.kind;
  if (wide_) {
    payload_[i] = bits;
  } else {
    narrow_[i] = static_cast<uint32_t>(bits);
  }
  if (cell.style != 0 || !styles_.empty()) SetStyle(row, cell.style);
}

void Column::SetStyle(int row, uint16_t style) {
  size_t i = static_cast<size_t>(row - 1);
  if (i >= kinds_.size()) Resize(i + 1);
  if (styles_.empty()) {
    if (style == 0) return;
    styles_.reserve(kinds_.capacity());  // the rows reserved for the cells
    styles_.resize(kinds_.size());
  } else if (styles_.size() < kinds_.size()) {
    styles_.resize(kinds_.size());
  }
  styles_.Set(i, style);
}

void Column::SetRun(int first_row, size_t n, const CellKind* kinds, const uint64_t* bits,
                    const uint16_t* styles) {
  const size_t at = static_cast<size_t>(first_row - 1);
  if (at < kinds_.size()) {  // over cells set before: one by one
    for (size_t k = 0; k < n; ++k) {
      if (kinds[k] == CellKind::kEmpty) continue;
      Cell cell;
      cell.kind = kinds[k];
      std::memcpy(&cell.number, &bits[k], 8);
      cell.style = styles ? styles[k] : 0;
      Set(first_row + static_cast<int>(k), cell);
    }
    return;
  }
  if (!wide_ && std::find(kinds, kinds + n, CellKind::kNumber) != kinds + n) Widen();
  bool styled = false;
  for (size_t k = 0; styles && k < n && !styled; ++k) styled = styles[k] != 0;
  if (styled && styles_.empty()) {
    styles_.reserve(kinds_.capacity());  // the rows reserved for the cells
    styles_.resize(kinds_.size());
  }
  Resize(at);  // the rows in between stay empty
  kinds_.insert(kinds_.end(), kinds, kinds + n);
  if (wide_) {
    payload_.insert(payload_.end(), bits, bits + n);
  } else {
    narrow_.resize(at + n);
    for (size_t k = 0; k < n; ++k) narrow_[at + k] = static_cast<uint32_t>(bits[k]);
  }
  if (styled || !styles_.empty()) {
    styles_.resize(at);
    if (styled) {
      styles_.Append(styles, n);
    } else {
      styles_.resize(at + n);
    }
  }
}

void Column::Reserve(int rows) {
  kinds_.reserve(rows);
  if (wide_) {
    payload_.reserve(rows);
  } else {
    narrow_.reserve(rows);
  }
}

void Column::Resize(size_t rows) {
  kinds_.resize(rows, CellKind::kEmpty);
  if (wide_) {
    payload_.resize(rows, 0);
  } else {
    narrow_.resize(rows, 0);
  }
}

void Column::Widen() {
  payload_.reserve(std::max(kinds_.capacity(), narrow_.size()));  // the rows reserved
  payload_.assign(narrow_.begin(), narrow_.end());
  std::vector<uint32_t>().swap(narrow_);
  wide_ = true;
}

int Worksheet::LineOfRow(int row) const {
  // The last note at or above `row`, and the rows below it one line each.
  auto after =
      std::upper_bound(record_lines_.begin(), record_lines_.end(), row,
                       [](int r, const std::pair<int, int>& note) { return r < note.first; });
  if (after == record_lines_.begin()) return row;
  const auto& [noted_row, line] = *(after - 1);
  return line + (row - noted_row);
}

Cell Worksheet::Get(int row, int col) const {
  const Column* c = column(col);
  return c ? c->Get(row) : Cell{};
}

void Worksheet::Set(int row, int col, const Cell& cell) {
  NoteChange();
  if (col > max_col()) columns_.resize(col);
  columns_[col - 1].Set(row, cell);
  if (row > max_row_) max_row_ = row;
}

void Worksheet::SetRun(int col, int first_row, size_t n, const CellKind* kinds,
                       const uint64_t* bits, const uint16_t* styles) {
  NoteChange();
  if (col > max_col()) columns_.resize(col);
  columns_[col - 1].SetRun(first_row, n, kinds, bits, styles);
  max_row_ = std::max(max_row_, first_row + static_cast<int>(n) - 1);
}

void Worksheet::SetText(int row, int col, std::string_view text, uint16_t style) {
  Set(row, col, Cell::Text(strings_->Intern(text), style));
}

void Worksheet::SetStyle(int row, int col, uint16_t style) {
  NoteChange();
  if (col > max_col()) columns_.resize(col);
  columns_[col - 1].SetStyle(row, style);
  if (row > max_row_) max_row_ = row;
}

void Worksheet::ReserveRows(int rows) {
  NoteChange();
  for (auto& c : columns_) c.Reserve(rows);
}

}  // namespace engine
