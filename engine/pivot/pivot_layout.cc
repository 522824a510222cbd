// Layout of a classic pivot table: group the records by the item codes of the axis
// fields, order the combinations that occur by the fields' display orders, add subtotal
// and grand total lines, and write labels and values into the sheet.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "engine/pivot/autofit.h"
#include "engine/pivot/item_order.h"
#include "engine/pivot/layout_limits.h"
#include "engine/pivot/pivot_table.h"
#include "engine/progress.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine {

const std::vector<uint32_t>& PivotTableState::Order(int f) {
  pivot::FieldState& fs = fields[f];
  if (fs.order.size() != cache.Encode(f).items.size())
    Sort(f, fs.sort != pivot::SortOrder::kDescending);
  return fs.order;
}

void PivotTableState::Sort(int f, bool ascending) {
  pivot::FieldState& fs = fields[f];
  fs.order = pivot::SortedItems(cache, cache.Encode(f), ascending);
  fs.position.assign(fs.order.size(), 0);
  for (uint32_t i = 0; i < fs.order.size(); ++i) fs.position[fs.order[i]] = i;
}

std::string PivotTableState::AutomaticCaption(int f, DataFunction function) const {
  return (function == DataFunction::kCount ? "Count of " : "Sum of ") + cache.fields[f].name;
}

pivot::LayoutRefusal PivotTableState::Settle(Workbook& book) {
  if (!dirty) return {};
  pivot::LayoutRefusal refusal = pivot::LayOut(*this, book);
  dirty = !refusal.reason.empty();
  return refusal;
}

namespace pivot {

namespace {

Grouping g_grouping = Grouping::kChosen;

constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
constexpr uint64_t kExcluded = ~uint64_t{0};

// What the data field's records add up to in one cell.
struct Agg {
  double sum = 0;
  int64_t count = 0;    // non-empty values
  int64_t numbers = 0;  // numeric values
  int64_t records = 0;
  int32_t error = 0;  // the first error value met
  void Add(const Agg& o) {
    sum += o.sum;
    count += o.count;
    numbers += o.numbers;
    records += o.records;
    if (!error) error = o.error;
  }
};

// The combinations of axis items that occur, each with one record showing it (-1: the
// blank tail) and the aggregate of its data values.
struct Groups {
  std::vector<int64_t> record;
  std::vector<Agg> aggs;
  bool in_display_order = false;  // made by sorting: in the axis fields' display order
};

// Sorts `packed` (a key above `low_bits` bits of record number) by the key, keeping
// the record order among equal keys: least significant digit first, so every pass is
// stable.
void RadixSort(std::vector<uint64_t>& packed, int low_bits, int key_bits) {
  constexpr int kDigitBits = 11;
  std::vector<uint64_t> scratch(packed.size());
  std::vector<size_t> count(size_t{1} << kDigitBits);
  for (int shift = low_bits; shift < low_bits + key_bits; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    const uint64_t mask = (uint64_t{1} << kDigitBits) - 1;
    for (uint64_t v : packed) ++count[(v >> shift) & mask];
    size_t sum = 0;
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (uint64_t v : packed) scratch[count[(v >> shift) & mask]++] = v;
    packed.swap(scratch);
  }
}

int BitWidth(uint64_t x) { return x == 0 ? 0 : 64 - __builtin_clzll(x); }

// Replaces each key (in record order; kExcluded stays) by its rank among the distinct
// keys below `radix`, the blank tail's key ranked among them: the order of the keys is
// kept, and they take as few bits as there are distinct keys. Returns the ranks' count.
uint64_t RankKeys(std::vector<uint64_t>& keys, uint64_t* tail_key, bool tail, int low_bits,
                  uint64_t radix) {
  std::vector<uint64_t> packed;
  packed.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != kExcluded) packed.push_back(keys[i] << low_bits | i);
  }
  RadixSort(packed, low_bits, BitWidth(radix - 1));
  const uint64_t low_mask = (uint64_t{1} << low_bits) - 1;
  uint64_t rank = 0;
  for (size_t i = 0; i < packed.size(); ++rank) {
    const uint64_t key = packed[i] >> low_bits;
    if (tail && *tail_key < key) {
      *tail_key = rank++;
      tail = false;
    }
    for (; i < packed.size() && (packed[i] >> low_bits) == key; ++i)
      keys[packed[i] & low_mask] = rank;
    if (tail && *tail_key == key) {
      *tail_key = rank;
      tail = false;
    }
  }
  if (tail) *tail_key = rank++;
  return std::max<uint64_t>(rank, 1);
}

// Few enough key values for a table indexed by the key, which beats sorting.
bool Dense(uint64_t radix, size_t records) {
  return radix <= (uint64_t{1} << 22) && radix <= 4 * static_cast<uint64_t>(records) + 4096;
}

// The grouping's work runs on several threads once the records are many: pieces of
// this many records at least, on at most kMostWorkers threads.
constexpr size_t kRecordPiece = size_t{1} << 16;
constexpr int kMostWorkers = 8;

