// UTF-16 text files: the byte-order mark that tells them apart, and their decoding to
// the UTF-8 the import works in.
#ifndef ENGINE_IMPORT_UTF16_FILE_H_
#define ENGINE_IMPORT_UTF16_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

enum class Utf16Order { kNone, kLittleEndian, kBigEndian };

// The byte order a file starting with `start` announces with a UTF-16 byte-order mark
// (FF FE little-endian, FE FF big-endian), or kNone.
Utf16Order FindUtf16Mark(std::string_view start);

// Appends the UTF-16 text `bytes` (the mark already taken off) to `out` as UTF-8. A lone
// surrogate, and an odd byte at the end, each become U+FFFD, so that nothing is dropped
// without a trace.
void AppendUtf16AsUtf8(std::string& out, std::string_view bytes, Utf16Order order);

}  // namespace engine

#endif  // ENGINE_IMPORT_UTF16_FILE_H_
