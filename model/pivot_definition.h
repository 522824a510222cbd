// A pivot table as the file format describes it: the cache (one field per source
// column, with its shared items), the table's fields with their items in display order,
// the row and column lines of the laid-out table and its location. The pivot engine
// makes it after each layout; the writer serializes it as pivot cache and pivot table
// parts.
#ifndef MODEL_PIVOT_DEFINITION_H_
#define MODEL_PIVOT_DEFINITION_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/area.h"
#include "model/pivot_fields.h"
#include "model/styles.h"

namespace engine {

// One line of rowItems or colItems, as PivotLines hands it out.
struct PivotLine {
  enum class Type : uint8_t { kData, kDefault, kGrand } type = Type::kData;
  int repeat = 0;          // r: leading members repeated from the previous line
  std::span<const int> x;  // positions in the pivot fields' items lists
};

// The lines of rowItems or colItems, their members in one array: a table of a million
// lines holds no vector per line.
class PivotLines {
 public:
  void Reserve(size_t lines, size_t members) {
    lines_.reserve(lines);
    firsts_.reserve(lines / kBlock + 1);
    members_.reserve(members);
  }
  // A line of at most as many members, and at most as many repeated, as a sheet has
  // columns (16,384).
  void Add(PivotLine::Type type, int repeat, std::span<const int> x) {
    if (lines_.size() % kBlock == 0) firsts_.push_back(static_cast<uint32_t>(members_.size()));
    lines_.push_back(static_cast<uint32_t>(type) | static_cast<uint32_t>(repeat) << kRepeatShift |
                     static_cast<uint32_t>(x.size()) << kCountShift);
    members_.insert(members_.end(), x.begin(), x.end());
  }
  void Add(PivotLine::Type type, int repeat, std::initializer_list<int> x) {
    Add(type, repeat, std::span<const int>(x.begin(), x.size()));
  }
  size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  // Line `i`; its members stay valid until the next Add.
  PivotLine operator[](size_t i) const {
    size_t first = firsts_[i / kBlock];
    for (size_t k = i - i % kBlock; k < i; ++k) first += Count(lines_[k]);
    const uint32_t l = lines_[i];
    return {static_cast<PivotLine::Type>(l & kTypeMask),
            static_cast<int>(l >> kRepeatShift & kRepeatMask),
            std::span<const int>(members_.data() + first, Count(l))};
  }

 private:
  // A line in 4 bytes, as a million lines are a million of them: its type in 2 bits, its
  // repeat in 15 and its count of members in 15. Where each block of kBlock lines' members
  // begin is kept beside them, and a line's own begin is counted from its block's.
  static constexpr size_t kBlock = 16;
  static constexpr uint32_t kTypeMask = 3, kRepeatShift = 2, kRepeatMask = 0x7FFF, kCountShift = 17;
  static size_t Count(uint32_t line) { return line >> kCountShift; }
  std::vector<uint32_t> lines_;
  std::vector<uint32_t> firsts_;  // of each block's members
  std::vector<int> members_;
};

// Which cells of the selected lines a pivot selection takes.
enum class SelectionPart { kDataAndLabels, kLabels, kData };

// The part of a table that a pivot selection names and a pivot format applies to: the
// automatic subtotal lines of one axis field, their labels, their data or both.
struct PivotArea {
  int field = 0;           // cache field index
  int field_position = 0;  // the field's place on its axis, outer first
  SelectionPart part = SelectionPart::kDataAndLabels;
  bool operator==(const PivotArea&) const = default;
};

// A format applied through a pivot selection. The table keeps it beside the cells'
// own formats, so that it outlasts a refresh that lays the table out anew.
struct PivotFormat {
  PivotArea area;
  DifferentialFormat format;
};

struct PivotTableDefinition {
  std::string name;
  std::string source_sheet;
  Area source;  // written as an explicit area (A1:E1048576)
  // The engine's cache. The items of a field on an axis are listed; those of another
  // field may be encoded later, which the flags and listed items never show.
  std::shared_ptr<const PivotCache> cache;
  std::vector<PivotField> fields;  // one per cache field, as laid out, without positions
  std::vector<int> row_fields, column_fields;  // cache field indexes, outer first
  PivotLines row_items, column_items;
  Area location;  // the whole table, header rows included
  int first_header_row = 1, first_data_row = 2, first_data_col = 1;  // offsets in location
  PivotDataField data;
  bool row_grand = true;        // the right-hand total column
  bool column_grand = true;     // the bottom total row
  std::string missing_caption;  // NullString
  // Formats applied through pivot selections, oldest first; a layout keeps them.
  std::vector<PivotFormat> formats;

  // The cache's fields; none before the first layout.
  const std::vector<PivotCacheField>& cache_fields() const {
    static const std::vector<PivotCacheField> kNone;
    return cache ? cache->fields : kNone;
  }
  // Whether the items of cache field `f` are listed: those of a field on an axis.
  bool Enumerated(size_t f) const {
    return f < fields.size() && fields[f].axis != PivotAxis::kNone;
  }
};

}  // namespace engine

#endif  // MODEL_PIVOT_DEFINITION_H_
