#include "engine/pivot/item_text.h"

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace engine::pivot {

namespace {

// The root collation, tailored:
// - the digit group moved ahead of space, punctuation and symbols (ICU does not move its
//   currency group behind the digits: currency signs other than "$", which the rules
//   place, stay ahead of them);
// - the ASCII punctuation in the application's order, right after the space;
// - hyphen-minus and apostrophe made ignorable (AppendSortKey breaks their ties).
// Strength secondary: case is ignored, accents count after the letters themselves.
constexpr char16_t kRules[] =
    u"[reorder digit space punct symbol]"
    u"&' '<'!'<'\"'<'#'<'$'<'%'<'&'<'('<')'<'*'<','<'.'<'/'<':'<';'<'?'<'@'"
    u"<'['<\\\\<']'<'^'<'_'<'`'<'{'<'|'<'}'<'~'<'+'<'<'<'='<'>'"
    u"&[last tertiary ignorable]='-'=''";

std::unique_ptr<icu::Collator> MakeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  icu::UnicodeString reason;
  // ICU's classes have an operator new that returns null when memory runs out.
  std::unique_ptr<icu::Collator> collator(
      new icu::RuleBasedCollator(icu::UnicodeString(kRules), where, reason, status));
  if (!collator) throw std::bad_alloc();
  if (U_SUCCESS(status)) collator->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
  // Out of memory is the run's "not enough memory", not a fault of the rules.
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("the item collation cannot be built: ") +
                             u_errorName(status));
  }
  return collator;
}

// Building the collation from its rules takes about as long as a small report's whole
// run: it is started on a thread of its own when the application starts
// (StartItemCollation), and the first sort waits for it, or builds it there and then.
struct CollatorBuild {
  std::mutex mutex;
  bool started = false;
  std::shared_future<std::shared_ptr<const icu::Collator>> collator;
};

CollatorBuild& TheCollatorBuild() {
  static CollatorBuild build;
  return build;
}

std::shared_ptr<const icu::Collator> BuildCollator() { return MakeCollator(); }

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
  thread_local std::vector<UChar> utf16;
  thread_local std::vector<uint8_t> bytes;
  utf16.resize(text.size() + 1);  // UTF-16 never needs more units than UTF-8 has bytes
  int32_t units = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &units, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) units = 0;
  const icu::Collator& collator = ItemCollator();
  if (bytes.size() < 64) bytes.resize(64);
  int32_t size =
      collator.getSortKey(utf16.data(), units, bytes.data(), static_cast<int32_t>(bytes.size()));
  if (size > static_cast<int32_t>(bytes.size())) {
    bytes.resize(size);
    size = collator.getSortKey(utf16.data(), units, bytes.data(), size);
  }
  // A key holds at least its closing 0 byte: none means the collator found no memory.
  if (size <= 0) throw std::bad_alloc();
  key->append(reinterpret_cast<const char*>(bytes.data()), size);  // ends in a 0 byte
  AppendHyphenTieBreak(text, key);
}

}  // namespace engine::pivot
