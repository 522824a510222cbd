// A pivot table's layout as a value, made in three steps that each read the one before:
// Compute groups the records and finds the lines and their sums, touching no sheet;
// WriteCells puts the labels and values into the table's sheet; Describe turns the
// lines into the definition the writer serializes.
#ifndef ENGINE_PIVOT_LAYOUT_H_
#define ENGINE_PIVOT_LAYOUT_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/area.h"
#include "model/pivot_definition.h"
#include "model/workbook.h"

namespace engine {

class PivotTableState;  // engine/pivot/pivot_table.h

namespace pivot {

// What the data field's records add up to in one cell. The counts are of a sheet's rows,
// which 32 bits hold many times over; 24 bytes, as a table of a million leaves holds a
// million of them while its cells are written.
struct Aggregate {
  double sum = 0;
  int32_t count = 0;    // non-empty values
  int32_t numbers = 0;  // numeric values
  int32_t records = 0;
  int32_t error = 0;  // the first error value met
  void Add(const Aggregate& o) {
    sum += o.sum;
    count += o.count;
    numbers += o.numbers;
    records += o.records;
    if (!error) error = o.error;
  }
};
static_assert(sizeof(Aggregate) == 24);

// One line of the row or column axis: a leaf combination, a subtotal of the field at
// level() (members = the items of the fields 0..level), or the grand total. An empty
// axis has one kTotal line (the "Total" column, or the single row of a table without row
// fields). Leaf lines [first(), last()) are those the line adds up.
// Its members (item codes, outer first) are the first size() codes of leaf leaf() in the
// axis's Leaves: the last leaf it adds up, as a leaf line or a subtotal closes its
// leaves; repeat() of them are equal to those of the line before. A table of a million
// lines holds no vector per line.
// 8 bytes, as a table of a million rows holds a million lines: the kind in 2 bits, the
// level in 14 (an axis has at most as many fields as a sheet has columns, 16,384), the
// end in 21 (an axis has at most a sheet's rows of leaves, 2^20, and one blank), and in
// 21 more a subtotal's first leaf or a leaf line's repeat. A leaf line adds up its own
// leaf alone, and a subtotal repeats the members of the line before it but its own
// level's: the leaves and subtotals it closes all name the same leaf.
class Line {
 public:
  enum Kind : uint8_t { kLeaf, kSubtotal, kGrand, kTotal };

  Line() = default;
  // Leaf `leaf`, of an axis of `level` + 1 fields; its repeat set later.
  static Line Leaf(uint32_t leaf, int level) { return Line(kLeaf, level, leaf + 1, 0); }
  // The subtotal at `level` of the leaves [first, leaf].
  static Line Subtotal(uint32_t first, uint32_t leaf, int level) {
    return Line(kSubtotal, level, leaf + 1, first);
  }
  // The grand total of the leaves [0, leaves).
  static Line Grand(uint32_t leaves) { return Line(kGrand, 0, leaves, 0); }
  // The lone "Total" line of an axis without fields: its one leaf.
  static Line Total() { return Line(kTotal, 0, 1, 0); }

  Kind kind() const { return static_cast<Kind>(bits_ & 3); }
  int level() const { return static_cast<int>(bits_ >> 2 & 0x3FFF); }
  uint32_t last() const { return static_cast<uint32_t>(bits_ >> kLastShift & kLeafMask); }
  uint32_t first() const {
    switch (kind()) {
      case kLeaf:
        return last() - 1;
      case kSubtotal:
        return Low();
      default:
        return 0;
    }
  }
  int repeat() const {
    return kind() == kLeaf ? static_cast<int>(Low()) : kind() == kSubtotal ? level() : 0;
  }
  // A leaf line's repeat.
  void set_repeat(int repeat) {
    bits_ = (bits_ & ~(kLeafMask << kLowShift)) | uint64_t(static_cast<uint32_t>(repeat))
                                                      << kLowShift;
  }
  // The count of members: level + 1 for leaves and subtotals, else 0.
  int size() const { return kind() == kLeaf || kind() == kSubtotal ? level() + 1 : 0; }
  // The leaf whose leading codes are the members (when size() > 0).
  uint32_t leaf() const { return last() - 1; }

 private:
  static constexpr int kLastShift = 16, kLowShift = 37;
  static constexpr uint64_t kLeafMask = (uint64_t{1} << 21) - 1;
  Line(Kind kind, int level, uint32_t last, uint32_t low)
      : bits_(uint64_t{kind} | uint64_t(static_cast<uint32_t>(level)) << 2 |
              uint64_t{last} << kLastShift | uint64_t{low} << kLowShift) {}
  uint32_t Low() const { return static_cast<uint32_t>(bits_ >> kLowShift & kLeafMask); }
  uint64_t bits_ = 0;
};
static_assert(sizeof(Line) == 8);

// The distinct item combinations of an axis's fields, in display order: `width` codes a
// leaf, each in as few bytes as its field's item count needs, so that a leaf of a region,
// a group and one of a million parts takes 5 bytes, not 12.
class Leaves {
 public:
  size_t width = 0, count = 0;

