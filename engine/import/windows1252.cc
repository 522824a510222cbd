/*
 * Decodes bytes that are Windows-1252, UTF-8 or a mix of both into UTF-8, and validates and
 * measures UTF-8 text. One sequence check decides what counts as valid for both the mixed decoder
 * and the prefix scan, so the two agree. The decoders copy untouched stretches in one piece and
 * convert only the bytes between them. The counters look at lead bytes alone and expect text that
 * is already valid.
 */
#include "engine/import/windows1252.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Code points of the bytes 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Needs b >= 0x80, as a smaller byte would index before the table. Three bytes are enough because
// no code point here passes U+FFFF: 0x80 maps to U+20AC and is written E2 82 AC.
void AppendHighByte(std::string& out, unsigned char b) {
  uint32_t cp = b < 0xA0 ? kHighControls[b - 0x80] : b;
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

void AppendWindows1252(std::string& out, const char* begin, const char* end) {
  const char* run = begin;  // start of the pending ASCII run, copied in one piece
  for (const char* p = begin; p < end; ++p) {
    unsigned char b = static_cast<unsigned char>(*p);
    if (b < 0x80) continue;
    out.append(run, p);
    AppendHighByte(out, b);
    run = p + 1;
  }
  out.append(run, end);
}

// Reads *p before any length check, so p must be below end.
size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  unsigned char b = *p;
  if (b < 0x80) return 1;
  size_t avail = static_cast<size_t>(end - p);
  // C0 and C1 are left out because they could only start overlong forms.
  if (b >= 0xC2 && b <= 0xDF) return avail >= 2 && IsContinuation(p[1]) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    // The second byte is checked below, where its range depends on the lead byte.
    if (avail < 3 || !IsContinuation(p[2])) return 0;
    unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    unsigned char hi = b == 0xED ? 0x9F : 0xBF;  // no surrogates
    return p[1] >= lo && p[1] <= hi ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (avail < 4 || !IsContinuation(p[2]) || !IsContinuation(p[3])) return 0;
    unsigned char lo = b == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    return p[1] >= lo && p[1] <= hi ? 4 : 0;
  }
  return 0;
}

void AppendUtf8OrWindows1252(std::string& out, const char* begin, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  const auto* run = p;  // start of the pending valid run
  while (p < e) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t n = Utf8SequenceLength(p, e);
    if (n != 0) {
      p += n;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), reinterpret_cast<const char*>(p));
    AppendHighByte(out, *p);
    // Moves on by one byte only, so the rest of a broken sequence is tried afresh: E2 82 41 gives
    // U+00E2, U+201A and then a plain A.
    run = ++p;
  }
  out.append(reinterpret_cast<const char*>(run), reinterpret_cast<const char*>(e));
}

size_t ValidUtf8Prefix(const char* begin, const char* end) {
  const auto* b = reinterpret_cast<const unsigned char*>(begin);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  const auto* p = b;
  while (p < e) {
    // Eight ASCII bytes at a time: most of an export is ASCII.
    if (e - p >= 8) {
      uint64_t w;
      // Copying avoids an unaligned read through a cast pointer.
      std::memcpy(&w, p, 8);
      // The mask picks the top bit of each byte, so zero means all eight are ASCII in either byte
      // order.
      if ((w & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    size_t n = Utf8SequenceLength(p, e);
    if (n == 0) break;
    p += n;
  }
  return static_cast<size_t>(p - b);
}

bool IsValidUtf8(std::string_view text) {
  return ValidUtf8Prefix(text.data(), text.data() + text.size()) == text.size();
}

size_t CountUtf8Characters(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += !IsContinuation(static_cast<unsigned char>(c));
  return n;
}

size_t CountUtf16Units(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // F0 9F 98 80 adds 2 at F0 and nothing for the other three bytes.
    n += !IsContinuation(b) + (b >= 0xF0);  // a four-byte sequence is a surrogate pair
  }
  return n;
}

}  // namespace engine
