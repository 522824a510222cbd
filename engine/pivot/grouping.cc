// The two ways of grouping: an index of the item combinations when they are few, else
// sorting the records by their items' display positions.
#include "engine/pivot/grouping.h"

#include <algorithm>
#include <utility>

#include "engine/pivot/pivot_table.h"
#include "engine/pivot/release_pages.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine::pivot {

namespace {

Grouping g_grouping = Grouping::kChosen;

constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
constexpr uint64_t kExcluded = ~uint64_t{0};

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
  parallel::ForEachRange(n, piece, kMostWorkers, work);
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
Groups GroupSorted(const PivotTableState& t, const std::vector<int>& axis, int low_bits,
                   const Add& add, const Fetch& fetch) {
  const PivotCache& cache = *t.cache;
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
    const PivotCacheField& cf = cache.fields[f];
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
    const PivotCacheField& cf = cache.fields[axis[j]];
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
  // The keys are made: the items' positions (8 MB for a field of a million) go.
  std::vector<std::vector<uint64_t>>().swap(digits);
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
  // The sorted records go back to the system as their groups are made, half a megabyte
  // at a time: they and the groups are not both held whole.
  constexpr size_t kReleaseRecords = size_t{1} << 16;
  ForPieces(runs_of_buckets, 1, [&](int r, size_t, size_t) {
    const size_t run = static_cast<size_t>(r);
    const size_t lo = bucket_start[first_bucket(run)], hi = bucket_start[first_bucket(run + 1)];
    size_t out = group_start[run];
    bool tail_here = holds_tail(run);
    size_t released = lo * sizeof(uint64_t), next_release = lo + kReleaseRecords;
    for (size_t i = lo; i < hi;) {
      if (i >= next_release) {
        ReleasePages(packed, i, &released);
        next_release = i + kReleaseRecords;
      }
      const uint64_t key = packed[i] >> low_bits;
      if (tail_here && tail_key < key) {
        g.record[out] = kTailRecord;
        g.aggs[out++] = Aggregate{0, 0, 0, static_cast<int32_t>(cache.tail_count), 0};
        tail_here = false;
      }
      g.record[out] = static_cast<uint32_t>(packed[i] & low_mask);
      Aggregate a;
      for (; i < hi && (packed[i] >> low_bits) == key; ++i) {
        // The records of a group are far apart: their values are fetched ahead.
        constexpr size_t kAhead = 16;
        if (i + kAhead < hi) fetch(packed[i + kAhead] & low_mask);
        add(a, packed[i] & low_mask);
      }
      if (tail_here && tail_key == key) {
        a.records += static_cast<int32_t>(cache.tail_count);
        tail_here = false;
      }
      g.aggs[out++] = a;
    }
    if (tail_here) {
      g.record[out] = kTailRecord;
      g.aggs[out] = Aggregate{0, 0, 0, static_cast<int32_t>(cache.tail_count), 0};
    }
  });
  return g;
}

}  // namespace

void SetGrouping(Grouping grouping) { g_grouping = grouping; }

Groups Group(const PivotTableState& t, const std::vector<int>& axis) {
  const PivotCache& cache = *t.cache;
  size_t n = cache.record_count;

  // The data field's contribution per item, or per record when the field is not encoded.
  std::vector<double> value;
  std::vector<uint8_t> is_number, non_empty;
  std::vector<int32_t> error;
  const PivotCacheField* data = t.has_data() ? &cache.fields[t.data.source] : nullptr;
  const RawColumn* raw = data && !data->encoded ? &data->raw : nullptr;
  if (data && !raw) {
    size_t items = data->items.size();
    value.assign(items, 0);
    is_number.assign(items, 0);
    non_empty.assign(items, 0);
    error.assign(items, 0);
    for (size_t c = 0; c < items; ++c) {
      const PivotCacheItem& it = data->items[c];
      non_empty[c] = it.kind != ItemKind::kBlank;
      if (it.kind == ItemKind::kNumber) {
        value[c] = it.number;
        is_number[c] = 1;
      }
      if (it.kind == ItemKind::kError) error[c] = it.error;
    }
  }
  auto add = [&](Aggregate& a, size_t i) {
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
    const PivotCacheField& cf = cache.fields[f];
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
  auto group_of = [&](uint64_t key, uint32_t record) {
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
    Aggregate& a = g.aggs[group_of(keys[i], static_cast<uint32_t>(i))];
    add(a, i);
  }
  if (tail)
    g.aggs[group_of(tail_key, kTailRecord)].records += static_cast<int32_t>(cache.tail_count);
  return g;
}

}  // namespace engine::pivot