// Calls work(k, first, last) for the pieces [first, last) of [0, n), `piece` long, on
// several threads when there are several pieces; each piece is one thread's alone.
template <class Work>
void ForPieces(size_t n, size_t piece, const Work& work) {
  const int count = static_cast<int>((n + piece - 1) / piece);
  parallel::RunOrdered<char>(
      count, parallel::WorkersFor(count, kMostWorkers), count,
      [&](int, int k, char&) {
        const size_t first = static_cast<size_t>(k) * piece;
        work(k, first, std::min(n, first + piece));
      },
      [](int, char&) { return true; });
}

// Groups the records by sorting them on the display positions of their axis items (see
// Group); `add` adds a record's data value to an aggregate, and `fetch` hints that a
// record's data value is read soon. A key shares a 64-bit word
// with a record number of `low_bits`; before a field whose positions would not fit
// beside the key so far, the keys are renumbered by rank, which keeps their order.
//
// The sort is split so that threads share it without changing a bit of the result: the
// records go, in record order, into buckets by the top bits of their key; each bucket
// is then sorted on its own (the record number below the key makes every value unique,
// so the order is the stable one whatever sort is used), and the groups of each run of
// buckets are counted, then filled in at their place, each group's values added in
// record order as before.
template <class Add, class Fetch>
Groups GroupSorted(PivotTableState& t, const std::vector<int>& axis, int low_bits, const Add& add,
                   const Fetch& fetch) {
  const PivotCache& cache = t.cache;
  const size_t n = cache.record_count;
  const size_t piece = std::max(kRecordPiece, (n + 63) / 64);
  std::vector<uint64_t> keys(n, 0);
  uint64_t tail_key = 0;
  bool tail = cache.tail_count > 0;
  const uint64_t key_limit =
      g_grouping == Grouping::kSortedRanked ? 1 : uint64_t{1} << std::min(63, 64 - low_bits);
  // By axis field and code: the item's display position, or kExcluded when hidden.
  std::vector<std::vector<uint64_t>> digits;
  uint64_t whole = 1;  // the keys' bound when no field needs them renumbered
  bool renumbered = false;
  for (int f : axis) {
    const CacheField& cf = cache.fields[f];
    const uint64_t items = std::max<uint64_t>(cf.items.size(), 1);
    renumbered = renumbered || whole > (key_limit - 1) / items;
    if (!renumbered) whole *= items;
    const std::vector<uint32_t>& position = t.fields[f].position;
    std::vector<uint64_t>& digit = digits.emplace_back(items, kExcluded);
    for (size_t c = 0; c < cf.items.size(); ++c) {
      bool hidden = c < t.fields[f].hidden.size() && t.fields[f].hidden[c];
      if (!hidden) digit[c] = position[c];
    }
  }
  auto add_field = [&](size_t j, size_t first, size_t last) {
    const CacheField& cf = cache.fields[axis[j]];
    const std::vector<uint64_t>& digit = digits[j];
    const uint64_t items = digit.size();
    cf.codes.ForRange(first, last, [&](size_t i, uint32_t c) {
      uint64_t& k = keys[i];
      if (k != kExcluded) k = digit[c] == kExcluded ? kExcluded : k * items + digit[c];
    });
    if (first == 0 && tail) {  // once a field
      uint64_t d = digit[static_cast<size_t>(cf.blank_code)];
      tail = d != kExcluded;
      tail_key = tail_key * items + d;
    }
  };

  // The buckets: records by the top bits of their key. Each piece's count of records in
  // each bucket, then where its records go.
  const size_t pieces = (n + piece - 1) / piece;
  int top_shift = 0;  // of a key
  size_t buckets = 1;
  std::vector<size_t> place;  // by piece, by bucket
  auto shape_buckets = [&](uint64_t radix) {
    const int key_bits = BitWidth(radix - 1);
    const int top_bits = std::min(key_bits, 11);
    top_shift = key_bits - top_bits;
    buckets = size_t{1} << top_bits;
    place.assign(pieces * buckets, 0);
  };
  auto count_buckets = [&](int k, size_t first, size_t last) {
    size_t* count = &place[static_cast<size_t>(k) * buckets];
    for (size_t i = first; i < last; ++i) {
      if (keys[i] != kExcluded) ++count[keys[i] >> top_shift];
    }
  };
  if (!renumbered) {  // the usual case: each piece's keys made and counted in one go
    shape_buckets(whole);
    if (n == 0) {
      for (size_t j = 0; j < axis.size(); ++j) add_field(j, 0, 0);
    }
    ForPieces(n, piece, [&](int k, size_t first, size_t last) {
      for (size_t j = 0; j < axis.size(); ++j) add_field(j, first, last);
      count_buckets(k, first, last);
    });
  } else {
    uint64_t radix = 1;  // the keys so far are below it
    for (size_t j = 0; j < axis.size(); ++j) {
      const uint64_t items = digits[j].size();
      if (radix > (key_limit - 1) / items) {
        radix = RankKeys(keys, &tail_key, tail, low_bits, radix);
      }
      radix *= items;
      if (n == 0) add_field(j, 0, 0);
      ForPieces(n, piece, [&](int, size_t first, size_t last) { add_field(j, first, last); });
    }
    shape_buckets(radix);
    ForPieces(n, piece, count_buckets);
  }
  std::vector<size_t> bucket_start(buckets + 1, 0);
  size_t kept = 0;
  for (size_t b = 0; b < buckets; ++b) {
    bucket_start[b] = kept;
    for (size_t p = 0; p < pieces; ++p) kept += std::exchange(place[p * buckets + b], kept);
  }
  bucket_start[buckets] = kept;
  std::vector<uint64_t> packed(kept);  // the key and the record number
  ForPieces(n, piece, [&](int k, size_t first, size_t last) {
    size_t* next = &place[static_cast<size_t>(k) * buckets];
    for (size_t i = first; i < last; ++i) {
      if (keys[i] != kExcluded) packed[next[keys[i] >> top_shift]++] = keys[i] << low_bits | i;
    }
  });
  std::vector<uint64_t>().swap(keys);
  std::vector<size_t>().swap(place);

  // Runs of buckets, each sorted and its groups counted; the blank tail goes in at its
  // key's place, in the run that holds its bucket.
  const uint64_t low_mask = (uint64_t{1} << low_bits) - 1;
  const size_t runs_of_buckets = std::min(buckets, std::max<size_t>(1, kept / (piece / 8)));
  const size_t tail_bucket = static_cast<size_t>(tail_key >> top_shift);
  auto first_bucket = [&](size_t r) { return r * buckets / runs_of_buckets; };
  auto holds_tail = [&](size_t r) {
    return tail && first_bucket(r) <= tail_bucket && tail_bucket < first_bucket(r + 1);
  };
  std::vector<size_t> group_start(runs_of_buckets + 1, 0);
  ForPieces(runs_of_buckets, 1, [&](int r, size_t, size_t) {
    const size_t run = static_cast<size_t>(r);
    for (size_t b = first_bucket(run); b < first_bucket(run + 1); ++b) {
      uint64_t* first = packed.data() + bucket_start[b];
      uint64_t* last = packed.data() + bucket_start[b + 1];
      std::sort(first, last);
    }
    const size_t lo = bucket_start[first_bucket(run)], hi = bucket_start[first_bucket(run + 1)];
    size_t groups = 0;
    bool tail_alone = holds_tail(run);
    for (size_t i = lo; i < hi; ++i) {
      const uint64_t key = packed[i] >> low_bits;
      if (i == lo || key != packed[i - 1] >> low_bits) {
        ++groups;
        if (key == tail_key) tail_alone = false;
      }
    }
    group_start[run + 1] = groups + tail_alone;
  });
  for (size_t r = 0; r < runs_of_buckets; ++r) group_start[r + 1] += group_start[r];

  Groups g;
  g.in_display_order = true;
  g.record.resize(group_start[runs_of_buckets]);
  g.aggs.resize(group_start[runs_of_buckets]);
  ForPieces(runs_of_buckets, 1, [&](int r, size_t, size_t) {
    const size_t run = static_cast<size_t>(r);
    const size_t lo = bucket_start[first_bucket(run)], hi = bucket_start[first_bucket(run + 1)];
    size_t out = group_start[run];
    bool tail_here = holds_tail(run);
    for (size_t i = lo; i < hi;) {
      const uint64_t key = packed[i] >> low_bits;
      if (tail_here && tail_key < key) {
        g.record[out] = -1;
        g.aggs[out++] = Agg{0, 0, 0, cache.tail_count, 0};
        tail_here = false;
      }
      g.record[out] = static_cast<int64_t>(packed[i] & low_mask);
      Agg a;
      for (; i < hi && (packed[i] >> low_bits) == key; ++i) {
        // The records of a group are far apart: their values are fetched ahead.
        constexpr size_t kAhead = 16;
        if (i + kAhead < hi) fetch(packed[i + kAhead] & low_mask);
        add(a, packed[i] & low_mask);
      }
      if (tail_here && tail_key == key) {
        a.records += cache.tail_count;
        tail_here = false;
      }
      g.aggs[out++] = a;
    }
    if (tail_here) {
      g.record[out] = -1;
      g.aggs[out] = Agg{0, 0, 0, cache.tail_count, 0};
    }
  });
  return g;
}

