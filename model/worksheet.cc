/*
 * Stores a worksheet's cells column by column in few bytes each. A column keeps its kinds as runs
 * of equal rows, with payloads only for rows that are not empty, until the runs become too many or
 * a cell inside one changes kind; then ToPerRow gives every row a kind and a payload. Payloads
 * share one byte width, and a number too wide for it may go to wide_numbers_, with a marker in its
 * place. Worksheet grows the columns and the last row, and Column fits its storage to the values.
 * CellStyles keeps styles apart in a similar way.
 */
#include "model/worksheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Runs give way to one value a row once there are more than kMinRuns of them and they
// average fewer than kRowsPerRun rows.
constexpr size_t kMinRuns = 64;
constexpr size_t kRowsPerRun = 32;
// A column in runs reserves room for its payloads once it has this many rows to tell
// how many of the rows reserved will hold one.
constexpr size_t kReserveAfterRows = 1024;
// Numbers too wide for a column's payloads are held beside it, up to kMostBeside and one
// for every kPayloadsPerBeside payloads: a column of small sums keeps 2 bytes a cell for
// its few large totals.
constexpr size_t kMostBeside = 16;
constexpr size_t kPayloadsPerBeside = 1024;

bool TooManyRuns(const RowRuns& runs) {
  return runs.runs() > kMinRuns && runs.runs() * kRowsPerRun > runs.size();
}

double NumberOf(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The bytes a number needs: an integer of up to 32 bits (not -0) is held as itself, in
// a width whose smallest value it is above (that value marks a number held beside the
// column), any other number in its 8 bytes.
int NumberWidth(uint64_t bits) {
  // 127 and -127 take 1 byte, -128 and 300 take 2, and 2.5 takes 8.
  const double v = NumberOf(bits);
  if (!(v > -2147483648.0 && v <= 2147483647.0)) return 8;  // NaN too
  const int64_t i = static_cast<int64_t>(v);
  if (static_cast<double>(i) != v || (i == 0 && bits != 0)) return 8;  // -0 too
  const int64_t m = i < 0 ? -i : i;
  return m < 0x80 ? 1 : m < 0x8000 ? 2 : m < 0x800000 ? 3 : 4;
}

// What the payloads of n cells need: the bytes of their pool ids, truth values and error
// codes, and of their numbers.
struct Needed {
  int ids = 1, numbers = 1;
};
Needed WidthsOf(size_t n, const CellKind* kinds, const uint64_t* bits) {
  uint64_t ids = 0;
  Needed needed;
  for (size_t k = 0; k < n; ++k) {
    if (kinds[k] == CellKind::kNumber) {
      needed.numbers = std::max(needed.numbers, NumberWidth(bits[k]));
    } else if (kinds[k] != CellKind::kEmpty) {
      ids |= bits[k];
    }
  }
  needed.ids = PackedInts::WidthOf(ids);
  return needed;
}

// The payload of a number held beside a column of `width` bytes.
uint64_t Beside(int width) { return uint64_t{1} << (8 * width - 1); }

// A payload as a column of `width` bytes holds it, and back.
uint64_t Encode(CellKind kind, uint64_t bits, int width) {
  if (kind != CellKind::kNumber || width == 8) return bits;
  // Keeps the low bytes of the two's complement: -5 in 2 bytes is 0xFFFB.
  const int64_t n = static_cast<int64_t>(NumberOf(bits));
  return static_cast<uint64_t>(n) & PackedInts::MaskOf(width);
}

uint64_t Decode(CellKind kind, uint64_t held, int width) {
  if (kind != CellKind::kNumber || width == 8) return held;
  // Shifting up and back extends the sign: 0xFFFB goes up 48 bits and comes down as -5.
  const int shift = 64 - 8 * width;
  const double v = static_cast<double>(static_cast<int64_t>(held << shift) >> shift);
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return bits;
}

}  // namespace

