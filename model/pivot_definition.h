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
    members_.reserve(members);
  }
  void Add(PivotLine::Type type, int repeat, std::span<const int> x) {
    lines_.push_back({static_cast<uint32_t>(members_.size()), static_cast<uint16_t>(repeat), type});
    members_.insert(members_.end(), x.begin(), x.end());
  }
  void Add(PivotLine::Type type, int repeat, std::initializer_list<int> x) {
    Add(type, repeat, std::span<const int>(x.begin(), x.size()));
  }
  size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  // Line `i`; its members stay valid until the next Add.
  PivotLine operator[](size_t i) const {
    const Stored& l = lines_[i];
    size_t end = i + 1 < lines_.size() ? lines_[i + 1].first : members_.size();
    return {l.type, l.repeat, std::span<const int>(members_.data() + l.first, end - l.first)};
  }

 private:
  // 8 bytes: a table of a million lines holds a million. A repeat counts an axis's
  // fields, which 16 bits hold (a sheet has 16,384 columns).
  struct Stored {
    uint32_t first;  // of its members; they end where the next line's begin
    uint16_t repeat;
    PivotLine::Type type;
  };
  static_assert(sizeof(Stored) == 8);
  std::vector<Stored> lines_;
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