Groups Group(PivotTableState& t, const std::vector<int>& axis) {
  const PivotCache& cache = t.cache;
  size_t n = cache.record_count;

  // The data field's contribution per item, or per record when the field is not encoded.
  std::vector<double> value;
  std::vector<uint8_t> is_number, non_empty;
  std::vector<int32_t> error;
  const CacheField* data = t.has_data() ? &cache.fields[t.data.source] : nullptr;
  const RawColumn* raw = data && !data->encoded ? &data->raw : nullptr;
  if (data && !raw) {
    size_t items = data->items.size();
    value.assign(items, 0);
    is_number.assign(items, 0);
    non_empty.assign(items, 0);
    error.assign(items, 0);
    for (size_t c = 0; c < items; ++c) {
      const CacheItem& it = data->items[c];
      non_empty[c] = it.kind != ItemKind::kBlank;
      if (it.kind == ItemKind::kNumber) {
        value[c] = it.number;
        is_number[c] = 1;
      }
      if (it.kind == ItemKind::kError) error[c] = it.error;
    }
  }
  auto add = [&](Agg& a, size_t i) {
    ++a.records;
    if (raw) {
      switch (raw->kinds[i]) {
        case CellKind::kNumber:
          a.sum += raw->Number(i);
          ++a.numbers;
          ++a.count;
          break;
        case CellKind::kError:
          if (!a.error) a.error = static_cast<int32_t>(static_cast<uint32_t>(raw->payload[i]));
          ++a.count;
          break;
        case CellKind::kEmpty:
          break;
        default:
          ++a.count;
      }
    } else if (data) {
      uint32_t c = data->codes[i];
      a.sum += value[c];
      a.numbers += is_number[c];
      a.count += non_empty[c];
      if (error[c] && !a.error) a.error = error[c];
    }
  };

  // Few enough combinations of items for a table indexed by them: each record finds its
  // group there, and the groups take the order their first records come in. Otherwise
  // the records are sorted by the display positions of their items and each run of equal
  // keys is one group, in display order: no hash table, whose cache misses were most of
  // the grouping's time. Both add each group's values in record order.
  uint64_t radix = 1;
  bool fits = true;
  for (int f : axis) {
    uint64_t items = std::max<uint64_t>(cache.fields[f].items.size(), 1);
    fits = fits && radix <= (uint64_t{1} << 62) / items;
    radix *= items;
  }
  const bool indexed = fits && (g_grouping == Grouping::kChosen ? Dense(radix, n)
                                                                : g_grouping == Grouping::kIndexed);
  auto fetch = [&](size_t i) {
    if (raw) {
      __builtin_prefetch(&raw->kinds[i]);
      __builtin_prefetch(&raw->payload[i]);
    } else if (data) {
      data->codes.Prefetch(i);
    }
  };
  if (!indexed) return GroupSorted(t, axis, BitWidth(n), add, fetch);

  std::vector<uint64_t> keys(n, 0);  // the item codes as one number
  uint64_t tail_key = 0;
  bool tail = cache.tail_count > 0;
  for (int f : axis) {
    const CacheField& cf = cache.fields[f];
    uint64_t items = std::max<uint64_t>(cf.items.size(), 1);
    std::vector<uint8_t> hidden(items, 0);
    for (size_t c = 0; c < t.fields[f].hidden.size(); ++c) hidden[c] = t.fields[f].hidden[c];
    cf.codes.ForEach([&](size_t i, uint32_t c) {
      uint64_t& k = keys[i];
      if (k != kExcluded) k = hidden[c] ? kExcluded : k * items + c;
    });
    if (tail) {
      uint32_t c = static_cast<uint32_t>(cf.blank_code);
      if (hidden[c]) {
        tail = false;
      } else {
        tail_key = tail_key * items + c;
      }
    }
  }

  Groups g;
  std::vector<uint32_t> ids(radix, kNoGroup);
  auto group_of = [&](uint64_t key, int64_t record) {
    uint32_t& id = ids[key];
    if (id == kNoGroup) {
      id = static_cast<uint32_t>(g.aggs.size());
      g.aggs.emplace_back();
      g.record.push_back(record);
    }
    return id;
  };
  for (size_t i = 0; i < n; ++i) {
    if (keys[i] == kExcluded) continue;
    Agg& a = g.aggs[group_of(keys[i], static_cast<int64_t>(i))];
    add(a, i);
  }
  if (tail) g.aggs[group_of(tail_key, -1)].records += cache.tail_count;
  return g;
}