// The run form skips style 0, and neither form touches rows past size(), so the cells in `out`
// must come in with style 0.
void CellStyles::CopyTo(size_t first, size_t last, Cell* out) const {
  last = std::min(last, size());
  if (first >= last) return;
  if (per_row_) {
    for (size_t i = first; i < last; ++i) out[i - first].style = static_cast<uint16_t>(rows_[i]);
    return;
  }
  for (size_t r = runs_.Find(first); r < runs_.runs() && runs_.start(r) < last; ++r) {
    const uint16_t style = runs_.value(r);
    if (style == 0) continue;
    const size_t to = std::min(last, runs_.end(r));
    for (size_t i = std::max(first, runs_.start(r)); i < to; ++i) out[i - first].style = style;
  }
}

void CellStyles::Set(size_t i, uint16_t style) {
  // Rows past the end count as style 0, so a 0 there is not stored, and any other style first has
  // the gap before it filled.
  if (i >= size()) {
    if (style == 0) return;
    AppendNone(i - size());
    Append(&style, 1);
    return;
  }
  if (per_row_) {
    if (style > 0xFF && rows_.width() < 2) Widen();
    rows_.Set(i, style);
    return;
  }
  runs_.Set(i, style);
  Check();
}

void CellStyles::Append(const uint16_t* styles, size_t n) {
  if (per_row_) {
    if (rows_.width() < 2 && std::any_of(styles, styles + n, [](uint16_t s) { return s > 0xFF; })) {
      Widen();
    }
    const size_t first = rows_.Grow(n);
    for (size_t k = 0; k < n; ++k) rows_.Set(first + k, styles[k]);
    return;
  }
  for (size_t k = 0; k < n;) {
    size_t e = k + 1;
    while (e < n && styles[e] == styles[k]) ++e;
    runs_.Append(styles[k], e - k);
    k = e;
  }
  Check();
}

void CellStyles::AppendNone(size_t n) {
  if (per_row_) {
    rows_.Grow(n);
  } else {
    runs_.Append(0, n);
  }
}

void CellStyles::Check() {
  if (!TooManyRuns(runs_)) return;
  int width = 1;
  for (size_t r = 0; r < runs_.runs(); ++r) width = std::max(width, runs_.value(r) > 0xFF ? 2 : 1);
  PackedInts rows(width);
  rows.Grow(runs_.size());
  for (size_t r = 0; r < runs_.runs(); ++r) {
    for (size_t i = runs_.start(r); i < runs_.end(r); ++i) rows.Set(i, runs_.value(r));
  }
  rows_ = std::move(rows);
  runs_ = RowRuns();
  per_row_ = true;
}

void CellStyles::Widen() {
  rows_.Widen(2, rows_.size(), [](size_t, uint64_t v) { return v; });
}

Cell Column::Get(int row) const {
  Cell c;
  if (row < 1 || static_cast<size_t>(row) > rows_) return c;
  const size_t i = static_cast<size_t>(row - 1);
  size_t at = i;
  if (per_row_) {
    c.kind = kinds_[i];
  } else {
    const size_t r = kind_runs_.Find(i);
    c.kind = static_cast<CellKind>(kind_runs_.value(r));
    // The payloads before the run plus the row's place in it. With runs of 3 numbers, 2 empty rows
    // and 4 texts, held_before_ is 0, 3, 3; row 7 (i = 6) is second in the third run, so its
    // payload is 3 + 1 = 4.
    at = held_before_[r] + (i - kind_runs_.start(r));
  }
  if (c.kind != CellKind::kEmpty) {
    const uint64_t bits = Payload(c.kind, payload_[at], at);
    std::memcpy(&c.number, &bits, sizeof(uint64_t));
  }
  c.style = styles_[i];
  return c;
}

// Only a number can carry the marker: a pool id of 0x80 in a 1-byte column is an ordinary id and
// must not be looked up beside it.
uint64_t Column::Payload(CellKind kind, uint64_t held, size_t at) const {
  const int width = payload_.width();
  if (kind == CellKind::kNumber && width < 8 && held == Beside(width)) return WideNumber(at);
  return Decode(kind, held, width);
}

// A binary search, so wide_numbers_ has to stay sorted by payload index. WideNumber uses the
// result untested, so each marker in the column must have its entry.
std::vector<std::pair<uint32_t, uint64_t>>::const_iterator Column::BesideFrom(size_t at) const {
  return std::lower_bound(wide_numbers_.begin(), wide_numbers_.end(), at,
                          [](const auto& w, size_t p) { return w.first < p; });
}

uint64_t Column::WideNumber(size_t at) const { return BesideFrom(at)->second; }

