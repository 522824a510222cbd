#include "engine/pivot/plain_item_text.h"

#include <array>
#include <cstdint>

namespace engine::pivot {

namespace {

// The ASCII characters in collation order: digits, white space, the space, the
// punctuation in the application's order, letters (upper case as lower). Control
// characters, hyphen and apostrophe are ignorable and not listed.
constexpr std::string_view kAsciiOrder =
    "0123456789\t\n\v\f\r !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>abcdefghijklmnopqrstuvwxyz";

// rank + 2 for each ASCII character (0 and 1 are the key's separators); 0 = ignorable.
constexpr std::array<uint8_t, 128> MakeWeights() {
  std::array<uint8_t, 128> w{};
  for (size_t i = 0; i < kAsciiOrder.size(); ++i) {
    w[static_cast<unsigned char>(kAsciiOrder[i])] = static_cast<uint8_t>(i + 2);
  }
  for (char c = 'A'; c <= 'Z'; ++c) w[static_cast<unsigned char>(c)] = w[c - 'A' + 'a'];
  return w;
}
constexpr std::array<uint8_t, 128> kWeights = MakeWeights();

// Decodes one UTF-8 character; a byte that does not start a well-formed one is taken
// alone as U+FFFD (-1 tells the caller to keep the byte as it is).
int32_t Next(std::string_view s, size_t* i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(*i);
  if (lead < 0x80) {
    ++*i;
    return lead;
  }
  int extra = lead >= 0xF0 && lead <= 0xF4   ? 3
              : lead >= 0xE0 && lead <= 0xEF ? 2
              : lead >= 0xC2 && lead <= 0xDF ? 1
                                             : 0;
  if (extra == 0 || *i + extra >= s.size()) {
    ++*i;
    return -1;
  }
  int32_t c = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) {
      ++*i;
      return -1;
    }
    c = (c << 6) | (byte(*i + k) & 0x3F);
  }
  static constexpr int32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*i;
    return -1;
  }
  *i += static_cast<size_t>(extra) + 1;
  return c;
}

void AppendUtf8(std::string* out, int32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Simple case folding for the scripts named in the header.
int32_t Fold(int32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c == 0xB5) return 0x3BC;  // micro sign -> mu
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;  // no simple fold
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs) return c % 2 == 1 ? c + 1 : c;
    return c % 2 == 0 ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

}  // namespace

std::string PlainFoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    int32_t c = Next(text, &i);
    if (c < 0) {
      out.append(text.substr(start, i - start));
    } else {
      AppendUtf8(&out, Fold(c));
    }
  }
  return out;
}

void AppendPlainSortKey(std::string_view text, std::string* key) {
  for (size_t i = 0; i < text.size();) {
    int32_t c = Next(text, &i);
    if (c < 0) c = 0xFFFD;
    if (c < 0x80) {
      if (kWeights[c]) key->push_back(static_cast<char>(kWeights[c]));
      continue;
    }
    // After every ASCII weight, by folded code point; no byte is 0 or 1.
    c = Fold(c);
    key->push_back(static_cast<char>(0xFE));
    key->push_back(static_cast<char>(2 + c / 62500));
    key->push_back(static_cast<char>(2 + c / 250 % 250));
    key->push_back(static_cast<char>(2 + c % 250));
  }
  key->push_back('\x01');
  key->push_back('\0');
  AppendHyphenTieBreak(text, key);
}

void AppendHyphenTieBreak(std::string_view text, std::string* key) {
  // Each hyphen and apostrophe by its place (in characters) and itself: a text without
  // them has the shorter key and comes first.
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

}  // namespace engine::pivot