  Leaves() = default;
  // No leaves yet, of `width` fields with these item counts (each code below its own).
  explicit Leaves(const std::vector<size_t>& items);
  // Room for `leaves` leaves in all; Resize makes them, their codes 0.
  void Reserve(size_t leaves) { bytes_.reserve(leaves * stride_ + kSlack); }
  void Resize(size_t leaves) {
    count = leaves;
    bytes_.resize(leaves * stride_ + kSlack);
  }
  // A leaf more, its codes in field order.
  void Append(const uint32_t* codes) {
    Resize(count + 1);
    for (size_t j = 0; j < width; ++j) Set(count - 1, j, codes[j]);
  }
  // Code `j` of leaf `leaf`.
  uint32_t Code(size_t leaf, size_t j) const {
    uint32_t v;
    std::memcpy(&v, bytes_.data() + leaf * stride_ + offset_[j], sizeof v);
    return v & mask_[j];
  }
  // Sets it; threads may set the codes of different leaves at once.
  void Set(size_t leaf, size_t j, uint32_t code) {
    uint8_t* at = bytes_.data() + leaf * stride_ + offset_[j];
    for (uint32_t m = mask_[j]; m != 0; m >>= 8, code >>= 8) *at++ = static_cast<uint8_t>(code);
  }
  // The bytes of the leaves below `leaf`, a prefix of bytes(): what the leaves before
  // it hold, to give back as they are passed.
  size_t BytesBelow(size_t leaf) const { return leaf * stride_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  static_assert(std::endian::native == std::endian::little, "codes are read as 4 bytes");
  // A code is read as 4 bytes and masked: the last leaf's last one reads past its end.
  static constexpr size_t kSlack = 3;
  size_t stride_ = 0;             // bytes a leaf
  std::vector<uint32_t> offset_;  // of each code in a leaf
  std::vector<uint32_t> mask_;    // of each code's bytes
  std::vector<uint8_t> bytes_;
};

struct Layout {
  bool valid = false;   // the table fits on its sheet
  std::string refusal;  // when it does not: why, in words
  Area location;        // the whole table
  int data_row = 3;     // sheet row of the first row line
  int data_col = 2;     // sheet column of the first column line
  std::vector<Line> rows, columns;
  Leaves row_leaves, column_leaves;
  // The sums of each leaf cell (by row leaf, then column leaf): what every data cell adds
  // up.
  std::vector<Aggregate> sums;
  // Member `j` of a line of the rows or of the columns.
  uint32_t RowMember(const Line& l, int j) const { return row_leaves.Code(l.leaf(), j); }
  uint32_t ColumnMember(const Line& l, int j) const { return column_leaves.Code(l.leaf(), j); }
  // The sums of row line `row` by leaf column, into `by_column` (one per leaf column).
  void SumRow(const Line& row, std::vector<Aggregate>* by_column) const;
  // What the data cell of a row line, summed by SumRow, and column line `column` adds up.
  static Aggregate SumColumns(const std::vector<Aggregate>& by_column, const Line& column);
};

// The layout of `table` from A1, or, when it would not fit on a sheet, a layout that is
// not valid and says why. Encodes the axis fields and builds their orders, if they are
// not yet; changes nothing else.
Layout Compute(PivotTableState& table);

// Told by a step that reads the row lines in order, now and then (about every
// kReleaseBlock lines, release_pages.h), the first line it still reads, and the count of
// lines once it has read the last: where WriteCells and Describe run at once, the lines and leaves
// both have passed then go back to the system.
using RowsRead = std::function<void(size_t line)>;

// Writes the headers, labels and values of `layout` into `sheet`, which holds no cells of
// an earlier layout. The row lines are made into cells on several threads and set in
// order on the calling thread, which alone interns texts and adds formats: the pool and
// the formats come out as writing the cells one by one leaves them. The sums' memory goes back to
// the system as their rows are written, so the sums and the cells made of them are not both held
// whole: `layout.sums` is not to be read afterwards, only freed. `rows_read`, when given, hears of
// its progress through the row lines.
void WriteCells(const PivotTableState& table, Layout& layout, Workbook& book, Worksheet& sheet,
                const RowsRead& rows_read = {});

// The definition of `table` as laid out by `layout` (its formats left empty). The memory
// of the layout's lines and leaves goes back to the system as the definition's lines are
// made: `layout` keeps only where the table lies, and its vectors are only to be freed.
// With `rows_read`, which then hears of its progress through the row lines, it gives back
// nothing itself: another step reads the lines at the same time.
PivotTableDefinition Describe(const PivotTableState& table, Layout& layout,
                              const RowsRead& rows_read = {});

}  // namespace pivot
}  // namespace engine

#endif  // ENGINE_PIVOT_LAYOUT_H_
