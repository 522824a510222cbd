/*
 * Stores texts back to back in an arena and finds them again through a linear-probing hash table.
 * Interning probes from the hash's home slot and either returns the id found there or appends the
 * text, its entry and its slot together. Ids are positions in the entry list, so growing the table
 * or recoding texts moves slots and bytes but never renumbers.
 */
#include "engine/model/string_pool.h"

#include <cstddef>
#include <cstring>

namespace engine {

namespace {

uint64_t Load(const char* p, size_t n) {
  uint64_t v = 0;
  // n must be at most 8; the bytes not copied stay zero.
  std::memcpy(&v, p, n);
  return v;
}

}  // namespace

// A word-at-a-time multiplicative hash: field texts are short, and a byte loop was the
// import's largest cost.
uint32_t StringPool::Hash(std::string_view s) {
  const uint64_t k = 0x9E3779B97F4A7C15ull;
  // Seeding with the length tells apart texts whose zero-padded tails load alike, such as "a" and
  // "a" followed by a zero byte.
  uint64_t h = s.size() * k;
  const char* p = s.data();
  size_t n = s.size();
  while (n >= 8) {
    h = (h ^ Load(p, 8)) * k;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  if (n) {
    h = (h ^ Load(p, n)) * k;
    h ^= h >> 29;
  }
  h *= k;
  // Multiplication carries bits upward only, so the upper half is the better mixed one.
  return static_cast<uint32_t>(h >> 32);
}

StringPool::StringPool() : slots_(1024) {}

uint32_t StringPool::Intern(std::string_view text, uint32_t h) {
  // Masking works as a modulo because the slot count is a power of two: 1024, then doubled.
  size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.id_plus_one == 0) {
      uint32_t id = static_cast<uint32_t>(entries_.size());
      entries_.push_back({arena_.size(), static_cast<uint32_t>(text.size())});
      arena_.insert(arena_.end(), text.begin(), text.end());
      slot = Slot{h, id + 1};
      // The 513th text doubles 1024 slots to 2048. Free slots always remain, which is what ends
      // the probe loop; the slot reference is dead after this call.
      if (entries_.size() * 2 > slots_.size()) Grow();
      return id;
    }
    // The hash sits in the slot, so most mismatches never touch the entry or its text.
    if (slot.hash != h) continue;
    const Entry& e = entries_[slot.id_plus_one - 1];
    if (e.length == text.size() &&
        std::memcmp(arena_.data() + e.offset, text.data(), text.size()) == 0) {
      return slot.id_plus_one - 1;
    }
  }
}

void StringPool::RecodeFrom(uint32_t first,
                            const std::function<const std::string*(std::string_view)>& recode) {
  if (first >= entries_.size()) return;
  // Entries lie in the arena in id order, so everything before this offset belongs to smaller ids
  // and is copied unchanged.
  std::vector<char> arena(arena_.begin(),
                          arena_.begin() + static_cast<std::ptrdiff_t>(entries_[first].offset));
  // The new hash of each recoded text; the others keep the hash their slot holds.
  std::vector<std::pair<bool, uint32_t>> rehashed(entries_.size() - first, {false, 0});
  for (size_t id = first; id < entries_.size(); ++id) {
    // This still reads the old arena, as the entry is overwritten only below and the arenas are
    // swapped after the loop.
    std::string_view text = Get(static_cast<uint32_t>(id));
    const std::string* recoded = recode(text);
    if (recoded) {
      text = *recoded;
      rehashed[id - first] = {true, Hash(text)};
    }
    entries_[id] = {arena.size(), static_cast<uint32_t>(text.size())};
    arena.insert(arena.end(), text.begin(), text.end());
  }
  arena_.swap(arena);
  // A changed hash means a new home slot, and moving one slot in place could break another's probe
  // chain, so the table is rebuilt. The text count is unchanged, so the size still fits.
  std::vector<Slot> slots(slots_.size());
  size_t mask = slots.size() - 1;
  for (Slot s : slots_) {
    if (s.id_plus_one == 0) continue;
    uint32_t id = s.id_plus_one - 1;
    if (id >= first && rehashed[id - first].first) s.hash = rehashed[id - first].second;
    size_t i = s.hash & mask;
    while (slots[i].id_plus_one != 0) i = (i + 1) & mask;
    slots[i] = s;
  }
  slots_.swap(slots);
}

void StringPool::Grow() {
  std::vector<Slot> bigger(slots_.size() * 2);
  size_t mask = bigger.size() - 1;
  for (const Slot& s : slots_) {
    if (s.id_plus_one == 0) continue;
    size_t i = s.hash & mask;
    while (bigger[i].id_plus_one != 0) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots_.swap(bigger);
}

}  // namespace engine