uint32_t CodeAt(const CacheField& f, int64_t record) {
  return record < 0 ? static_cast<uint32_t>(f.blank_code) : f.codes[static_cast<size_t>(record)];
}

// The distinct item combinations of `fields` among the groups, in display order; `leaf`
// receives each group's index among them.
Leaves LeavesOf(PivotTableState& t, const std::vector<int>& fields, const Groups& g,
                std::vector<uint32_t>* leaf) {
  size_t count = g.record.size(), w = fields.size();
  leaf->assign(count, 0);
  Leaves leaves;
  leaves.width = w;
  leaves.codes.reserve(count * w);
  if (w == 0) {
    leaves.count = 1;
    return leaves;
  }
  // Groups in display order over these fields alone are the leaves themselves.
  if (g.in_display_order && w == t.row_fields.size() + t.column_fields.size()) {
    leaves.count = count;
    leaves.codes.resize(count * w);
    for (size_t j = 0; j < w; ++j) {
      const CacheField& cf = t.cache.fields[fields[j]];
      constexpr size_t kAhead = 16;  // the records' codes are far apart: fetched ahead
      for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count && g.record[i + kAhead] >= 0) {
          cf.codes.Prefetch(static_cast<size_t>(g.record[i + kAhead]));
        }
        leaves.codes[i * w + j] = CodeAt(cf, g.record[i]);
      }
    }
    for (uint32_t i = 0; i < count; ++i) (*leaf)[i] = i;
    return leaves;
  }
  std::vector<uint32_t> pos(count * w);
  for (size_t j = 0; j < w; ++j) {
    const CacheField& cf = t.cache.fields[fields[j]];
    t.Order(fields[j]);
    const std::vector<uint32_t>& position = t.fields[fields[j]].position;
    for (size_t i = 0; i < count; ++i) pos[i * w + j] = position[CodeAt(cf, g.record[i])];
  }
  std::vector<uint32_t> index(count);
  for (uint32_t i = 0; i < count; ++i) index[i] = i;
  auto less = [&](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(&pos[a * w], &pos[a * w] + w, &pos[b * w], &pos[b * w] + w);
  };
  // The positions as one number, when all of them fit into 64 bits, sort much faster.
  uint64_t radix = 1;
  bool packed = true;
  for (size_t j = 0; j < w && packed; ++j) {
    uint64_t items = std::max<uint64_t>(t.cache.fields[fields[j]].items.size(), 1);
    packed = radix <= ~uint64_t{0} / items;
    radix *= items;
  }
  if (packed) {
    std::vector<std::pair<uint64_t, uint32_t>> keyed(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t key = 0;
      for (size_t j = 0; j < w; ++j) {
        key = key * std::max<uint64_t>(t.cache.fields[fields[j]].items.size(), 1) + pos[i * w + j];
      }
      keyed[i] = {key, i};
    }
    // Groups made by sorting come in the display order of the row fields already.
    if (!std::is_sorted(keyed.begin(), keyed.end())) std::sort(keyed.begin(), keyed.end());
    for (uint32_t i = 0; i < count; ++i) index[i] = keyed[i].second;
  } else {
    std::sort(index.begin(), index.end(), less);
  }
  for (size_t n = 0; n < count; ++n) {
    uint32_t i = index[n];
    if (n == 0 || less(index[n - 1], i)) {
      for (size_t j = 0; j < w; ++j) {
        leaves.codes.push_back(t.fields[fields[j]].order[pos[i * w + j]]);
      }
      ++leaves.count;
    }
    (*leaf)[i] = static_cast<uint32_t>(leaves.count - 1);
  }
  return leaves;
}

