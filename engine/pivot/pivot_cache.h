// The pivot cache: every column of a table's source, taken when the table is created
// and dictionary-encoded once, when first needed. Each distinct value of a column is one item
// (texts compared without regard to case as item_text.h folds them, captioned as first
// seen); each source row holds one item code per column in a compact vector (1, 2 or 4
// bytes a code, by the number of items).
//
// A whole-column source covers every row of the sheet. The rows below the used data are
// all blank, so they are kept as one weighted blank record (tail_count rows), never
// materialized.
#ifndef ENGINE_PIVOT_PIVOT_CACHE_H_
#define ENGINE_PIVOT_PIVOT_CACHE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/pivot_definition.h"
#include "model/workbook.h"

namespace engine::pivot {

using ItemKind = PivotSharedItem::Kind;

// 24 bytes: a column of a million distinct texts holds a million items, and each text
// is already in the source's string pool.
struct CacheItem {
  double number = 0;     // kNumber
  uint32_t text = 0;     // kText: the pool id of the caption as first seen
  int32_t error = 0;     // kError
  uint16_t num_fmt = 0;  // kNumber: the number format of the first cell holding it
  ItemKind kind = ItemKind::kBlank;
  bool boolean = false;  // kBool
};

// Item codes of one column, one per record, stored as narrow as the item count allows.
class CodeColumn {
 public:
  void Assign(const std::vector<uint32_t>& codes, uint32_t item_count);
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

struct CacheField {
  std::string name;
  // Valid once encoded (PivotCache::Encode): items, blank_code and codes.
  bool encoded = false;
  RawColumn raw;                 // until encoded
  std::vector<CacheItem> items;  // code order: first appearance, the blank item last
  int blank_code = -1;           // the "(blank)" item, -1 when the column has no empty cell
  CodeColumn codes;              // one code per record of the used rows
  // What the whole column holds (records and the blank tail).
  bool contains_blank = false, contains_string = false, contains_number = false;
  bool contains_integer = false;  // contains_number and every number integral
  bool contains_bool = false, contains_error = false;
  double min_value = 0, max_value = 0;
  // Some numbers shown as dates, and the first and last of those.
  bool contains_date = false;
  double min_date = 0, max_date = 0;
  // contains_number and every number shown as a date; date_num_fmt is the first one's
  // number format.
  bool numbers_are_dates = false;
  uint16_t date_num_fmt = 0;
};

struct PivotCache {
  std::vector<CacheField> fields;  // source column order
  size_t record_count = 0;         // the source rows below the headings inside the used range
  int64_t tail_count = 0;          // rows below the used range: one blank record of this weight
  const StringPool* strings = nullptr;  // the texts the raw columns and text items name

  // Encodes field `f` (its items and codes) unless it is already; the items and codes
  // are the same whenever this happens.
  CacheField& Encode(size_t f);
  // The caption of a text item; valid until the pool next grows.
  std::string_view Text(const CacheItem& item) const { return strings->Get(item.text); }
};

// Takes the rows of `area` below its first row into `cache`, with what each column
// holds; `names` names the columns. Fields are encoded when first needed.
void BuildCache(const Workbook& book, const Worksheet& sheet, const Area& area,
                std::vector<std::string> names, PivotCache* cache);

// The caption of an item as its label shows it: "(blank)", "TRUE", "#N/A", "1/5/2024".
std::string ItemCaption(const PivotCache& cache, const CacheItem& item, const StyleTable& styles);

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_PIVOT_CACHE_H_
