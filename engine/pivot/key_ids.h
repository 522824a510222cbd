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

class KeyIds {
 public:
  // Sized for about `expected` keys; it grows past that as needed.
  explicit KeyIds(size_t expected = 0) {
    size_t cap = 1024;
    while (cap < expected * 2) cap *= 2;
    keys_.resize(cap);
    ids_.assign(cap, kFree);
  }
  // The id of `key`; `fresh` is taken (and returned) when the key is new.
  uint32_t FindOrAdd(uint64_t key, uint32_t fresh) {
    if ((count_ + 1) * 2 > keys_.size()) Grow();
    size_t mask = keys_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (ids_[i] == kFree) {
        keys_[i] = key;
        ids_[i] = fresh;
        ++count_;
        return fresh;
      }
      if (keys_[i] == key) return ids_[i];
    }
  }

 private:
  static constexpr uint32_t kFree = 0xFFFFFFFFu;

  static size_t Hash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
  }
  void Grow() {
    std::vector<uint64_t> old_keys = std::move(keys_);
    std::vector<uint32_t> old_ids = std::move(ids_);
    keys_.assign(old_keys.size() * 2, 0);
    ids_.assign(old_keys.size() * 2, kFree);
    size_t mask = keys_.size() - 1;
    for (size_t j = 0; j < old_keys.size(); ++j) {
      if (old_ids[j] == kFree) continue;
      size_t i = Hash(old_keys[j]) & mask;
      while (ids_[i] != kFree) i = (i + 1) & mask;
      keys_[i] = old_keys[j];
      ids_[i] = old_ids[j];
    }
  }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> ids_;
  size_t count_ = 0;
};

}  // namespace engine

#endif  // ENGINE_PIVOT_KEY_IDS_H_