// 100,000 payloads allow 16 + 97 = 113 numbers beside them.
bool Column::RoomBeside(size_t more, size_t payloads) const {
  return wide_numbers_.size() + more <= kMostBeside + payloads / kPayloadsPerBeside;
}

void Column::EraseBeside(size_t at) {
  auto it = BesideFrom(at);
  if (it != wide_numbers_.end() && it->first == at) wide_numbers_.erase(it);
}

void Column::GetRange(int first_row, size_t n, Cell* out) const {
  const size_t first = static_cast<size_t>(first_row - 1), last = std::min(first + n, rows_);
  if (first >= last) {
    std::fill(out, out + n, Cell{});
    return;
  }
  std::fill(out + (last - first), out + n, Cell{});  // past the end
  const PackedInts::View payload = payload_.view();
  auto put = [&](size_t i, CellKind kind, size_t at) {
    Cell c;
    c.kind = kind;
    const uint64_t bits = kind == CellKind::kEmpty ? 0 : Payload(kind, payload[at], at);
    std::memcpy(&c.number, &bits, sizeof(uint64_t));
    out[i - first] = c;
  };
  if (per_row_) {
    for (size_t i = first; i < last; ++i) put(i, kinds_[i], i);
  } else {
    for (size_t r = kind_runs_.Find(first); r < kind_runs_.runs() && kind_runs_.start(r) < last;
         ++r) {
      const CellKind kind = static_cast<CellKind>(kind_runs_.value(r));
      const size_t s = kind_runs_.start(r), from = std::max(first, s);
      const size_t to = std::min(last, kind_runs_.end(r));
      if (kind == CellKind::kEmpty) {
        std::fill(out + (from - first), out + (to - first), Cell{});
        continue;
      }
      size_t p = held_before_[r] + (from - s);
      for (size_t i = from; i < to; ++i) put(i, kind, p++);
    }
  }
  // Styles come last because the steps above write whole cells and would wipe them.
  styles_.CopyTo(first, last, out);
}

void Column::Set(int row, const Cell& cell) {
  const size_t i = static_cast<size_t>(row - 1);
  const uint64_t bits = PayloadBits(cell);
  if (i >= rows_) {
    AppendKind(CellKind::kEmpty, i - rows_);
    AppendCells(1, &cell.kind, &bits);
  } else {
    // A run holds one kind, so a change of kind converts the whole column; a new value of the same
    // kind is stored in place.
    if (!per_row_ && KindAt(i) != cell.kind) ToPerRow();
    size_t at = i;
    if (!per_row_) {
      const size_t r = kind_runs_.Find(i);
      at = held_before_[r] + (i - kind_runs_.start(r));
    }
    if (!per_row_ && cell.kind == CellKind::kEmpty) {  // was empty: holds no payload
      styles_.Set(i, cell.style);
      return;
    }
    // An entry left behind would be written over the new payload by FoldBeside at a later Widen.
    // Erasing it first also frees its place before RoomBeside counts.
    EraseBeside(at);
    bool beside = false;
    if (payload_.width() < 8) {
      const Needed needed = WidthsOf(1, &cell.kind, &bits);
      // 300 needs 2 bytes: in a 1-byte column with room it goes beside and the payload is 0x80;
      // without room the column widens to 2 and holds 0x012C.
      beside = needed.numbers > payload_.width() && RoomBeside(1, payload_.size());
      const int width = std::max(needed.ids, beside ? 1 : needed.numbers);
      if (width > payload_.width()) Widen(width);
      beside &= needed.numbers > payload_.width();
    }
    uint64_t held = cell.kind == CellKind::kEmpty ? 0 : Encode(cell.kind, bits, payload_.width());
    if (beside) {
      wide_numbers_.insert(BesideFrom(at), {static_cast<uint32_t>(at), bits});
      held = Beside(payload_.width());
    }
    if (per_row_) kinds_[i] = cell.kind;
    payload_.Set(at, held);
  }
  styles_.Set(i, cell.style);
}

void Column::SetStyle(int row, uint16_t style) {
  const size_t i = static_cast<size_t>(row - 1);
  if (i >= rows_) AppendKind(CellKind::kEmpty, i + 1 - rows_);
  styles_.Set(i, style);
}

