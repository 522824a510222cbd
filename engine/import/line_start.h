// Where a piece of a file parsed on its own begins and ends: at a line start, after a
// line end as the record parser takes it (CR, LF or CR LF). Searching for a line feed
// alone would read the whole rest of a file whose lines end in CR.
#ifndef ENGINE_IMPORT_LINE_START_H_
#define ENGINE_IMPORT_LINE_START_H_

#include <cstdint>
#include <string_view>

namespace engine {

// The offset of the line start after the first line end at or after `from` in `data`,
// which starts at input offset `base` and holds the rest of the input when `at_end`; ~0
// when `data` holds none, or when a CR ends `data` and the byte after it is not read yet.
uint64_t NextLineStart(std::string_view data, uint64_t base, uint64_t from, bool at_end);

}  // namespace engine

#endif  // ENGINE_IMPORT_LINE_START_H_
