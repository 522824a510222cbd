// Interned texts: each distinct text is stored once and named by a 32-bit id, ids given
// in the order texts are first interned. Cells hold ids, so a million-row sheet needs no
// allocation per cell.
//
// Texts and their entries never move once stored (the texts live in blocks, the entries
// in segments that double in size), so that other threads may look texts up while one
// thread interns more: see set_shared_reads.
#ifndef MODEL_STRING_POOL_H_
#define MODEL_STRING_POOL_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class StringPool {
 public:
  static constexpr uint32_t kNotFound = 0xFFFFFFFF;

  StringPool();
  ~StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;
  StringPool(StringPool&& other) noexcept;
  StringPool& operator=(StringPool&& other) noexcept;

  // The id of `text`, adding it when new. Equal texts (byte for byte) share one id.
  uint32_t Intern(std::string_view text) { return Intern(text, Hash(text)); }
  // The same, with `hash` = Hash(text) computed before (on another thread, say).
  uint32_t Intern(std::string_view text, uint32_t hash);
  // The id of `text` (of hash `hash`), or kNotFound. While shared reads are on it may run
  // on any thread, at the same time as Intern on one thread; it then finds every text
  // interned before it started and perhaps some interned since.
  uint32_t Find(std::string_view text, uint32_t hash) const;
  static uint32_t Hash(std::string_view text);
  // Cache hints for looking up a text of hash `hash` soon, in three steps a few texts
  // apart: its slot, then the entry the slot names, then that entry's bytes. A large
  // pool misses the cache at each of them; the hints change nothing else.
  void PrefetchSlot(uint32_t hash) const {
    const Table& t = *table_.load();
    __builtin_prefetch(&t.slots[hash & t.mask]);
  }
  void PrefetchEntry(uint32_t hash) const {
    if (const Entry* e = EntryAtHome(hash)) __builtin_prefetch(e);
  }
  void PrefetchText(uint32_t hash) const {
    if (const Entry* e = EntryAtHome(hash)) __builtin_prefetch(e->text());
  }

  // While on, the lookup table a growing pool leaves is kept while a reader may be in it,
  // so that a Find on another thread never reads freed memory: such Finds (and the
  // Prefetch hints) run within a Reading. Turning it off (with no reader left) frees
  // those tables.
  void set_shared_reads(bool on);
  class Reading {
   public:
    explicit Reading(const StringPool& pool) : pool_(pool) { pool_.readers_.fetch_add(1); }
    ~Reading() { pool_.readers_.fetch_sub(1); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    const StringPool& pool_;
  };
  // Frees the tables left by growth when no Reading is open; for the interning thread
  // to call now and then.
  void FreeUnreadTables();
  // Room in the lookup table for `texts` texts in all: interning that many grows it once
  // at most, here, rather than at each doubling on the way. A compact lookup is made
  // full first.
  void Reserve(size_t texts);

  // Gives back the lookup table of a pool that will intern few texts more (an import
  // has ended): the texts held now are then known by a small filter of their hashes,
  // and a later Intern or Find looks in a table of the texts it met since, then, unless
  // the filter rules the text out, scans the held texts. Equal texts still share one id.
  // After a few scans that found nothing the full table is built again. Not while
  // shared reads are on. Without the memory for the filter it keeps the full table.
  void CompactLookup() noexcept;
  // The full lookup table again, for a pool about to intern many texts (an import).
  void FullLookup();
  bool compact_lookup() const { return compact_; }

  std::string_view Get(uint32_t id) const {
    const Entry& e = EntryOf(id);
    return std::string_view(e.text(), e.length());
  }
  size_t size() const { return size_; }
  // Forgets every text, keeping the memory for the next ones: a pool used again and
  // again (one for each piece of a file) allocates nothing once it has grown.
  void Clear();

  // Replaces each text of id `first` or more for which `recode` returns a new text (it
  // returns nullptr to keep one), keeping every id. Distinct texts must stay distinct.
  // Not while shared reads are on.
  void RecodeFrom(uint32_t first,
                  const std::function<const std::string*(std::string_view)>& recode);

 private:
  // A text's address and length in one word, 8 bytes an entry: the address (user space
  // fits in 48 bits on the 64-bit platforms built for; a 32-bit one has room) shifted
  // up 16 bits, and the length, or kLongText for a text of as many bytes or more, whose
  // length is then in the 4 bytes before it.
  static constexpr uint32_t kLongText = 0xFFFF;
  struct Entry {
    uint64_t bits;
    static Entry Of(const char* text, size_t length) {
      return {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)) << 16 |
              (length < kLongText ? length : kLongText)};
    }
    const char* text() const { return reinterpret_cast<const char*>(bits >> 16); }
    size_t length() const {
      const uint32_t n = static_cast<uint32_t>(bits) & kLongText;
      if (n != kLongText) return n;
      uint32_t long_length;
      std::memcpy(&long_length, text() - sizeof long_length, sizeof long_length);
      return long_length;
    }
  };
  // Open addressing, kept at most half full. A slot holds hash << 32 | (id + 1), 0 when
  // free: one word, so that a reader sees a slot whole.
  struct Table {
    explicit Table(size_t size);
    size_t mask;
    std::unique_ptr<std::atomic<uint64_t>[]> slots;
  };
  // Entries of ids [kFirstSegment * (2^s - 1), kFirstSegment * (2^(s+1) - 1)) are in
  // segment s.
  static constexpr uint32_t kFirstSegment = 256;
  static constexpr int kSegments = 25;

  static int SegmentOf(uint32_t id, uint32_t* index) {
    const uint32_t q = id / kFirstSegment + 1;
    const int s = 31 - __builtin_clz(q);
    *index = id - kFirstSegment * ((uint32_t{1} << s) - 1);
    return s;
  }
  const Entry& EntryOf(uint32_t id) const {
    uint32_t index;
    const int s = SegmentOf(id, &index);
    return segments_[s][index];
  }
  // The entry in the slot of `hash`'s home when the slot holds that hash, else nullptr.
  const Entry* EntryAtHome(uint32_t hash) const {
    const Table& t = *table_.load();
    const uint64_t slot = t.slots[hash & t.mask].load(std::memory_order_acquire);
    if (slot == 0 || static_cast<uint32_t>(slot >> 32) != hash) return nullptr;
    return &EntryOf(static_cast<uint32_t>(slot) - 1);
  }
  uint32_t Append(std::string_view text);  // a new entry; returns its id
  Entry Store(std::string_view text);      // the text's bytes kept, and their entry
  void Insert(Table& table, uint64_t slot);
  void InsertAll(Table& table);  // every text, hashed again, into an empty table
  void Grow(size_t slots);       // to a table of `slots` slots, a power of two
  void Release();
  // The id of a text of id below sealed_ (compact lookup), or kNotFound.
  uint32_t FindSealed(std::string_view text, uint32_t hash) const;
  bool SealedMayHold(uint32_t hash) const;
  // The filter's word for `hash` and the bits it sets there.
  size_t FilterWord(uint32_t hash) const;
  static uint64_t FilterBits(uint32_t hash);

  size_t size_ = 0;
  std::unique_ptr<Entry[]> segments_[kSegments];
  std::vector<std::unique_ptr<char[]>> blocks_;  // the texts' bytes
  char* block_free_ = nullptr;                   // the room left in the last block
  size_t block_left_ = 0;
  std::atomic<Table*> table_;
  size_t used_ = 0;  // slots in use in the table
  // Compact lookup: the texts of ids below sealed_ are in the table only once a later
  // Intern met them; filter_ holds bits of all their hashes.
  bool compact_ = false;
  uint32_t sealed_ = 0;
  std::vector<uint64_t> filter_;
  mutable std::atomic<size_t> scanned_{0};  // entries scanned since the table was given back
  bool shared_reads_ = false;
  std::vector<std::unique_ptr<Table>> retired_;  // tables left while shared reads are on
  mutable std::atomic<int> readers_{0};          // Readings open
};

}  // namespace engine

#endif  // MODEL_STRING_POOL_H_
