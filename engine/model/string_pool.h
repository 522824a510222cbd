// Interned texts: each distinct text is stored once in one growing arena and named by a
// 32-bit id. Cells hold ids, so a million-row sheet needs no allocation per cell.
#ifndef ENGINE_MODEL_STRING_POOL_H_
#define ENGINE_MODEL_STRING_POOL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class StringPool {
 public:
  StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;
  StringPool(StringPool&&) = default;
  StringPool& operator=(StringPool&&) = default;

  // The id of `text`, adding it when new. Equal texts (byte for byte) share one id.
  uint32_t Intern(std::string_view text) { return Intern(text, Hash(text)); }
  // The same, with `hash` = Hash(text) computed before (on another thread, say).
  uint32_t Intern(std::string_view text, uint32_t hash);
  static uint32_t Hash(std::string_view text);
  // Cache hints for interning a text of hash `hash` soon, in three steps a few texts
  // apart: its slot, then the entry the slot names, then that entry's bytes. A large
  // pool misses the cache at each of them; the hints change nothing else.
  void PrefetchSlot(uint32_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  void PrefetchEntry(uint32_t hash) const {
    const Slot& s = slots_[hash & (slots_.size() - 1)];
    if (s.id_plus_one != 0 && s.hash == hash) __builtin_prefetch(&entries_[s.id_plus_one - 1]);
  }
  void PrefetchText(uint32_t hash) const {
    const Slot& s = slots_[hash & (slots_.size() - 1)];
    if (s.id_plus_one != 0 && s.hash == hash) {
      __builtin_prefetch(arena_.data() + entries_[s.id_plus_one - 1].offset);
    }
  }
  // Valid until the next Intern (the arena may move).
  std::string_view Get(uint32_t id) const {
    const Entry& e = entries_[id];
    return std::string_view(arena_.data() + e.offset, e.length);
  }
  size_t size() const { return entries_.size(); }

  // Replaces each text of id `first` or more for which `recode` returns a new text (it
  // returns nullptr to keep one), keeping every id. Distinct texts must stay distinct.
  void RecodeFrom(uint32_t first,
                  const std::function<const std::string*(std::string_view)>& recode);

 private:
  struct Entry {
    uint64_t offset;
    uint32_t length;
  };
  struct Slot {
    uint32_t hash = 0;
    uint32_t id_plus_one = 0;  // 0: free
  };
  void Grow();
  std::vector<char> arena_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // open addressing, kept at most half full
};

}  // namespace engine

#endif  // ENGINE_MODEL_STRING_POOL_H_