// Over rows that exist, an empty cell of the run is skipped and leaves the old cell and style
// alone; past the end it is appended as a row. Null `styles` means style 0 throughout.
void Column::SetRun(int first_row, size_t n, const CellKind* kinds, const uint64_t* bits,
                    const uint16_t* styles) {
  const size_t at = static_cast<size_t>(first_row - 1);
  if (at < rows_) {  // over cells set before: one by one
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
  AppendKind(CellKind::kEmpty, at - rows_);  // the rows in between stay empty
  AppendCells(n, kinds, bits);
  if (styles && std::any_of(styles, styles + n, [](uint16_t s) { return s != 0; })) {
    // Runs without styles are not recorded in styles_, so it can lag behind the rows and needs the
    // gap filled.
    styles_.AppendNone(at - styles_.size());
    styles_.Append(styles, n);
  }
}

void Column::Reserve(int rows) {
  reserved_ = static_cast<size_t>(rows);
  if (per_row_) {
    kinds_.reserve(reserved_);
    payload_.Reserve(reserved_);
  } else if (rows_ >= kReserveAfterRows) {
    payload_.Reserve(PayloadRoom());
  }
}

size_t Column::PayloadRoom() const {
  if (per_row_) return std::max(rows_, reserved_);
  // As many more as the rows so far hold, for the rows reserved; a column of a few
  // rows says nothing yet.
  if (rows_ < kReserveAfterRows || reserved_ <= rows_) return held_;
  // 2000 rows with 500 payloads and 10,000 rows reserved give 500 + 8000 * 500 / 2000 = 2500.
  return held_ + (reserved_ - rows_) * held_ / rows_;
}

// In run form this adds no payloads: the caller appends those of a kind that is not empty, so that
// held_ stays equal to payload_.size().
void Column::AppendKind(CellKind kind, size_t n) {
  if (n == 0) return;
  rows_ += n;
  if (per_row_) {
    kinds_.insert(kinds_.end(), n, kind);
    if (kind == CellKind::kEmpty) payload_.Grow(n);
    return;
  }
  const size_t runs = kind_runs_.runs();
  kind_runs_.Append(static_cast<uint16_t>(kind), n);
  // Only a newly begun run gets a note, taken before held_ counts the run's own payloads.
  if (kind_runs_.runs() > runs) held_before_.push_back(static_cast<uint32_t>(held_));
  if (kind != CellKind::kEmpty) held_ += n;
}

void Column::AppendCells(size_t n, const CellKind* kinds, const uint64_t* bits) {
  // Numbers too wide for the column go beside it while they are few; else it widens.
  bool beside = false;
  if (payload_.width() < 8) {
    const Needed needed = WidthsOf(n, kinds, bits);
    int width = std::max(payload_.width(), needed.ids);
    if (needed.numbers > width) {
      size_t wide = 0;
      for (size_t k = 0; k < n; ++k) {
        wide += kinds[k] == CellKind::kNumber && NumberWidth(bits[k]) > width;
      }
      // When 3000 numbers fill an empty 1-byte column, up to 18 totals of 100,000 stay beside it;
      // with 19 it widens to 3 bytes.
      beside = RoomBeside(wide, payload_.size() + n);
      if (!beside) width = needed.numbers;
    }
    if (width > payload_.width()) Widen(width);
  }
  const int width = payload_.width();
  // The payload of cell k, held at `at`.
  auto hold = [&](size_t k, size_t at) -> uint64_t {
    if (kinds[k] == CellKind::kEmpty) return 0;
    if (beside && kinds[k] == CellKind::kNumber && NumberWidth(bits[k]) > width) {
      wide_numbers_.emplace_back(static_cast<uint32_t>(at), bits[k]);
      return Beside(width);
    }
    return Encode(kinds[k], bits[k], width);
  };
  if (per_row_) {
    const size_t first = payload_.size();
    payload_.AppendEach(n, [&](size_t k) { return hold(k, first + k); });
    kinds_.insert(kinds_.end(), kinds, kinds + n);
    rows_ += n;
    return;
  }
  for (size_t k = 0; k < n;) {
    size_t e = k + 1;
    while (e < n && kinds[e] == kinds[k]) ++e;
    if (kinds[k] != CellKind::kEmpty) {  // an empty run holds no payloads
      const size_t first = payload_.size();
      if (beside) {
        payload_.AppendEach(e - k, [&](size_t j) { return hold(k + j, first + j); });
      } else {
        payload_.AppendEach(e - k, [&](size_t j) { return Encode(kinds[k], bits[k + j], width); });
      }
    }
    AppendKind(kinds[k], e - k);
    k = e;
  }
  // Checked only after the loop, which writes payloads in run form throughout.
  if (TooManyRuns(kind_runs_)) ToPerRow();
}

// Each payload is recoded by its kind, so kinds and payloads must agree on entry: this runs before
// new cells are added. A marker is decoded like a number, 0x80 as -128, and is wrong until
// FoldBeside rewrites it.
void Column::Widen(int width) {
  const int from = payload_.width();
  auto recode = [&](CellKind kind, uint64_t v) {
    return kind == CellKind::kEmpty ? 0 : Encode(kind, Decode(kind, v, from), width);
  };
  if (per_row_) {
    payload_.Widen(width, PayloadRoom(),
                   [&](size_t i, uint64_t v) { return recode(kinds_[i], v); });
    FoldBeside();
    return;
  }
  // The payloads are those of the runs not empty, in order.
  size_t r = 0;
  payload_.Widen(width, PayloadRoom(), [&](size_t p, uint64_t v) {
    // p only rises, so r never goes back. With 3 numbers, 2 empty rows and 4 texts, payload 3 is
    // past the first run, skips the empty one and stops at the texts.
    while (kind_runs_.value(r) == static_cast<uint16_t>(CellKind::kEmpty) ||
           p >= held_before_[r] + (kind_runs_.end(r) - kind_runs_.start(r))) {
      ++r;
    }
    return recode(static_cast<CellKind>(kind_runs_.value(r)), v);
  });
  FoldBeside();
}

// With 300 and 70,000 beside a column widened from 1 byte to 2, 300 now fits and moves in, while
// 70,000 stays and gets the new marker 0x8000. Kept entries close up in order.
void Column::FoldBeside() {
  const int width = payload_.width();
  size_t kept = 0;
  for (const auto& [at, bits] : wide_numbers_) {
    if (NumberWidth(bits) <= width) {
      payload_.Set(at, Encode(CellKind::kNumber, bits, width));
    } else {
      payload_.Set(at, Beside(width));
      wide_numbers_[kept++] = {at, bits};
    }
  }
  wide_numbers_.resize(kept);
}

// Empty rows get a payload slot too, so payload index and row index become one. The width stays,
// so markers are copied unchanged.
void Column::ToPerRow() {
  std::vector<CellKind> kinds;
  kinds.reserve(std::max(rows_, reserved_));
  PackedInts payload(payload_.width());
  payload.Reserve(std::max(rows_, reserved_));
  payload.Grow(rows_);
  size_t w = 0;  // the numbers beside, now by row
  for (size_t r = 0; r < kind_runs_.runs(); ++r) {
    const CellKind kind = static_cast<CellKind>(kind_runs_.value(r));
    const size_t s = kind_runs_.start(r), e = kind_runs_.end(r);
    kinds.insert(kinds.end(), e - s, kind);
    if (kind == CellKind::kEmpty) continue;
    for (size_t i = s; i < e; ++i) payload.Set(i, payload_[held_before_[r] + (i - s)]);
    // Turns payload indexes into row indexes: in a run that starts at 5 with 3 payloads before it,
    // entry 4 becomes 5 + (4 - 3) = 6. The order does not change.
    for (; w < wide_numbers_.size() && wide_numbers_[w].first < held_before_[r] + (e - s); ++w) {
      wide_numbers_[w].first =
          static_cast<uint32_t>(s + (wide_numbers_[w].first - held_before_[r]));
    }
  }
  kinds_ = std::move(kinds);
  payload_ = std::move(payload);
  kind_runs_ = RowRuns();
  std::vector<uint32_t>().swap(held_before_);
  held_ = 0;
  per_row_ = true;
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

// Row and column count from 1. max_row_ only rises here, and an empty cell raises it too.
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
  // Reaches only the columns that exist by now; one added later needs another call.
  for (auto& c : columns_) c.Reserve(rows);
}

}  // namespace engine
