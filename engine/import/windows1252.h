// Byte decoding for imported text: Windows-1252 to UTF-8, and UTF-8 that falls back to
// Windows-1252 byte by byte where a sequence is not valid, so that no byte is lost.
#ifndef ENGINE_IMPORT_WINDOWS1252_H_
#define ENGINE_IMPORT_WINDOWS1252_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Appends [begin, end) decoded as Windows-1252 to `out` as UTF-8. The five bytes the code
// page leaves unassigned (0x81 0x8D 0x8F 0x90 0x9D) become U+0081 ... as Windows maps them.
void AppendWindows1252(std::string& out, const char* begin, const char* end);

// Appends [begin, end) to `out`: valid UTF-8 sequences as they are, every byte of an
// invalid or truncated sequence decoded alone as Windows-1252.
void AppendUtf8OrWindows1252(std::string& out, const char* begin, const char* end);

// The length of the valid UTF-8 sequence starting at `p` (1 to 4), or 0 when the bytes at
// `p` are not one (overlong forms, surrogates and code points past U+10FFFF included).
size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end);

bool IsValidUtf8(std::string_view text);

// The length of the longest start of [begin, end) that is valid UTF-8.
size_t ValidUtf8Prefix(const char* begin, const char* end);

// Characters (code points) of UTF-8 text.
size_t CountUtf8Characters(std::string_view text);

// UTF-16 code units of UTF-8 text, which the application's cell limit counts: a
// character beyond U+FFFF (most emoji) counts twice.
size_t CountUtf16Units(std::string_view text);

}  // namespace engine

#endif  // ENGINE_IMPORT_WINDOWS1252_H_
