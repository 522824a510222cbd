/*
 * Finds the nearest line end with two bounded searches, then turns the pointer just past it back
 * into an input offset.
 */
#include "engine/import/line_start.h"

#include <cstring>

namespace engine {

uint64_t NextLineStart(std::string_view data, uint64_t base, uint64_t from, bool at_end) {
  constexpr uint64_t kNone = ~uint64_t{0};
  // Otherwise the unsigned subtraction below would wrap.
  if (from < base) from = base;
  if (from - base >= data.size()) return kNone;
  const char* p = data.data() + (from - base);
  const char* const end = data.data() + data.size();
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  // Stopping at the LF means a CR found here comes first: "a\rb\nc" from 0 gives 2.
  const char* cr =
      static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>((lf ? lf : end) - p)));
  const char* next;
  if (cr) {
    if (cr + 1 == end && !at_end) return kNone;
    next = cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1;
  } else if (lf) {
    next = lf + 1;
  } else {
    return kNone;
  }
  return base + static_cast<uint64_t>(next - data.data());
}

}  // namespace engine
