// The parts of a pivot table the pivot engine keeps and the writer reads as they are:
// the cache (every column of the table's source, its items and what it holds) and the
// state of each of the table's fields and of its data field. The engine fills and
// changes them; a table's definition (pivot_definition.h) holds the cache and a copy of
// the fields as its last layout had them.
//
// The cache's columns are dictionary-encoded when first needed: each distinct value of
// a column is one item, and each source row holds one item code per column in a compact
// vector (1, 2 or 4 bytes a code, by the number of items). A whole-column source covers
// every row of the sheet; the rows below the used data are all blank, so they are kept
// as one weighted blank record (tail_count rows), never materialized.
#ifndef MODEL_PIVOT_FIELDS_H_
#define MODEL_PIVOT_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell.h"
#include "model/string_pool.h"
#include "model/styles.h"

namespace engine {

// 24 bytes: a column of a million distinct texts holds a million items, and each text
// is already in the source's string pool.
struct PivotCacheItem {
  double number = 0;     // kNumber
  uint32_t text = 0;     // kText: the pool id of the caption as first seen
  int32_t error = 0;     // kError
  uint16_t num_fmt = 0;  // kNumber: the number format of the first cell holding it
  enum class Kind : uint8_t { kText, kNumber, kBool, kError, kBlank } kind = Kind::kBlank;
  bool boolean = false;  // kBool
  bool date = false;     // kNumber shown as a date by its format: written as a date
};
static_assert(sizeof(PivotCacheItem) == 24);

// The items of a cache field, in code order. While they are texts alone, but for a blank
// item last (a column of part numbers, the usual kind), each is held as its text's pool
// id, 4 bytes where a PivotCacheItem takes 24; an item of another kind turns them into
// whole items. Items are read by value.
class PivotCacheItems {
 public:
  PivotCacheItems() = default;
  PivotCacheItems(std::initializer_list<PivotCacheItem> items) {
    for (const PivotCacheItem& item : items) push_back(item);
  }

