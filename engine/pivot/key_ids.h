// Dense ids for 64-bit keys, by open addressing: a million distinct keys cost about one
// probe each, without a node allocation per entry. Ids are whatever the caller hands in
// for a new key, so the order they are given in never depends on the hashing.
#ifndef ENGINE_PIVOT_KEY_IDS_H_
#define ENGINE_PIVOT_KEY_IDS_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

namespace key_ids_internal {

// A table of at least 1,024 slots, a power of two, at most half full with `keys` keys.
inline size_t SlotsFor(size_t keys) {
  size_t cap = 1024;
  while (cap < keys * 2) cap *= 2;
  return cap;
}

// The bits of a 64-bit key mixed, for its home slot.
inline size_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<size_t>(x);
}

}  // namespace key_ids_internal

class KeyIds {
 public:
  // Sized for about `expected` keys; it grows past that as needed.
  explicit KeyIds(size_t expected = 0) {
    slots_.assign(key_ids_internal::SlotsFor(expected), Slot{});
  }
  // The id of `key`; `fresh` is taken (and returned) when the key is new.
  uint32_t FindOrAdd(uint64_t key, uint32_t fresh) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id == kFree) {
        s = Slot{key, fresh};
        ++count_;
        return fresh;
      }
      if (s.key() == key) return s.id;
    }
  }
  // A hint that `key` is looked up soon: a large table misses the cache at each lookup.
  void Prefetch(uint64_t key) const {
    __builtin_prefetch(&slots_[Hash(key) & (slots_.size() - 1)]);
  }

 private:
  static constexpr uint32_t kFree = 0xFFFFFFFFu;
  // A key beside its id, so that a lookup touches one cache line, in 12 bytes: the key
  // in two halves keeps the slot 4-byte aligned.
  struct Slot {
    Slot() = default;
    Slot(uint64_t key, uint32_t id_in)
        : low(static_cast<uint32_t>(key)), high(static_cast<uint32_t>(key >> 32)), id(id_in) {}
    uint64_t key() const { return uint64_t{high} << 32 | low; }
    uint32_t low = 0, high = 0;
    uint32_t id = kFree;
  };

  static size_t Hash(uint64_t key) { return key_ids_internal::Mix(key); }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    size_t mask = slots_.size() - 1;
    for (const Slot& o : old) {
      if (o.id == kFree) continue;
      size_t i = Hash(o.key()) & mask;
      while (slots_[i].id != kFree) i = (i + 1) & mask;
      slots_[i] = o;
    }
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// Dense ids for at most `most` 64-bit hashes, as KeyIds gives them for keys, in 8-byte
// slots (16 MB for a million, a third less) that keep 32 bits of each hash beside its id.
// A lookup may so answer the id of another hash that shares those bits and its probe
// (about one lookup in four billion): for a caller that checks every id found against
// what it hashed, as hashes of texts are checked anyway. It does not grow: the bits kept
// do not place a hash again.
class HashIds {
 public:
  explicit HashIds(size_t most) { slots_.assign(key_ids_internal::SlotsFor(most), Slot{}); }
  // The id of `hash`, or of a hash taken for it; `fresh` is taken (and returned) when
  // neither is there.
  uint32_t FindOrAdd(uint64_t hash, uint32_t fresh) {
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = Place(hash) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id == kFree) {
        s = Slot{tag, fresh};
        return fresh;
      }
      if (s.tag == tag) return s.id;
    }
  }
  // A hint that `hash` is looked up soon.
  void Prefetch(uint64_t hash) const {
    __builtin_prefetch(&slots_[Place(hash) & (slots_.size() - 1)]);
  }

 private:
  static constexpr uint32_t kFree = 0xFFFFFFFFu;
  struct Slot {
    uint32_t tag = 0;
    uint32_t id = kFree;
  };
  static size_t Place(uint64_t hash) { return key_ids_internal::Mix(hash); }
  std::vector<Slot> slots_;
};

}  // namespace engine

#endif  // ENGINE_PIVOT_KEY_IDS_H_
