#include "engine/model/string_pool.h"

#include <cstring>

namespace engine {

namespace {
uint32_t Hash(std::string_view s) {
  // FNV-1a, folded; good enough for field texts and fast on short strings.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<uint32_t>(h ^ (h >> 32));
}
}  // namespace

StringPool::StringPool() : slots_(1024, 0) {}

uint32_t StringPool::Intern(std::string_view text) {
  uint32_t h = Hash(text);
  size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == 0) {
      uint32_t id = static_cast<uint32_t>(entries_.size());
      entries_.push_back({arena_.size(), static_cast<uint32_t>(text.size()), h});
      arena_.insert(arena_.end(), text.begin(), text.end());
      slots_[i] = id + 1;
      if (entries_.size() * 2 > slots_.size()) Grow();
      return id;
    }
    const Entry& e = entries_[slot - 1];
    if (e.hash == h && e.length == text.size() &&
        std::memcmp(arena_.data() + e.offset, text.data(), text.size()) == 0) {
      return slot - 1;
    }
  }
}

void StringPool::Grow() {
  std::vector<uint32_t> bigger(slots_.size() * 2, 0);
  size_t mask = bigger.size() - 1;
  for (uint32_t id = 0; id < entries_.size(); ++id) {
    size_t i = entries_[id].hash & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = id + 1;
  }
  slots_.swap(bigger);
}

}  // namespace engine