  size_t size() const { return whole_ ? items_.size() : texts_.size() + (blank_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // Item `code`; const, so that an assignment to it does not compile (Set does that).
  const PivotCacheItem operator[](size_t code) const {
    if (whole_) return items_[code];
    PivotCacheItem item;
    if (code < texts_.size()) {
      item.kind = PivotCacheItem::Kind::kText;
      item.text = texts_[code];
    }
    return item;
  }
  // A hint that item `code` is read soon.
  void Prefetch(size_t code) const {
    if (whole_) return __builtin_prefetch(items_.data() + code);
    __builtin_prefetch(texts_.data() + code);
  }
  void reserve(size_t n) { whole_ ? items_.reserve(n) : texts_.reserve(n); }
  void push_back(const PivotCacheItem& item);
  void Set(size_t code, const PivotCacheItem& item);

  class const_iterator {
   public:
    using value_type = PivotCacheItem;
    using difference_type = std::ptrdiff_t;
    const_iterator(const PivotCacheItems* items, size_t code) : items_(items), code_(code) {}
    const PivotCacheItem operator*() const { return (*items_)[code_]; }
    const_iterator& operator++() {
      ++code_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return code_ == other.code_; }

   private:
    const PivotCacheItems* items_;
    size_t code_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  // Whether `item` is a text with nothing else set, as a pool id alone keeps it.
  static bool PlainText(const PivotCacheItem& item);
  static bool PlainBlank(const PivotCacheItem& item);
  // From pool ids to whole items, for good.
  void MakeWhole();

  bool whole_ = false;
  bool blank_ = false;                 // not whole_: a blank item follows the texts
  std::vector<uint32_t> texts_;        // not whole_: the items' pool ids
  std::vector<PivotCacheItem> items_;  // whole_
};

// Item codes of one column, one per record, stored as narrow as the item count allows.
class CodeColumn {
 public:
  void Assign(const std::vector<uint32_t>& codes, uint32_t item_count);
  // The same, taking the array itself when its codes need 4 bytes: a column of a million
  // items is not held twice.
  void Assign(std::vector<uint32_t>&& codes, uint32_t item_count);
  size_t size() const { return size_; }
  uint32_t operator[](size_t i) const {
    switch (width_) {
      case 1:
        return narrow_[i];
      case 2:
        return mid_[i];
      default:
        return wide_[i];
    }
  }
  // A hint that the code of record i is read soon.
  void Prefetch(size_t i) const {
    switch (width_) {
      case 1:
        return __builtin_prefetch(narrow_.data() + i);
      case 2:
        return __builtin_prefetch(mid_.data() + i);
      default:
        return __builtin_prefetch(wide_.data() + i);
    }
  }
  // Calls f(record, code) for every record, with the loop specialized per width.
  template <class F>
  void ForEach(F&& f) const {
    ForRange(0, size_, f);
  }
  // The same for the records first..last-1 alone.
  template <class F>
  void ForRange(size_t first, size_t last, F&& f) const {
    switch (width_) {
      case 1:
        for (size_t i = first; i < last; ++i) f(i, uint32_t{narrow_[i]});
        break;
      case 2:
        for (size_t i = first; i < last; ++i) f(i, uint32_t{mid_[i]});
        break;
      default:
        for (size_t i = first; i < last; ++i) f(i, wide_[i]);
    }
  }

 private:
  int width_ = 1;
  size_t size_ = 0;
  std::vector<uint8_t> narrow_;
  std::vector<uint16_t> mid_;
  std::vector<uint32_t> wide_;
};

// The cells of a column as the cache took them, one per record, until the column is
// dictionary-encoded: a field on no axis (the data field, most often) may never be, and
// a column of a million distinct numbers then costs no dictionary.
struct RawColumn {
  std::vector<CellKind> kinds;    // an empty text reads as kEmpty
  std::vector<uint64_t> payload;  // the cell's value bits (a number, pool id, ...)
  std::vector<uint16_t> num_fmt;  // of each number's format; empty when all are 0
  double Number(size_t i) const {
    double v;
    std::memcpy(&v, &payload[i], sizeof v);
    return v;
  }
};

struct PivotCacheField {
  std::string name;
  // What the whole column holds (records and the blank tail), truthful whether its
  // items are listed or not.
  bool contains_blank = false, contains_string = false, contains_number = false;
  bool contains_integer = false;  // contains_number and every number integral
  bool contains_bool = false, contains_error = false;
  double min_value = 0, max_value = 0;  // when contains_number
  // Some numbers are shown as dates (all of them, or some among other numbers), and the
  // first and last of those: they are date serials, written as dates, and the field says
  // so with its first and last date in place of the number flags.
  bool contains_date = false;
  double min_date = 0, max_date = 0;
  // contains_number and every number shown as a date; date_num_fmt is the first one's
  // number format.
  bool numbers_are_dates = false;
  uint16_t date_num_fmt = 0;
  // Valid once encoded: items, blank_code and codes.
  bool encoded = false;
  RawColumn raw;          // until encoded
  PivotCacheItems items;  // code order: first appearance, the blank item last
  int blank_code = -1;    // the "(blank)" item, -1 when the column has no empty cell
  CodeColumn codes;       // one code per record of the used rows
};

struct PivotCache {
  std::vector<PivotCacheField> fields;  // source column order
  size_t record_count = 0;              // the source rows below the headings inside the used range
  int64_t tail_count = 0;  // rows below the used range: one blank record of this weight
  const StringPool* strings = nullptr;  // the texts the raw columns and text items name
  const StyleTable* styles = nullptr;   // the formats the cells' number formats name

  // The caption of a text item; valid until the pool next grows.
  std::string_view Text(const PivotCacheItem& item) const { return strings->Get(item.text); }
};

enum class PivotAxis { kNone, kRow, kColumn };

// A field's display order, item codes first shown first. The copies of a field that a
// table's definitions keep share one array: a field of a million items holds it once.
// Changing one copy changes no other.
class ItemOrder {
 public:
  ItemOrder() = default;
  ItemOrder(std::vector<uint32_t> codes)  // NOLINT: an order is its codes
      : codes_(std::make_shared<std::vector<uint32_t>>(std::move(codes))) {}
  ItemOrder(std::initializer_list<uint32_t> codes) : ItemOrder(std::vector<uint32_t>(codes)) {}

  const std::vector<uint32_t>& codes() const {
    static const std::vector<uint32_t> kNone;
    return codes_ ? *codes_ : kNone;
  }
  size_t size() const { return codes().size(); }
  bool empty() const { return codes().empty(); }
  uint32_t operator[](size_t i) const { return (*codes_)[i]; }
  uint32_t back() const { return codes_->back(); }
  std::vector<uint32_t>::const_iterator begin() const { return codes().begin(); }
  std::vector<uint32_t>::const_iterator end() const { return codes().end(); }
  void push_back(uint32_t code) {
    if (!codes_ || codes_.use_count() > 1) {
      codes_ = std::make_shared<std::vector<uint32_t>>(codes());
    }
    codes_->push_back(code);
  }
  bool operator==(const ItemOrder& other) const { return codes() == other.codes(); }

 private:
  std::shared_ptr<std::vector<uint32_t>> codes_;  // written only while not shared
};

// A field's item order: the initial ascending one until AutoSort names one.
enum class PivotSortOrder { kInitial, kAscending, kDescending };

// One field of a table, one per cache field.
struct PivotField {
  PivotAxis axis = PivotAxis::kNone;
  bool subtotals = true;     // the automatic subtotal
  std::vector<bool> hidden;  // by item code
  // Display order (item codes), built when first needed (always for a field on an
  // axis); position[code] is its index, built with it and again after a layout, which
  // drops it.
  ItemOrder order;
  std::vector<uint32_t> position;
  PivotSortOrder sort = PivotSortOrder::kInitial;

  bool Hidden(uint32_t code) const { return code < hidden.size() && hidden[code]; }
  // The field as a table's definition keeps it: all but the positions, which only the
  // engine reads (4 MB for a field of a million items); the order is shared.
  PivotField WithoutPositions() const {
    PivotField f;
    f.axis = axis;
    f.subtotals = subtotals;
    f.hidden = hidden;
    f.order = order;
    f.sort = sort;
    return f;
  }
};

// What the data field shows of its source field's values.
enum class DataFunction { kSum, kCount };

// The table's one data field.
struct PivotDataField {
  int source = -1;  // cache field index; -1 when the table has no data field
  std::string caption;
  DataFunction function = DataFunction::kSum;
  uint16_t num_fmt = 0;
};

}  // namespace engine

#endif  // MODEL_PIVOT_FIELDS_H_
