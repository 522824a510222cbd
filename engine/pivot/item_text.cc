#include "engine/pivot/item_text.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "engine/pivot/item_collation.h"

namespace engine::pivot {

namespace {

// The collation is made on a thread of its own when the application starts
// (StartItemCollation), and the first sort waits for it, or makes it there and then.
struct CollatorBuild {
  std::mutex mutex;
  bool started = false;
  std::shared_future<std::shared_ptr<const icu::Collator>> collator;
};

CollatorBuild& TheCollatorBuild() {
  static CollatorBuild build;
  return build;
}

std::shared_ptr<const icu::Collator> BuildCollator() { return MakeItemCollator(); }

const icu::Collator& ItemCollator() {
  static const std::shared_ptr<const icu::Collator> collator = [] {
    StartItemCollation();
    CollatorBuild& build = TheCollatorBuild();
    std::lock_guard<std::mutex> lock(build.mutex);
    return build.collator.get();
  }();
  return *collator;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Appends the tie-break: hyphens and apostrophes are ignored until two texts compare
// equal without them; then each one counts by its place (in characters) and itself, and
// a text without them has the shorter key and comes first.
void AppendHyphenTieBreak(std::string_view text, std::string* key) {
  uint32_t place = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // inside a character
    if (c == '-' || c == '\'') {
      uint32_t p = place < 0xFFFF ? place : 0xFFFF;
      key->push_back(static_cast<char>(p >> 8));
      key->push_back(static_cast<char>(p & 0xFF));
      key->push_back(c);
    }
    ++place;
  }
}

}  // namespace

void StartItemCollation() {
  CollatorBuild& build = TheCollatorBuild();
  std::lock_guard<std::mutex> lock(build.mutex);
  if (build.started) return;
  build.started = true;
  try {
    build.collator = std::async(std::launch::async, BuildCollator).share();
  } catch (const std::system_error&) {  // no thread: built by the first sort
    build.collator = std::async(std::launch::deferred, BuildCollator).share();
  }
}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  if (IsAscii(text)) {  // simple case folding of ASCII: A-Z to a-z, nothing else
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  out.clear();
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out.append(text.substr(start, i - start));
      continue;
    }
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    char buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    out.append(buffer, n);
  }
  return out;
}

void AppendSortKey(std::string_view text, std::string* key) {
  // The text in UTF-16 on the stack, or on the heap when it is long (a thread_local buffer
  // would end the process where its first use finds no memory to register its
  // destructor); UTF-16 never needs more units than UTF-8 has bytes.
  UChar stack_units[256];
  std::vector<UChar> heap_units;
  UChar* utf16 = stack_units;
  int32_t room = static_cast<int32_t>(std::size(stack_units));
  if (text.size() + 1 > std::size(stack_units)) {
    heap_units.resize(text.size() + 1);
    utf16 = heap_units.data();
    room = static_cast<int32_t>(heap_units.size());
  }
  int32_t units = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16, room, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) units = 0;
  const icu::Collator& collator = ItemCollator();
  // The key is written straight onto the end of `key`, in room enough for most texts,
  // and again in the room ICU asks for when that was too little.
  const size_t start = key->size();
  int32_t guess = 4 * units + 16;
  key->resize(start + guess);
  int32_t size =
      collator.getSortKey(utf16, units, reinterpret_cast<uint8_t*>(key->data() + start), guess);
  if (size > guess) {
    key->resize(start + size);
    size = collator.getSortKey(utf16, units, reinterpret_cast<uint8_t*>(key->data() + start), size);
  }
  // A key holds at least its closing 0 byte: none means the collator found no memory.
  if (size <= 0) {
    key->resize(start);
    throw std::bad_alloc();
  }
  key->resize(start + size);  // ends in a 0 byte
  AppendHyphenTieBreak(text, key);
}

}  // namespace engine::pivot
