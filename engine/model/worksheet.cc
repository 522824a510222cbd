#include "engine/model/worksheet.h"

#include <cstring>

namespace engine {

namespace {

// Only the member in use is copied, so the payload of every kind is deterministic.
uint64_t PayloadBits(const Cell& cell) {
  uint64_t bits = 0;
  switch (cell.kind) {
    case CellKind::kNumber:
      std::memcpy(&bits, &cell.number, 8);
      break;
    case CellKind::kText:
      bits = cell.text;
      break;
    case CellKind::kBool:
      bits = cell.boolean ? 1 : 0;
      break;
    case CellKind::kError:
      bits = static_cast<uint32_t>(cell.error);
      break;
    case CellKind::kEmpty:
      break;
  }
  return bits;
}

}  // namespace

Cell Column::Get(int row) const {
  Cell c;
  if (row < 1 || row > size()) return c;
  size_t i = static_cast<size_t>(row - 1);
  c.kind = kinds_[i];
  std::memcpy(&c.number, &payload_[i], sizeof(uint64_t));
  if (!styles_.empty()) c.style = styles_[i];
  return c;
}

void Column::Set(int row, const Cell& cell) {
  size_t i = static_cast<size_t>(row - 1);
  if (i == kinds_.size() && styles_.empty() && cell.style == 0) {
    // Appending the next row, as the import does: no fill, no format array.
    kinds_.push_back(cell.kind);
    payload_.push_back(PayloadBits(cell));
    return;
  }
  if (i >= kinds_.size()) {
    kinds_.resize(i + 1, CellKind::kEmpty);
    payload_.resize(i + 1, 0);
    if (!styles_.empty()) styles_.resize(i + 1, 0);
  }
  kinds_[i] = cell.kind;
  payload_[i] = PayloadBits(cell);
  if (cell.style != 0 || !styles_.empty()) SetStyle(row, cell.style);
}

void Column::SetStyle(int row, uint16_t style) {
  size_t i = static_cast<size_t>(row - 1);
  if (i >= kinds_.size()) {
    kinds_.resize(i + 1, CellKind::kEmpty);
    payload_.resize(i + 1, 0);
  }
  if (styles_.empty()) {
    if (style == 0) return;
    styles_.reserve(kinds_.capacity());  // the rows reserved for the cells
    styles_.assign(kinds_.size(), 0);
  } else if (styles_.size() < kinds_.size()) {
    styles_.resize(kinds_.size(), 0);
  }
  styles_[i] = style;
}

void Column::Reserve(int rows) {
  kinds_.reserve(rows);
  payload_.reserve(rows);
}

Cell Worksheet::Get(int row, int col) const {
  const Column* c = column(col);
  return c ? c->Get(row) : Cell{};
}

void Worksheet::Set(int row, int col, const Cell& cell) {
  if (col > max_col()) columns_.resize(col);
  columns_[col - 1].Set(row, cell);
  if (row > max_row_) max_row_ = row;
}

void Worksheet::SetText(int row, int col, std::string_view text, uint16_t style) {
  Set(row, col, Cell::Text(strings_->Intern(text), style));
}

void Worksheet::SetStyle(int row, int col, uint16_t style) {
  if (col > max_col()) columns_.resize(col);
  columns_[col - 1].SetStyle(row, style);
  if (row > max_row_) max_row_ = row;
}

void Worksheet::ReserveRows(int rows) {
  for (auto& c : columns_) c.Reserve(rows);
}

}  // namespace engine