// The lines of one axis: leaves, subtotals after each group of a field that keeps them
// (never for the innermost field), and the grand total.
std::vector<Line> Lines(const PivotTableState& t, const std::vector<int>& fields,
                        const Leaves& leaves, bool grand) {
  std::vector<Line> lines;
  size_t w = fields.size(), n = leaves.count;
  if (w == 0) {
    if (t.has_data()) lines.push_back(Line{Line::kTotal, 0, 0, 0, 0, 0, 1});
    return lines;
  }
  auto differ_at = [&](size_t a, size_t b) {  // the first level where two leaves differ
    size_t j = 0;
    while (j < w && leaves[a][j] == leaves[b][j]) ++j;
    return j;
  };
  // Reserved exactly: growing by doubling held the old and the new array at once, at
  // the program's peak of memory.
  size_t count = n + (grand && t.has_data());
  for (size_t i = 0; i < n && t.has_data() && w >= 2; ++i) {
    size_t next = i + 1 == n ? 0 : differ_at(i, i + 1);
    for (size_t j = 0; j + 1 < w; ++j) count += t.fields[fields[j]].subtotals && next <= j;
  }
  lines.reserve(count);
  std::vector<size_t> start(w, 0);
  for (size_t i = 0; i < n; ++i) {
    size_t d = i == 0 ? 0 : differ_at(i - 1, i);
    for (size_t j = d; j < w; ++j) start[j] = i;
    const uint32_t i32 = static_cast<uint32_t>(i);
    lines.push_back(Line{Line::kLeaf, static_cast<uint16_t>(w - 1), static_cast<uint16_t>(w), 0,
                         i32, i32, i32 + 1});
    if (!t.has_data() || w < 2) continue;
    size_t next = i + 1 == n ? 0 : differ_at(i, i + 1);
    for (size_t j = w - 1; j-- > 0;) {
      if (!t.fields[fields[j]].subtotals || next > j) continue;
      lines.push_back(Line{Line::kSubtotal, static_cast<uint16_t>(j), static_cast<uint16_t>(j + 1),
                           0, i32, static_cast<uint32_t>(start[j]), i32 + 1});
    }
  }
  if (grand && t.has_data()) {
    lines.push_back(Line{Line::kGrand, 0, 0, 0, 0, 0, static_cast<uint32_t>(n)});
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    Line& l = lines[i];
    const Line& p = lines[i - 1];
    if (l.kind != Line::kLeaf && l.kind != Line::kSubtotal) continue;
    int r = 0;
    while (r < l.size && r < p.size && leaves[l.leaf][r] == leaves[p.leaf][r]) ++r;
    l.repeat = static_cast<uint16_t>(std::min(r, l.size - 1));
  }
  return lines;
}

class Writer {
 public:
  Writer(PivotTableState& t, Workbook& book)
      : t_(t), book_(book), ws_(*t.sheet), same_pool_(&ws_.strings() == t.cache.strings) {}

