#include "engine/pivot/pivot_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text.h"
#include "engine/pivot/item_text.h"
#include "engine/pivot/key_ids.h"
#include "engine/progress.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine::pivot {

std::string ItemCaption(const PivotCache& cache, const PivotCacheItem& item,
                        const StyleTable& styles) {
  switch (item.kind) {
    case ItemKind::kText:
      return std::string(cache.Text(item));
    case ItemKind::kNumber:
      if (styles.IsDateFormat(item.num_fmt)) return base::ShortDateText(item.number);
      return base::FormatDouble(item.number);
    case ItemKind::kBool:
      return item.boolean ? "TRUE" : "FALSE";
    case ItemKind::kError:
      return ErrorText(item.error);
    case ItemKind::kBlank:
      break;
  }
  return "(blank)";
}

namespace {

constexpr uint32_t kUnset = 0xFFFFFFFFu;

// Takes the cells of column `col` (`records` rows from `first_row`) as they are now, and
// what the column holds.
void TakeColumn(const Workbook& book, const Worksheet& sheet, int col, int first_row,
                size_t records, bool blank_tail, PivotCacheField* field) {
  const StyleTable& styles = book.styles();
  const StringPool& pool = sheet.strings();
  RawColumn& raw = field->raw;
  raw.kinds.resize(records);
  raw.payload.resize(records);
  bool blank = blank_tail, all_integral = true, all_dates = true;
  double lo = 0, hi = 0;
  // Whether the last number format seen shows a date: a column keeps one format, and a
  // custom format's code is not read again for every cell.
  uint16_t last_fmt = 0;
  bool last_is_date = false;
  const Column* column = sheet.column(col);
  for (size_t r = 0; r < records; ++r) {
    Cell cell = column ? column->Get(first_row + static_cast<int>(r)) : Cell{};
    uint64_t bits;
    std::memcpy(&bits, &cell.number, sizeof bits);
    switch (cell.kind) {
      case CellKind::kText:
        if (pool.Get(cell.text).empty()) {  // an empty text shows as an empty cell
          cell.kind = CellKind::kEmpty;
          bits = 0;
          blank = true;
        } else {
          bits = cell.text;
          field->contains_string = true;
        }
        break;
      case CellKind::kNumber: {
        double v = cell.number == 0 ? 0.0 : cell.number;  // -0 and 0 are one item
        std::memcpy(&bits, &v, sizeof bits);
        uint16_t fmt = styles.format(cell.style).num_fmt;
        if (fmt != 0) {
          if (raw.num_fmt.empty()) raw.num_fmt.assign(records, 0);
          raw.num_fmt[r] = fmt;
        }
        if (fmt != last_fmt) {
          last_fmt = fmt;
          last_is_date = styles.IsDateFormat(fmt);
        }
        if (!last_is_date) all_dates = false;
        if (!field->contains_number && last_is_date) field->date_num_fmt = fmt;
        if (last_is_date) {
          if (!field->contains_date) field->min_date = field->max_date = v;
          field->contains_date = true;
          field->min_date = std::min(field->min_date, v);
          field->max_date = std::max(field->max_date, v);
        }
        if (!field->contains_number) {
          lo = hi = v;
          field->contains_number = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (v != std::floor(v)) all_integral = false;
        break;
      }
      case CellKind::kBool:
        bits = cell.boolean ? 1 : 0;
        field->contains_bool = true;
        break;
      case CellKind::kError:
        bits = static_cast<uint32_t>(cell.error);
        field->contains_error = true;
        break;
      case CellKind::kEmpty:
        bits = 0;
        blank = true;
        break;
    }
    raw.kinds[r] = cell.kind;
    raw.payload[r] = bits;
  }
  field->contains_blank = blank;
  field->contains_integer = field->contains_number && all_integral;
  field->numbers_are_dates = field->contains_number && all_dates;
  field->min_value = lo;
  field->max_value = hi;
}

// `text` folded as FoldCase folds it, into `out`: ASCII (most texts) without a call or
// an allocation once `out` has grown.
void FoldInto(std::string_view text, std::string* out) {
  out->assign(text);
  for (char& c : *out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      *out = FoldCase(text);
      return;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

// Item codes of texts by their folded form. A 64-bit hash of the folded text finds the
// code of the first text that had it, which is checked; texts whose hash an unequal
// text took first (about never) are looked up by the folded text itself.
class FoldedCodes {
 public:
  uint32_t FindOrAdd(const PivotCache& cache, const PivotCacheItems& items, std::string_view text,
                     uint32_t fresh) {
    FoldInto(text, &folded_);
    uint32_t code = by_hash_.FindOrAdd(std::hash<std::string_view>{}(folded_), fresh);
    if (code == fresh) return fresh;
    FoldInto(cache.Text(items[code]), &other_);
    if (other_ == folded_) return code;
    return collided_.emplace(folded_, fresh).first->second;
  }

 private:
  KeyIds by_hash_;
  std::unordered_map<std::string, uint32_t> collided_;
  std::string folded_, other_;
};

// The codes of `codes` stored as the field keeps them, its cells dropped first (less
// memory at once).
void Finish(std::vector<uint32_t>&& codes, PivotCacheField* field) {
  field->raw = RawColumn{};
  field->codes.Assign(std::move(codes), static_cast<uint32_t>(field->items.size()));
  field->encoded = true;
}

// EncodeColumn for a column of texts and blanks alone, the usual kind, with the same
// items and codes: the distinct texts are listed in the order they first appear, their
// folded forms hashed on several threads when they are many, and the hashes looked up
// in that order, each fetched a few texts ahead (a large table misses the cache). The
// records' pool ids go into the codes array first and the cells go, so that a column of
// a million distinct texts holds its cells and its hash table not both at once.
void EncodeTexts(const PivotCache& cache, PivotCacheField* field) {
  const StringPool& pool = *cache.strings;
  const size_t records = field->raw.kinds.size();
  std::vector<uint32_t> codes(records);  // a text's pool id, or kUnset; then the codes
  std::vector<uint32_t> text_codes(pool.size(), kUnset);  // by pool id
  std::vector<uint32_t> firsts;                           // pool ids, first seen first
  {
    const RawColumn& raw = field->raw;
    for (size_t r = 0; r < records; ++r) {
      if (raw.kinds[r] != CellKind::kText) {
        codes[r] = kUnset;
        continue;
      }
      const uint32_t id = static_cast<uint32_t>(raw.payload[r]);
      codes[r] = id;
      uint32_t& code = text_codes[id];
      if (code != kUnset) continue;
      code = 0;
      firsts.push_back(id);
    }
  }
  field->raw = RawColumn{};
  const size_t n = firsts.size();
  std::vector<uint64_t> hashes(n);
  constexpr size_t kPiece = 1 << 16;
  const int pieces = static_cast<int>((n + kPiece - 1) / kPiece);
  const int threads = parallel::WorkersFor(pieces, 8);
  parallel::ForEachPiece(pieces, threads, [&](int k) {
    std::string folded;
    const size_t last = std::min(n, static_cast<size_t>(k + 1) * kPiece);
    for (size_t i = static_cast<size_t>(k) * kPiece; i < last; ++i) {
      FoldInto(pool.Get(firsts[i]), &folded);
      hashes[i] = std::hash<std::string_view>{}(folded);
    }
  });

  {
    // Every id found is checked against the text, so the table's shorter hashes suffice.
    HashIds by_hash(n);
    std::unordered_map<std::string, uint32_t> collided;
    std::string folded, other;
    field->items.reserve(n + (field->contains_blank ? 1 : 0));
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) by_hash.Prefetch(hashes[i + kAhead]);
      const uint32_t fresh = static_cast<uint32_t>(field->items.size());
      uint32_t code = by_hash.FindOrAdd(hashes[i], fresh);
      if (code != fresh) {  // the same hash: the same folded text, as a rule
        FoldInto(pool.Get(firsts[i]), &folded);
        FoldInto(cache.Text(field->items[code]), &other);
        if (other != folded) code = collided.emplace(folded, fresh).first->second;
      }
      if (code == fresh) {
        PivotCacheItem item;
        item.kind = ItemKind::kText;
        item.text = firsts[i];
        field->items.push_back(item);
      }
      text_codes[firsts[i]] = code;
    }
  }
  std::vector<uint64_t>().swap(hashes);
  std::vector<uint32_t>().swap(firsts);
  if (field->contains_blank) field->blank_code = static_cast<int>(field->items.size());
  if (field->contains_blank) field->items.push_back(PivotCacheItem{});
  const uint32_t blank = static_cast<uint32_t>(field->blank_code);
  for (uint32_t& c : codes) c = c == kUnset ? blank : text_codes[c];
  std::vector<uint32_t>().swap(text_codes);
  Finish(std::move(codes), field);
}

// Builds the items and codes of a taken column, and drops its cells.
void EncodeColumn(const PivotCache& cache, PivotCacheField* field) {
  if (!field->contains_number && !field->contains_bool && !field->contains_error) {
    return EncodeTexts(cache, field);
  }
  const StringPool& pool = *cache.strings;
  RawColumn& raw = field->raw;
  const size_t records = raw.kinds.size();
  std::vector<uint32_t> codes(records);
  std::vector<uint32_t> text_codes(pool.size(), kUnset);  // by pool id
  FoldedCodes folded_codes;
  KeyIds number_codes;  // a number's bits to its item code
  uint32_t bool_codes[2] = {kUnset, kUnset};
  std::unordered_map<int32_t, uint32_t> error_codes;
  auto add = [&](PivotCacheItem item) {
    field->items.push_back(item);
    return static_cast<uint32_t>(field->items.size() - 1);
  };
  for (size_t r = 0; r < records; ++r) {
    uint32_t code = kUnset;
    switch (raw.kinds[r]) {
      case CellKind::kText: {
        uint32_t id = static_cast<uint32_t>(raw.payload[r]);
        code = text_codes[id];
        if (code != kUnset) break;
        const uint32_t fresh = static_cast<uint32_t>(field->items.size());
        code = folded_codes.FindOrAdd(cache, field->items, pool.Get(id), fresh);
        if (code == fresh) {
          PivotCacheItem item;
          item.kind = ItemKind::kText;
          item.text = id;
          add(item);
        }
        text_codes[id] = code;
        break;
      }
      case CellKind::kNumber: {
        uint32_t fresh = static_cast<uint32_t>(field->items.size());
        code = number_codes.FindOrAdd(raw.payload[r], fresh);
        if (code != fresh) break;
        PivotCacheItem item;
        item.kind = ItemKind::kNumber;
        item.number = raw.Number(r);
        item.num_fmt = raw.num_fmt.empty() ? 0 : raw.num_fmt[r];
        // A number is shown as its first cell shows it.
        item.date = cache.styles->IsDateFormat(item.num_fmt);
        code = add(item);
        break;
      }
      case CellKind::kBool: {
        bool value = raw.payload[r] != 0;
        uint32_t& slot = bool_codes[value ? 1 : 0];
        if (slot == kUnset) {
          PivotCacheItem item;
          item.kind = ItemKind::kBool;
          item.boolean = value;
          slot = add(item);
        }
        code = slot;
        break;
      }
      case CellKind::kError: {
        int32_t error = static_cast<int32_t>(static_cast<uint32_t>(raw.payload[r]));
        auto [it, fresh] = error_codes.emplace(error, 0);
        if (fresh) {
          PivotCacheItem item;
          item.kind = ItemKind::kError;
          item.error = error;
          it->second = add(item);
        }
        code = it->second;
        break;
      }
      case CellKind::kEmpty:
        break;
    }
    codes[r] = code;
  }
  if (field->contains_blank) {
    // The blank item comes last, whatever row first shows it.
    field->blank_code = static_cast<int>(add(PivotCacheItem{}));
    for (uint32_t& c : codes) {
      if (c == kUnset) c = static_cast<uint32_t>(field->blank_code);
    }
  }
  Finish(std::move(codes), field);
}

}  // namespace

PivotCacheField& Encode(PivotCache& cache, size_t f) {
  PivotCacheField& field = cache.fields[f];
  if (!field.encoded) {
    Phase phase("pivot cache");
    EncodeColumn(cache, &field);
  }
  return field;
}

void BuildCache(const Workbook& book, const Worksheet& sheet, const Area& area,
                std::vector<std::string> names, PivotCache* cache) {
  Phase phase("pivot cache");
  int used_last = std::min(area.last_row, std::max(sheet.max_row(), area.first_row));
  cache->record_count = static_cast<size_t>(used_last - area.first_row);
  cache->tail_count = area.last_row - used_last;
  cache->strings = &sheet.strings();
  cache->styles = &book.styles();
  cache->fields.clear();
  cache->fields.resize(names.size());
  // A column without numbers has few distinct texts, as a rule, and encodes cheaply (one
  // lookup a record, by pool id) into codes much smaller than its cells: at once. For a
  // large table each column is taken, and encoded when it holds no numbers, by one of up
  // to three helper threads, so at most three columns' cells are held a second time (more
  // would make this the program's peak of memory). A column kept as cells is kept long
  // and must not hold a worker's memory: its arrays are reserved on this thread, and
  // only filled (their pages touched) by the worker, and the rare formats array a worker
  // allocated is copied here. Twice as many columns as helpers are reserved ahead, so
  // that a helper done with a short column goes on to the next while a long one before
  // it (descriptions, say) is still being encoded.
  // Each column is taken and encoded wholly by one thread, reading only the sheet, the
  // styles and the pool, so the fields are the same whatever the threads.
  for (size_t i = 0; i < names.size(); ++i) cache->fields[i].name = std::move(names[i]);
  const int columns = static_cast<int>(cache->fields.size());
  const size_t records = cache->record_count;
  const bool helpers = records >= 50000;
  const int threads = helpers ? parallel::WorkersFor(columns, 3) : 1;
  const int window = 2 * threads;  // the columns reserved ahead
  auto make_room = [&](int i) {
    if (i >= columns) return;
    RawColumn& raw = cache->fields[static_cast<size_t>(i)].raw;
    raw.kinds.reserve(records);
    raw.payload.reserve(records);
  };
  for (int i = 0; i < window; ++i) make_room(i);
  parallel::RunOrdered<char>(
      columns, threads, window,
      [&](int, int i, char&) {
        PivotCacheField& f = cache->fields[static_cast<size_t>(i)];
        TakeColumn(book, sheet, area.first_col + i, area.first_row + 1, records,
                   cache->tail_count > 0, &f);
        if (!f.contains_number) EncodeColumn(*cache, &f);
      },
      // Column i is done: room for the one that follows the columns reserved.
      [&](int i, char&) {
        std::vector<uint16_t>& formats = cache->fields[static_cast<size_t>(i)].raw.num_fmt;
        if (!formats.empty()) std::vector<uint16_t>(formats).swap(formats);
        make_room(i + window);
        return true;
      });
}

}  // namespace engine::pivot
