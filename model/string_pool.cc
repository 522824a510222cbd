#include "model/string_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace engine {

namespace {

uint64_t Load(const char* p, size_t n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

constexpr size_t kFirstTableSize = 1024;
// A compact lookup's filter has a word for each kSlotsPerFilterWord slots of the table it
// replaces: 16 bits or more for each text, four of them set by each, so that about one
// text in 300 that it does not hold is not ruled out.
constexpr size_t kSlotsPerFilterWord = 8;
// A compact lookup that has scanned this many times the held texts builds the full
// table again: the texts it meets are then too many for the filter to spare the scans.
constexpr size_t kScansBeforeFull = 4;
// Text blocks double from the first size up to the largest; a longer text gets a block
// of its own.
constexpr size_t kFirstBlockBytes = size_t{4} << 10;
constexpr size_t kLargestBlockBytes = size_t{1} << 20;

// The 128-bit product of a and b, its halves folded into one word.
uint64_t Fold(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ typedef unsigned __int128 Wide;
  const Wide r = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
#else
  const uint64_t r = a * (b | 1);
  return r ^ (r >> 29) ^ b;
#endif
}

// Equal bytes, `n` of each: inline for the short texts most fields hold.
bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return Load(a, 8) == Load(b, 8) && Load(a + n - 8, 8) == Load(b + n - 8, 8);
  }
  return n == 0 || Load(a, n) == Load(b, n);
}

// Whether an entry's text of `length` bytes at `stored` is `text`.
bool SameText(const char* stored, size_t length, std::string_view text) {
  return length == text.size() && SameBytes(stored, text.data(), text.size());
}