  void Text(int row, int col, std::string_view text, uint16_t style = 0) {
    ws_.SetText(row, col, text, style);
  }
  void Label(int row, int col, int field, uint32_t code) {
    const CacheItem& item = t_.cache.fields[field].items[code];
    switch (item.kind) {
      case ItemKind::kNumber:
        ws_.Set(row, col, Cell::Number(item.number, NumberStyle(item.num_fmt)));
        break;
      case ItemKind::kBool:
        ws_.Set(row, col, Cell::Bool(item.boolean));
        break;
      case ItemKind::kError:
        ws_.Set(row, col, Cell::Error(item.error));
        break;
      default:
        ws_.Set(row, col, Cell::Text(CaptionId(field, code, false)));
    }
  }
  void Total(int row, int col, int field, uint32_t code) {
    ws_.Set(row, col, Cell::Text(CaptionId(field, code, true)));
  }
  void Value(int row, int col, const Agg& a, uint16_t style) {
    bool sum = t_.data.function == DataFunction::kSum;
    if (a.error && sum) {
      ws_.Set(row, col, Cell::Error(a.error, style));
    } else if (sum ? a.numbers > 0 : a.count > 0) {
      ws_.Set(row, col, Cell::Number(sum ? a.sum : static_cast<double>(a.count), style));
    } else if (!t_.null_string.empty()) {
      Text(row, col, t_.null_string, style);
    }
  }
  uint16_t NumberStyle(uint16_t num_fmt) {
    if (num_fmt == 0) return 0;
    return book_.styles().AddFormat(CellFormat{0, 0, num_fmt});
  }

 private:
  // The pool id of an item's caption (or of "<caption> Total"), interned once per item:
  // a long table repeats the same labels on many rows.
  uint32_t CaptionId(int field, uint32_t code, bool total) {
    // A text item's caption is a text of the source's pool, which is the sheet's too when
    // the table is in the source's workbook.
    const CacheItem& item = t_.cache.fields[field].items[code];
    if (!total && item.kind == ItemKind::kText && same_pool_) return item.text;
    std::vector<uint32_t>& ids = (total ? total_ids_ : caption_ids_)[field];
    if (ids.empty()) ids.assign(t_.cache.fields[field].items.size(), kNoGroup);
    if (ids[code] == kNoGroup) {
      std::string caption =
          ItemCaption(t_.cache, t_.cache.fields[field].items[code], book_.styles());
      ids[code] = ws_.strings().Intern(total ? caption + " Total" : caption);
    }
    return ids[code];
  }

  PivotTableState& t_;
  Workbook& book_;
  Worksheet& ws_;
  const bool same_pool_;
  std::map<int, std::vector<uint32_t>> caption_ids_, total_ids_;  // by field, by code
};

void ClearArea(Worksheet& ws, const Area& a) {
  for (int c = a.first_col; c <= std::min(a.last_col, ws.max_col()); ++c) {
    int last = std::min(a.last_row, ws.column(c)->size());
    for (int r = a.first_row; r <= last; ++r) ws.Set(r, c, Cell{});
  }
}

// The shared items of a field, in code order; a field of a million texts copies them on
// several threads.
void SharedItems(const PivotCache& cache, const CacheField& cf, const StyleTable& styles,
                 std::vector<PivotSharedItem>* out) {
  const size_t n = cf.items.size();
  out->resize(n);
  constexpr size_t kPiece = 1 << 16;
  const int count = static_cast<int>((n + kPiece - 1) / kPiece);
  const int threads = parallel::WorkersFor(count, 8);
  parallel::RunOrdered<char>(
      count, threads, count,
      [&](int, int k, char&) {
        const size_t first = static_cast<size_t>(k) * kPiece, last = std::min(n, first + kPiece);
        for (size_t i = first; i < last; ++i) {
          const CacheItem& item = cf.items[i];
          PivotSharedItem& s = (*out)[i];
          s.kind = item.kind;
          if (item.kind == ItemKind::kError) s.text = ErrorText(item.error);
          if (item.kind == ItemKind::kText) s.text = cache.Text(item);
          s.number = item.number;
          // A number is shown as its first cell shows it.
          s.date = item.kind == ItemKind::kNumber && cf.contains_date &&
                   styles.IsDateFormat(item.num_fmt);
          s.boolean = item.boolean;
        }
      },
      [](int, char&) { return true; });
}

