/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, with a char32_t as the common
 * form in between. Each direction puts U+FFFD in place of what it cannot decode and carries on, so
 * neither reports failure and malformed text does not survive a round trip.
 */
#include "automation/utf16.h"

namespace automation {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[*pos] and moves past it; a malformed sequence
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, past
// U+10FFFF) counts as one byte and gives U+FFFD.
char32_t DecodeUtf8(std::string_view text, size_t* pos) {
  // The caller must ensure that *pos is inside the text. Stepping past the lead byte at once means
  // every early return below has consumed exactly one byte.
  unsigned char lead = static_cast<unsigned char>(text[*pos]);
  ++*pos;
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  // C0 and C1 could only start overlong forms, and F5 upwards only values past U+10FFFF, so they
  // fall through to the replacement.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return kReplacement;
  }
  // Continuation bytes are read through a copy, and *pos follows only once the whole sequence is
  // accepted; after a failure they are decoded again on their own.
  size_t p = *pos;
  for (int i = 0; i < extra; ++i, ++p) {
    if (p >= text.size()) return kReplacement;
    unsigned char b = static_cast<unsigned char>(text[p]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest code point that needs each number of continuation bytes: E0 80 AF decodes to
  // 0x2F, below 0x800, and is refused as overlong.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  *pos = p;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = DecodeUtf8(text, &pos);
    if (c >= 0x10000) {
      // U+1F4CA leaves 0xF4CA, whose upper bits 0x3D give D83D and lower ten bits 0xCA give DCCA.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Only a starting size: one unit can take up to three bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low surrogate was used up with the high one, so it must not be visited again as a lone
      // one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // a lone surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace automation
