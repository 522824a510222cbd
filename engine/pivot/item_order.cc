#include "engine/pivot/item_order.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/pivot/item_text.h"
#include "engine/pivot/release_pages.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine::pivot {

namespace {

// The built-in lists that order texts by the calendar, in the order they are tried.
struct CalendarList {
  int group;  // weekdays 0, months 1
  std::vector<const char*> names;
};
const std::vector<CalendarList>& CalendarLists() {
  static const std::vector<CalendarList> lists = {
      {0, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}},
      {0, {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"}},
      {1, {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}},
      {1,
       {"january", "february", "march", "april", "may", "june", "july", "august", "september",
        "october", "november", "december"}},
  };
  return lists;
}

// Where a text stands on the calendar lists: group (weekdays 0, months 1), position,
// and form (the short form ahead of the long one: "May" is both); -1 for other texts.
int CalendarRank(std::string_view text) {
  // Folding keeps the length of "sun" to "september" within 3 to 27 bytes.
  if (text.size() < 3 || text.size() > 27) return -1;
  // The names start with these letters; a text that starts with another ASCII character
  // is none of them (a character beyond ASCII may fold to one: "ſ" to "s").
  const unsigned char head = static_cast<unsigned char>(text[0]);
  if (head < 0x80 && !std::strchr("smtwfjaond", head | 0x20)) return -1;
  std::string folded = FoldCase(text);
  int form = 0;
  for (const CalendarList& list : CalendarLists()) {
    for (size_t p = 0; p < list.names.size(); ++p) {
      if (folded == list.names[p]) return (list.group * 16 + static_cast<int>(p)) * 2 + form % 2;
    }
    ++form;
  }
  return -1;
}

// A text item by its collation key; the key's first bytes are held here, so that most
// comparisons touch nothing else. 16 bytes, as a field of a million texts sorts a million
// of them: the item's code (a field has at most a sheet's rows of items, fewer than 2^22)
// and, above it, where its key lies in the field's key buffer, which holds each key after
// its length (7 bits a byte, low bits first).
struct TextEntry {
  static constexpr int kCodeBits = 22;
  uint64_t head;   // the key's first 8 bytes, big-endian, zero-padded
  uint64_t where;  // key offset << kCodeBits | code
  uint32_t code() const { return static_cast<uint32_t>(where & ((uint64_t{1} << kCodeBits) - 1)); }
  size_t offset() const { return static_cast<size_t>(where >> kCodeBits); }
};
static_assert(sizeof(TextEntry) == 16);

// The key at `offset` of a key buffer.
std::string_view KeyAt(const std::string& keys, size_t offset) {
  const char* p = keys.data() + offset;
  size_t size = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = static_cast<uint8_t>(*p++);
    size |= size_t{b & 0x7Fu} << shift;
    if (b < 0x80) break;
  }
  return {p, size};
}

struct NumberEntry {
  double value;
  uint32_t code;
};

// The text items of a run of item codes, keyed: those on the calendar lists by rank,
// the others by their collation keys, which `keys` holds (offsets into it).
struct KeyedTexts {
  std::vector<NumberEntry> calendar;
  std::vector<TextEntry> texts;
  std::string keys;
};

void KeyTexts(const PivotCache& cache, const PivotCacheField& field, uint32_t first, uint32_t last,
              KeyedTexts* out) {
  std::string key;  // one text's key
  for (uint32_t c = first; c < last; ++c) {
    const PivotCacheItem& item = field.items[c];
    if (item.kind != ItemKind::kText) continue;
    const std::string_view text = cache.Text(item);
    if (int rank = CalendarRank(text); rank >= 0) {
      out->calendar.push_back({static_cast<double>(rank), c});
      continue;
    }
    TextEntry e{0, uint64_t{out->keys.size()} << TextEntry::kCodeBits | c};
    key.clear();
    AppendSortKey(text, &key);
    for (size_t size = key.size();; size >>= 7) {
      out->keys.push_back(static_cast<char>(size < 0x80 ? size : (size & 0x7F) | 0x80));
      if (size < 0x80) break;
    }
    out->keys += key;
    for (size_t i = 0; i < 8; ++i) {
      e.head = e.head << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
    }
    out->texts.push_back(e);
  }
}

// Threads for keying the texts of a field of `items` items: keys cost a microsecond or
// so each, and a field of a few thousand is done before a thread would start.
int KeyThreads(size_t items) {
  if (items < 20000) return 1;
  return parallel::WorkersFor(static_cast<int>(items / 10000), 8);
}

// Elements merged or copied between two givings back of the pages passed.
constexpr size_t kReleaseStep = size_t{1} << 14;

// Gives back to the system the whole pages of `data`'s elements [from, to), which are not
// read again before they are written.
template <class T>
void ReleaseElements(T* data, size_t from, size_t to) {
  if (to > from) ReleaseRange(data + from, (to - from) * sizeof(T));
}

// Copies the `count` elements from `in` to `out`, giving the pages of `in` back as it goes.
template <class T>
void CopyReleasing(T* in, T* out, size_t count) {
  for (size_t i = 0; i < count; i += kReleaseStep) {
    const size_t end = std::min(count, i + kReleaseStep);
    std::copy(in + i, in + end, out + i);
    ReleaseElements(in, i, end);
  }
}

// Merges the sorted runs v[first, mid) and v[mid, last) into out[first, last), giving the
// pages of `v` back as the merge passes them: the two arrays are not both held whole.
template <class T, class Less>
void MergeReleasing(T* v, T* out, size_t first, size_t mid, size_t last, const Less& less) {
  size_t a = first, b = mid, o = first;
  while (a < mid && b < last) {
    const size_t a_from = a, b_from = b, stop = o + kReleaseStep;
    while (a < mid && b < last && o < stop) out[o++] = less(v[b], v[a]) ? v[b++] : v[a++];
    ReleaseElements(v, a_from, a);
    ReleaseElements(v, b_from, b);
  }
  CopyReleasing(v + a, out + o, mid - a);
  o += mid - a;
  CopyReleasing(v + b, out + o, last - b);
}

// Sorts `v` by `less`, a strict total order: in runs on several threads, merged pairwise.
// A total order allows one result, whatever the threads. The second array the merges
// write is touched only as it is filled, and the runs' pages go back as they are read,
// so a sort of a million items holds about one array of them, not two.
template <class T, class Less>
void SortInRuns(std::vector<T>& v, int threads, const Less& less) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
  const size_t n = v.size();
  if (threads < 2 || n < 50000) return std::sort(v.begin(), v.end(), less);
  std::vector<size_t> bounds;  // of the runs
  for (int k = 0; k <= threads; ++k) bounds.push_back(n * static_cast<size_t>(k) / threads);
  parallel::ForEachPiece(threads, threads, [&](int k) {
    std::sort(v.begin() + bounds[k], v.begin() + bounds[k + 1], less);
  });
  std::unique_ptr<T[]> other(new T[n]);  // default-initialized: no page written yet
  T* from = v.data();
  T* to = other.get();
  while (bounds.size() > 2) {
    const int runs = static_cast<int>(bounds.size()) - 1, pairs = (runs + 1) / 2;
    parallel::ForEachPiece(pairs, threads, [&](int p) {
      const size_t first = bounds[2 * p], mid = bounds[std::min(2 * p + 1, runs)],
                   last = bounds[std::min(2 * p + 2, runs)];
      MergeReleasing(from, to, first, mid, last, less);
    });
    std::swap(from, to);
    std::vector<size_t> next;
    for (size_t i = 0; i < bounds.size(); i += 2) next.push_back(bounds[i]);
    if (next.back() != n) next.push_back(n);
    bounds.swap(next);
  }
  if (from != v.data()) CopyReleasing(from, v.data(), n);
}

}  // namespace