void FillDefinition(PivotTableState& t, const Layout& layout, const StyleTable& styles,
                    PivotTableDefinition* d) {
  std::vector<PivotFormat> formats = std::move(d->formats);  // outlast the layout
  *d = PivotTableDefinition{};
  d->formats = std::move(formats);
  d->name = t.name;
  d->source_sheet = t.source_sheet->name();
  d->source = t.source;
  size_t nf = t.cache.fields.size();
  d->cache_fields.resize(nf);
  d->fields.resize(nf);
  for (size_t f = 0; f < nf; ++f) {
    const CacheField& cf = t.cache.fields[f];
    FieldState& fs = t.fields[f];
    PivotCacheField& c = d->cache_fields[f];
    c.name = cf.name;
    c.contains_blank = cf.contains_blank;
    c.contains_string = cf.contains_string;
    c.contains_number = cf.contains_number;
    c.contains_integer = cf.contains_integer;
    c.contains_bool = cf.contains_bool;
    c.contains_error = cf.contains_error;
    c.min_value = cf.min_value;
    c.max_value = cf.max_value;
    c.contains_date = cf.contains_date;
    c.min_date = cf.min_date;
    c.max_date = cf.max_date;
    c.numbers_are_dates = cf.numbers_are_dates;
    if (cf.numbers_are_dates) c.num_fmt_id = cf.date_num_fmt;
    PivotFieldDefinition& p = d->fields[f];
    p.axis = fs.axis;
    p.data_field = t.data.source == static_cast<int>(f);
    p.default_subtotal = fs.subtotals;
    p.sort_ascending = fs.sort == pivot::SortOrder::kAscending;
    if (fs.axis == PivotAxis::kNone) continue;
    c.enumerated = true;
    SharedItems(t.cache, cf, styles, &c.items);
    p.has_items = true;
    const std::vector<uint32_t>& order = t.Order(static_cast<int>(f));
    p.items.reserve(order.size());
    p.hidden.reserve(order.size());
    for (uint32_t code : order) {
      p.items.push_back(static_cast<int>(code));
      p.hidden.push_back(code < fs.hidden.size() && fs.hidden[code]);
    }
  }
  d->row_fields = t.row_fields;
  d->column_fields = t.column_fields;
  auto lines = [&](const std::vector<Line>& in, const std::vector<int>& fields,
                   const Leaves& leaves, PivotLines* out) {
    size_t members = 0;
    for (const Line& l : in) members += l.kind == Line::kGrand ? 1 : l.size - l.repeat;
    out->Reserve(in.size(), members);
    std::vector<int> x;
    constexpr size_t kAhead = 16;  // positions fetched ahead, as for the labels
    for (size_t i = 0; i < in.size(); ++i) {
      if (i + kAhead < in.size()) {
        const Line& ahead = in[i + kAhead];
        for (int j = ahead.repeat; j < ahead.size; ++j) {
          __builtin_prefetch(&t.fields[fields[j]].position[leaves[ahead.leaf][j]]);
        }
      }
      const Line& l = in[i];
      x.clear();
      PivotLine::Type type = PivotLine::Type::kData;
      switch (l.kind) {
        case Line::kGrand:
          type = PivotLine::Type::kGrand;
          x.push_back(0);
          break;
        case Line::kTotal:
          break;
        case Line::kSubtotal:
        case Line::kLeaf:
          type = l.kind == Line::kSubtotal ? PivotLine::Type::kDefault : PivotLine::Type::kData;
          for (int j = l.repeat; j < l.size; ++j) {
            x.push_back(static_cast<int>(t.fields[fields[j]].position[leaves[l.leaf][j]]));
          }
      }
      out->Add(type, l.repeat, x);
    }
  };
  lines(layout.rows, t.row_fields, layout.row_leaves, &d->row_items);
  lines(layout.columns, t.column_fields, layout.column_leaves, &d->column_items);
  d->location = layout.location;
  d->first_header_row = 1;
  d->first_data_row = layout.data_row - layout.location.first_row;
  d->first_data_col = layout.data_col - layout.location.first_col;
  d->has_data_field = t.has_data();
  if (t.has_data()) {
    d->data_caption = t.data.caption;
    d->data_source_field = t.data.source;
    d->data_function = t.data.function;
    d->data_num_fmt_id = t.data.num_fmt;
  }
  d->row_grand = t.row_grand;
  d->column_grand = t.column_grand;
  d->missing_caption = t.null_string;
}

}  // namespace

void SetGrouping(Grouping grouping) { g_grouping = grouping; }

