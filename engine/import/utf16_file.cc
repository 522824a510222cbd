/*
 * Turns raw UTF-16 bytes into UTF-8. The mark finder yields the byte order, which the caller
 * passes with the remaining bytes to the decoder; that walks them in 16-bit units, joins surrogate
 * pairs and leaves code points from U+0080 up to the encoder.
 */
#include "engine/import/utf16_file.h"

#include <cstdint>

namespace engine {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The lead byte carries the length and the top bits, each following byte six more: U+00E9 becomes
// C3 A9.
void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

Utf16Order FindUtf16Mark(std::string_view start) {
  if (start.starts_with("\xFF\xFE")) return Utf16Order::kLittleEndian;
  if (start.starts_with("\xFE\xFF")) return Utf16Order::kBigEndian;
  return Utf16Order::kNone;
}

void AppendUtf16AsUtf8(std::string& out, std::string_view bytes, Utf16Order order) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  const bool big = order == Utf16Order::kBigEndian;
  auto unit = [&](size_t i) -> uint32_t {
    uint32_t a = p[2 * i], b = p[2 * i + 1];
    // Any order but big-endian, kNone included, reads as little-endian.
    return big ? (a << 8 | b) : (b << 8 | a);
  };
  // ASCII needs half the input size; the extra eighth leaves room for some longer characters, so
  // 1000 bytes reserve 625.
  out.reserve(out.size() + bytes.size() / 2 + bytes.size() / 8);
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(unit(i + 1))) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      // Only this unit is replaced; the next one is decoded on its own turn.
      AppendCodePoint(out, kReplacement);
    } else {
      AppendCodePoint(out, u);
    }
  }
  if (bytes.size() % 2 != 0) AppendCodePoint(out, kReplacement);
}

}  // namespace engine