uint32_t SlotHash(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
uint32_t SlotId(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
uint64_t SlotOf(uint32_t hash, uint32_t id) { return uint64_t{hash} << 32 | (id + 1); }

}  // namespace

// A multiply-fold hash taking 16 bytes a step: field texts are short, hashing them was
// a large share of the import, and only the table's speed depends on the hash.
uint32_t StringPool::Hash(std::string_view s) {
  constexpr uint64_t k0 = 0xA0761D6478BD642Full, k1 = 0xE7037ED1A0B428DBull;
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t h = k0 ^ n;
  uint64_t a, b;
  if (n <= 16) {
    if (n >= 8) {
      a = Load(p, 8);
      b = Load(p + n - 8, 8);
    } else if (n >= 4) {
      a = Load(p, 4);
      b = Load(p + n - 4, 4);
    } else {
      a = n > 0 ? Load(p, n) : 0;
      b = 0;
    }
  } else {
    size_t left = n;
    while (left > 16) {
      h = Fold(Load(p, 8) ^ k1, Load(p + 8, 8) ^ h);
      p += 16;
      left -= 16;
    }
    a = Load(p + left - 16, 8);
    b = Load(p + left - 8, 8);
  }
  return static_cast<uint32_t>(Fold(k1 ^ n, Fold(a ^ k1, b ^ h)));
}

StringPool::Table::Table(size_t size) : mask(size - 1), slots(new std::atomic<uint64_t>[size]) {
  for (size_t i = 0; i < size; ++i) slots[i].store(0, std::memory_order_relaxed);
}

StringPool::StringPool() : table_(new Table(kFirstTableSize)) {}

StringPool::~StringPool() { Release(); }

void StringPool::Release() { delete table_.exchange(nullptr, std::memory_order_relaxed); }

StringPool::StringPool(StringPool&& other) noexcept : table_(nullptr) { *this = std::move(other); }

StringPool& StringPool::operator=(StringPool&& other) noexcept {
  if (this == &other) return *this;
  Release();
  size_ = other.size_;
  used_ = other.used_;
  compact_ = other.compact_;
  sealed_ = other.sealed_;
  filter_ = std::move(other.filter_);
  scanned_.store(other.scanned_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  for (int s = 0; s < kSegments; ++s) segments_[s] = std::move(other.segments_[s]);
  blocks_ = std::move(other.blocks_);
  block_free_ = other.block_free_;
  block_left_ = other.block_left_;
  table_.store(other.table_.exchange(new Table(kFirstTableSize), std::memory_order_relaxed),
               std::memory_order_relaxed);
  shared_reads_ = other.shared_reads_;
  retired_ = std::move(other.retired_);
  other.size_ = 0;
  other.used_ = 0;
  other.compact_ = false;
  other.sealed_ = 0;
  other.filter_.clear();
  other.blocks_.clear();
  other.block_free_ = nullptr;
  other.block_left_ = 0;
  other.shared_reads_ = false;
  other.retired_.clear();
  return *this;
}

StringPool::Entry StringPool::Store(std::string_view text) {
  const bool long_text = text.size() >= kLongText;
  const uint32_t length = static_cast<uint32_t>(text.size());
  const size_t need = text.size() + (long_text ? sizeof length : 0);
  if (need > block_left_) {
    const size_t doubled = blocks_.size() < 16 ? kFirstBlockBytes << blocks_.size() : SIZE_MAX;
    const size_t bytes = std::max(std::min(doubled, kLargestBlockBytes), need);
    std::unique_ptr<char[]> block(new char[bytes]);
    // An address above 48 bits would not fit an entry; no platform built for gives one.
    const uint64_t end = reinterpret_cast<uintptr_t>(block.get() + bytes);
    if (end >> 48 != 0) throw std::bad_alloc();
    blocks_.push_back(std::move(block));
    block_free_ = blocks_.back().get();
    block_left_ = bytes;
  }
  char* at = block_free_;
  if (long_text) {
    std::memcpy(at, &length, sizeof length);
    at += sizeof length;
  }
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  block_free_ += need;
  block_left_ -= need;
  return Entry::Of(at, text.size());
}

uint32_t StringPool::Append(std::string_view text) {
  const uint32_t id = static_cast<uint32_t>(size_);
  uint32_t index;
  const int s = SegmentOf(id, &index);
  if (!segments_[s]) segments_[s].reset(new Entry[size_t{kFirstSegment} << s]);
  segments_[s][index] = Store(text);
  ++size_;
  return id;
}

uint32_t StringPool::Intern(std::string_view text, uint32_t h) {
  Table& table = *table_.load(std::memory_order_relaxed);
  for (size_t i = h & table.mask;; i = (i + 1) & table.mask) {
    const uint64_t slot = table.slots[i].load(std::memory_order_relaxed);
    if (slot == 0) {
      // A compact lookup puts a held text it finds in the table too, so that it is
      // found there the next time.
      uint32_t id = compact_ ? FindSealed(text, h) : kNotFound;
      if (id == kNotFound) id = Append(text);
      // Released: a reader that sees the slot sees the entry and its bytes.
      table.slots[i].store(SlotOf(h, id), std::memory_order_release);
      ++used_;
      if (compact_ && !shared_reads_ &&
          scanned_.load(std::memory_order_relaxed) > kScansBeforeFull * (sealed_ + size_t{1})) {
        FullLookup();
      } else if (used_ * 2 > table.mask + 1) {
        Grow((table.mask + 1) * 2);
      }
      return id;
    }
    // The hash sits in the slot, so most mismatches never touch the entry or its text.
    if (SlotHash(slot) != h) continue;
    const Entry& e = EntryOf(SlotId(slot));
    if (SameText(e.text(), e.length(), text)) {
      return SlotId(slot);
    }
  }
}

uint32_t StringPool::Find(std::string_view text, uint32_t h) const {
  const Table& table = *table_.load();
  for (size_t i = h & table.mask;; i = (i + 1) & table.mask) {
    const uint64_t slot = table.slots[i].load(std::memory_order_acquire);
    if (slot == 0) return compact_ ? FindSealed(text, h) : kNotFound;
    if (SlotHash(slot) != h) continue;
    const Entry& e = EntryOf(SlotId(slot));
    if (SameText(e.text(), e.length(), text)) {
      return SlotId(slot);
    }
  }
}

uint32_t StringPool::FindSealed(std::string_view text, uint32_t h) const {
  if (!SealedMayHold(h)) return kNotFound;
  // Scanned in id order, by length and bytes (the entries hold no hash): the texts met
  // again after an import are most often its first ones (the headings, in a report's
  // captions).
  uint32_t id = 0;
  for (int s = 0; id < sealed_; ++s) {
    const Entry* e = segments_[s].get();
    const uint32_t n = std::min(kFirstSegment << s, sealed_ - id);
    for (uint32_t k = 0; k < n; ++k) {
      if (SameText(e[k].text(), e[k].length(), text)) {
        scanned_.fetch_add(k + 1, std::memory_order_relaxed);
        return id + k;
      }
    }
    scanned_.fetch_add(n, std::memory_order_relaxed);
    id += n;
  }
  return kNotFound;
}

// The word of the slots a text's home is among: the filter is filled in one pass over
// the table, word after word.
size_t StringPool::FilterWord(uint32_t hash) const {
  return (hash / kSlotsPerFilterWord) & (filter_.size() - 1);
}

uint64_t StringPool::FilterBits(uint32_t hash) {
  const uint64_t x = uint64_t{hash} * 0xC2B2AE3D27D4EB4Full;
  return uint64_t{1} << (x >> 58) | uint64_t{1} << ((x >> 52) & 63) |
         uint64_t{1} << ((x >> 46) & 63) | uint64_t{1} << ((x >> 40) & 63);
}

bool StringPool::SealedMayHold(uint32_t hash) const {
  const uint64_t bits = FilterBits(hash);
  return (filter_[FilterWord(hash)] & bits) == bits;
}

void StringPool::CompactLookup() noexcept {
  if (compact_ && size_ == sealed_) return;
  // Without the memory for the filter and the small table the full one is kept.
  std::unique_ptr<Table> small;
  try {
    FullLookup();  // the texts interned since the last time, with the rest
    filter_.assign((table_.load(std::memory_order_relaxed)->mask + 1) / kSlotsPerFilterWord, 0);
    small = std::make_unique<Table>(kFirstTableSize);
  } catch (const std::bad_alloc&) {
    if (!compact_) std::vector<uint64_t>().swap(filter_);
    return;
  }
  Table* old = table_.load(std::memory_order_relaxed);
  uint64_t* filter = filter_.data();
  const size_t slots = old->mask + 1;
  for (size_t i = 0; i < slots; ++i) {
    const uint64_t slot = old->slots[i].load(std::memory_order_relaxed);
    // Without a branch on whether the slot is free: about half of them are, at random.
    const uint64_t used = slot == 0 ? 0 : ~uint64_t{0};
    filter[FilterWord(SlotHash(slot))] |= FilterBits(SlotHash(slot)) & used;
  }
  table_.store(small.release());
  delete old;
  retired_.clear();
  used_ = 0;
  sealed_ = static_cast<uint32_t>(size_);
  compact_ = true;
  scanned_.store(0, std::memory_order_relaxed);
}

void StringPool::FullLookup() {
  if (!compact_) return;
  size_t slots = kFirstTableSize;
  while (size_ * 2 > slots) slots *= 2;
  auto full = std::make_unique<Table>(slots);
  InsertAll(*full);
  delete table_.exchange(full.release());
  std::vector<uint64_t>().swap(filter_);
  compact_ = false;
  sealed_ = 0;
  used_ = size_;
}

void StringPool::Clear() {
  size_ = 0;
  used_ = 0;
  compact_ = false;
  sealed_ = 0;
  filter_.clear();
  Table& table = *table_.load(std::memory_order_relaxed);
  for (size_t i = 0; i <= table.mask; ++i) table.slots[i].store(0, std::memory_order_relaxed);
  retired_.clear();
  if (blocks_.empty()) return;
  // The last block is the largest; its room is enough for most uses.
  std::unique_ptr<char[]> last = std::move(blocks_.back());
  const size_t bytes = static_cast<size_t>(block_free_ - last.get()) + block_left_;
  blocks_.clear();
  blocks_.push_back(std::move(last));
  block_free_ = blocks_.back().get();
  block_left_ = bytes;
}

void StringPool::set_shared_reads(bool on) {
  shared_reads_ = on;
  if (!on) retired_.clear();
}

void StringPool::Insert(Table& table, uint64_t slot) {
  size_t i = SlotHash(slot) & table.mask;
  while (table.slots[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & table.mask;
  table.slots[i].store(slot, std::memory_order_relaxed);
}

void StringPool::InsertAll(Table& table) {
  for (size_t id = 0; id < size_; ++id) {
    const uint32_t i = static_cast<uint32_t>(id);
    Insert(table, SlotOf(Hash(Get(i)), i));
  }
}

void StringPool::Reserve(size_t texts) {
  if (compact_) {
    if (shared_reads_) return;
    FullLookup();
  }
  size_t slots = table_.load(std::memory_order_relaxed)->mask + 1;
  if (texts * 2 <= slots) return;
  while (texts * 2 > slots) slots *= 2;
  Grow(slots);
}

void StringPool::Grow(size_t slots) {
  Table* old = table_.load(std::memory_order_relaxed);
  auto bigger = std::make_unique<Table>(slots);
  for (size_t i = 0; i <= old->mask; ++i) {
    const uint64_t slot = old->slots[i].load(std::memory_order_relaxed);
    if (slot != 0) Insert(*bigger, slot);
  }
  // Sequentially consistent with the readers' count: a reader that opens its Reading
  // after FreeUnreadTables has seen none open finds this table, not the old one.
  table_.store(bigger.release());
  if (shared_reads_) {
    retired_.emplace_back(old);
    FreeUnreadTables();
  } else {
    delete old;
  }
}

void StringPool::FreeUnreadTables() {
  if (!retired_.empty() && readers_.load() == 0) retired_.clear();
}

void StringPool::RecodeFrom(uint32_t first,
                            const std::function<const std::string*(std::string_view)>& recode) {
  FullLookup();
  // The new texts go into their entries first, each recoded id kept with its old and
  // new hashes.
  struct Recoded {
    uint32_t id, old_hash, new_hash;
  };
  std::vector<Recoded> recoded;
  for (size_t id = first; id < size_; ++id) {
    const std::string_view old_text = Get(static_cast<uint32_t>(id));
    const std::string* text = recode(old_text);
    if (!text) continue;
    uint32_t index;
    const int s = SegmentOf(static_cast<uint32_t>(id), &index);
    recoded.push_back({static_cast<uint32_t>(id), Hash(old_text), Hash(*text)});
    segments_[s][index] = Store(*text);
  }
  Table& table = *table_.load(std::memory_order_relaxed);
  // Many recoded texts: the table is filled again from the texts, one insert a text
  // instead of a removal and an insert, each missing the cache in a large pool.
  if (recoded.size() > size_ / 8) {
    for (size_t i = 0; i <= table.mask; ++i) table.slots[i].store(0, std::memory_order_relaxed);
    InsertAll(table);
    return;
  }
  const size_t mask = table.mask;
  auto at = [&](size_t i) -> std::atomic<uint64_t>& { return table.slots[i]; };
  for (const auto& [id, old_hash, new_hash] : recoded) {
    // Take the text's slot out (moving later slots of its run back, so that every slot
    // stays reachable from its home) and put it in under its new hash. The old bytes
    // stay in their block, unused.
    size_t i = old_hash & mask;
    while (SlotId(at(i).load(std::memory_order_relaxed)) != id) i = (i + 1) & mask;
    for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
      const uint64_t slot = at(j).load(std::memory_order_relaxed);
      if (slot == 0) break;
      const size_t home = SlotHash(slot) & mask;
      // The slot at j may move to i when its home is not cyclically within (i, j].
      const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      at(i).store(slot, std::memory_order_relaxed);
      i = j;
    }
    at(i).store(0, std::memory_order_relaxed);
    Insert(table, SlotOf(new_hash, id));
  }
}

}  // namespace engine