LayoutRefusal LayOut(PivotTableState& t, Workbook& book) {
  Phase phase("pivot layout");
  if (std::string refusal = LabelRefusal(t); !refusal.empty()) return LayoutRefusal{refusal};
  std::vector<int> axis = t.row_fields;
  axis.insert(axis.end(), t.column_fields.begin(), t.column_fields.end());
  for (int f : axis) {
    t.cache.Encode(static_cast<size_t>(f));
    t.Order(f);  // the positions the records are grouped by
  }
  Groups groups = Group(t, axis);
  std::vector<uint32_t> row_leaf, col_leaf;
  Layout layout;
  layout.row_leaves = LeavesOf(t, t.row_fields, groups, &row_leaf);
  layout.column_leaves = LeavesOf(t, t.column_fields, groups, &col_leaf);
  std::vector<int64_t>().swap(groups.record);  // read for the leaves alone
  layout.rows = Lines(t, t.row_fields, layout.row_leaves, t.column_grand);
  layout.columns = Lines(t, t.column_fields, layout.column_leaves, t.row_grand);
  int k = static_cast<int>(t.row_fields.size()), m = static_cast<int>(t.column_fields.size());
  int label_cols = std::max(k, 1);
  layout.data_row = 2 + std::max(m, 1);
  layout.data_col = label_cols + 1;
  size_t nr = layout.row_leaves.count, nc = layout.column_leaves.count;
  auto axis_lines = [](const std::vector<Line>& lines, size_t leaves) {
    AxisLines counts;
    counts.lines = static_cast<double>(lines.size());
    counts.leaves = static_cast<double>(leaves);
    counts.subtotals = static_cast<double>(std::count_if(
        lines.begin(), lines.end(), [](const Line& l) { return l.kind == Line::kSubtotal; }));
    return counts;
  };
  const TableSize size = SizeOf(k, m, axis_lines(layout.rows, nr), axis_lines(layout.columns, nc));
  if (std::string refusal = LimitRefusal(t.name, size); !refusal.empty()) {
    return LayoutRefusal{std::move(refusal)};
  }
  const int last_row = static_cast<int>(size.last_row), last_col = static_cast<int>(size.last_col);
  layout.location = Area{1, 1, last_row, last_col};
  layout.valid = true;

  // The leaf matrix, then each row line summed over its leaf rows and each column line
  // over its leaf columns.
  // Each leaf cell has at most one group, so a table of one column whose groups are its
  // leaf rows in order takes the groups' aggregates as they are (adding one to a zero
  // aggregate changes no bit of it) and needs no second copy.
  bool leaf_order = nc == 1 && groups.aggs.size() == nr;
  for (size_t g = 0; g < groups.aggs.size() && leaf_order; ++g) leaf_order = row_leaf[g] == g;
  std::vector<Agg> leaf;
  if (leaf_order) {
    leaf = std::move(groups.aggs);
  } else {
    leaf.resize(nr * nc);
    for (size_t g = 0; g < groups.aggs.size(); ++g) {
      leaf[row_leaf[g] * nc + col_leaf[g]].Add(groups.aggs[g]);
    }
  }
  // The groups are summed up: their memory goes before the sheet's cells are made.
  groups = Groups{};
  std::vector<uint32_t>().swap(row_leaf);
  std::vector<uint32_t>().swap(col_leaf);

  Worksheet& ws = *t.sheet;
  if (t.layout.valid) ClearArea(ws, t.layout.location);
  Writer out(t, book);

  // Headers: the data caption, the field buttons, "Total" over a lone data column.
  if (t.has_data()) out.Text(1, 1, t.data.caption);
  int names_row = m == 0 ? 2 : m + 1;
  for (int j = 0; j < k; ++j) out.Text(names_row, j + 1, t.FieldName(t.row_fields[j]));
  for (int j = 0; j < m; ++j) out.Text(1, layout.data_col + j, t.FieldName(t.column_fields[j]));

  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const Line& l = layout.columns[c];
    int col = layout.data_col + static_cast<int>(c);
    switch (l.kind) {
      case Line::kLeaf:
        for (int j = l.repeat; j < m; ++j) {
          out.Label(2 + j, col, t.column_fields[j], layout.ColumnMember(l, j));
        }
        break;
      case Line::kSubtotal:
        out.Total(2 + l.level, col, t.column_fields[l.level], layout.ColumnMember(l, l.level));
        break;
      case Line::kGrand:
        out.Text(2, col, "Grand Total");
        break;
      case Line::kTotal:
        out.Text(2, col, "Total");
        break;
    }
  }

  // Room for every row of the table in each column the headers started.
  ws.ReserveRows(last_row);

  uint16_t data_style = t.has_data() ? out.NumberStyle(t.data.num_fmt) : 0;
  std::vector<Agg> line(nc);
  // The items of a long row field are met in display order, far from their code order:
  // the labels of a later line are fetched ahead, or each label waits on memory.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < layout.rows.size(); ++i) {
    if (i + kAhead < layout.rows.size()) {
      const Line& ahead = layout.rows[i + kAhead];
      if (ahead.kind == Line::kLeaf) {
        for (int j = ahead.repeat; j < k; ++j) {
          __builtin_prefetch(&t.cache.fields[t.row_fields[j]].items[layout.RowMember(ahead, j)]);
        }
      }
    }
    const Line& l = layout.rows[i];
    int row = layout.data_row + static_cast<int>(i);
    switch (l.kind) {
      case Line::kLeaf:
        for (int j = l.repeat; j < k; ++j)
          out.Label(row, j + 1, t.row_fields[j], layout.RowMember(l, j));
        break;
      case Line::kSubtotal:
        out.Total(row, l.level + 1, t.row_fields[l.level], layout.RowMember(l, l.level));
        break;
      case Line::kGrand:
        out.Text(row, 1, "Grand Total");
        break;
      case Line::kTotal:
        out.Text(row, 1, "Total");
        break;
    }
    if (!t.has_data()) continue;
    std::fill(line.begin(), line.end(), Agg{});
    for (size_t r = l.first; r < l.last && r < nr; ++r) {
      for (size_t c = 0; c < nc; ++c) line[c].Add(leaf[r * nc + c]);
    }
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      const Line& cl = layout.columns[c];
      Agg a;
      for (size_t x = cl.first; x < cl.last && x < nc; ++x) a.Add(line[x]);
      out.Value(row, layout.data_col + static_cast<int>(c), a, data_style);
    }
  }

  // The sums are in the cells: their memory goes before the definition is built.
  std::vector<Agg>().swap(leaf);

  t.layout = std::move(layout);
  t.fitted_widths.clear();
  if (t.autoformat) t.fitted_widths = AutofitColumns(t.layout.location, ws, book);
  if (!t.definition) t.definition = std::make_shared<PivotTableDefinition>();
  FillDefinition(t, t.layout, book.styles(), t.definition.get());
  // The definition holds the lines from here on: the layout keeps only where the table
  // lies, and a table of a million lines is not held twice.
  t.layout.rows = {};
  t.layout.columns = {};
  t.layout.row_leaves = {};
  t.layout.column_leaves = {};
  return {};
}

}  // namespace pivot

}  // namespace engine
