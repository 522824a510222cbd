/*
 * Keeps a sheet as columns of parallel arrays: kinds, payloads and, once a format is needed,
 * styles. Payloads take 32 bits per row until a number arrives, then the column switches to 64 for
 * good. The sheet's writers announce the change first, then add missing columns, pass the cell to
 * its column and raise the highest row. Rows and columns count from 1.
 */
#include "engine/model/worksheet.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Only the member in use is copied, so the payload of every kind is deterministic.
uint64_t PayloadBits(const Cell& cell) {
  uint64_t bits = 0;
  switch (cell.kind) {
    case CellKind::kNumber:
      // Copying the bits keeps the double exact; the other kinds fit in 32 bits, which the narrow
      // array depends on.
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
  uint64_t bits = Payload(i);
  // The payload goes back through the number member whatever the kind, as the counterpart of
  // PayloadBits.
  std::memcpy(&c.number, &bits, sizeof(uint64_t));
  if (!styles_.empty()) c.style = styles_[i];
  return c;
}

void Column::Set(int row, const Cell& cell) {
  // Widening must come before the write, since a double would lose its upper half in the narrow
  // array. The row must be at least 1; unlike Get, nothing here checks it.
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
    // Get indexes the styles by row whenever there are any, so they must grow with the kinds.
    if (!styles_.empty()) styles_.resize(i + 1, 0);
  }
  kinds_[i] = cell.kind;
  if (wide_) {
    payload_[i] = bits;
  } else {
    narrow_[i] = static_cast<uint32_t>(bits);
  }
  // Once styles exist, style 0 is written too, so that a new cell clears the old format.
  if (cell.style != 0 || !styles_.empty()) SetStyle(row, cell.style);
}

void Column::SetStyle(int row, uint16_t style) {
  size_t i = static_cast<size_t>(row - 1);
  if (i >= kinds_.size()) Resize(i + 1);
  if (styles_.empty()) {
    // Style 0 is the default, so no array is made for it, though the rows added above remain.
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
  // Swapping with a temporary releases the memory, which clear() would keep.
  std::vector<uint32_t>().swap(narrow_);
  wide_ = true;
}

Cell Worksheet::Get(int row, int col) const {
  const Column* c = column(col);
  // A missing column reads as an empty cell, as does a row outside the column.
  return c ? c->Get(row) : Cell{};
}

void Worksheet::Set(int row, int col, const Cell& cell) {
  // This comes before any write, so the before-change hook still sees the old cells.
  NoteChange();
  if (col > max_col()) columns_.resize(col);
  columns_[col - 1].Set(row, cell);
  if (row > max_row_) max_row_ = row;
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
  // Only columns that exist now get the reservation; ones added later start without it.
  for (auto& c : columns_) c.Reserve(rows);
}

}  // namespace engine