std::vector<uint32_t> SortedItems(const PivotCache& cache, const PivotCacheField& field,
                                  bool ascending) {
  // Each kind is sorted on its own and the kinds joined in their order: numbers, texts on
  // the calendar lists, other texts, FALSE, TRUE, errors. A text's key is made once.
  std::vector<NumberEntry> numbers, errors;
  uint32_t bools[2] = {UINT32_MAX, UINT32_MAX};
  const uint32_t count = static_cast<uint32_t>(field.items.size());
  for (uint32_t c = 0; c < count; ++c) {
    const PivotCacheItem& item = field.items[c];
    switch (item.kind) {
      case ItemKind::kNumber:
        numbers.push_back({item.number, c});
        break;
      case ItemKind::kBool:
        bools[item.boolean ? 1 : 0] = c;
        break;
      case ItemKind::kError:
        errors.push_back({static_cast<double>(item.error), c});
        break;
      case ItemKind::kText:
      case ItemKind::kBlank:
        break;
    }
  }
  // The texts are keyed in runs of codes on several threads, and the runs joined in
  // code order: the entries are those of one run over all codes.
  const int threads = KeyThreads(count);
  std::vector<KeyedTexts> runs(static_cast<size_t>(threads));
  auto run_start = [&](int k) {
    return static_cast<uint32_t>(uint64_t{count} * static_cast<uint64_t>(k) /
                                 static_cast<uint64_t>(threads));
  };
  parallel::ForEachPiece(threads, threads, [&](int k) {
    KeyTexts(cache, field, run_start(k), run_start(k + 1), &runs[static_cast<size_t>(k)]);
  });
  // Room for all of them first: each run goes as it is joined, and no array is held
  // again at twice its size while it grows.
  size_t all_texts = 0, all_keys = 0;
  for (const KeyedTexts& run : runs) {
    all_texts += run.texts.size();
    all_keys += run.keys.size();
  }
  std::vector<NumberEntry> calendar = std::move(runs[0].calendar);
  std::vector<TextEntry> texts = std::move(runs[0].texts);
  std::string keys = std::move(runs[0].keys);
  texts.reserve(all_texts);
  keys.reserve(all_keys);
  for (size_t k = 1; k < runs.size(); ++k) {
    KeyedTexts& run = runs[k];
    calendar.insert(calendar.end(), run.calendar.begin(), run.calendar.end());
    const size_t base = keys.size();
    keys += run.keys;
    for (TextEntry& e : run.texts) e.where += uint64_t{base} << TextEntry::kCodeBits;
    texts.insert(texts.end(), run.texts.begin(), run.texts.end());
    run = KeyedTexts{};
  }
  auto by_value = [](const NumberEntry& a, const NumberEntry& b) {
    return a.value != b.value ? a.value < b.value : a.code < b.code;
  };
  std::sort(numbers.begin(), numbers.end(), by_value);
  std::sort(calendar.begin(), calendar.end(), by_value);
  std::sort(errors.begin(), errors.end(), by_value);
  SortInRuns(texts, threads, [&](const TextEntry& a, const TextEntry& b) {
    if (a.head != b.head) return a.head < b.head;
    const std::string_view ka = KeyAt(keys, a.offset()), kb = KeyAt(keys, b.offset());
    const size_t n = std::min(ka.size(), kb.size());
    int c = n > 8 ? std::memcmp(ka.data() + 8, kb.data() + 8, n - 8) : 0;
    if (c == 0 && ka.size() != kb.size()) c = ka.size() < kb.size() ? -1 : 1;
    // Texts the collation cannot tell apart ("ﬁ" and "fi"): by their bytes.
    if (c == 0) c = cache.Text(field.items[a.code()]).compare(cache.Text(field.items[b.code()]));
    return c != 0 ? c < 0 : a.code() < b.code();
  });

  std::vector<uint32_t> order;
  order.reserve(field.items.size());
  for (const NumberEntry& e : numbers) order.push_back(e.code);
  for (const NumberEntry& e : calendar) order.push_back(e.code);
  for (const TextEntry& e : texts) order.push_back(e.code());
  for (uint32_t code : bools) {
    if (code != UINT32_MAX) order.push_back(code);
  }
  for (const NumberEntry& e : errors) order.push_back(e.code);
  if (!ascending) std::reverse(order.begin(), order.end());
  if (field.blank_code >= 0) order.push_back(static_cast<uint32_t>(field.blank_code));
  return order;
}

}  // namespace engine::pivot
