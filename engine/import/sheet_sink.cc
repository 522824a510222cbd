/*
 * Turns parsed fields into typed cells, one at a time or a column run at a time for a piece parsed
 * elsewhere. The kind ConvertGeneral finds picks the cell: a text is exchanged for its pool id, a
 * number gets the style of its format. Both lookups go through tables kept in the sink, so
 * repeated texts and formats rarely or never reach the pool and the style table again. Decoding
 * comes after the cells are set, and works because they hold ids rather than bytes.
 */
#include "engine/import/sheet_sink.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/import/windows1252.h"

namespace engine {

namespace {

// Copies through memcpy because a field may start at any address; 8 bytes must be readable at `p`.
uint64_t Load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint32_t Load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// A constant-time hash of a text's length and its first, middle and last bytes, for the
// importer's cache of recent texts. Texts that differ only elsewhere share a slot, which
// costs a trip to the pool, never a wrong id: a hit is checked against the text.
uint64_t QuickHash(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t a, b;
  if (n >= 8) {
    // For 40 bytes the three loads cover bytes 0-7, 16-23 and 32-39.
    a = Load64(p) ^ (Load64(p + (n - 8) / 2) * 0x9E3779B97F4A7C15ull);
    b = Load64(p + n - 8);
  } else if (n >= 4) {
    // The two loads overlap below 8 bytes: for 5 they read bytes 0-3 and 1-4.
    a = Load32(p);
    b = Load32(p + n - 4);
  } else {
    a = n > 0 ? static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 : 0;
    b = n > 0 ? static_cast<unsigned char>(p[n - 1]) : 0;
  }
  uint64_t h = (a ^ (n * 0xC2B2AE3D27D4EB4Full)) * 0xFF51AFD7ED558CCDull;
  h ^= (b + (h >> 29)) * 0xC4CEB9FE1A85EC53ull;
  // The cache slot comes from the low bits, so the high half is folded into them.
  return h ^ (h >> 32);
}

// Equal texts of equal length `n`; short texts are the common case and need no call.
bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    // Stops short of the last 8 bytes, which the load below compares, overlapping if need be: for
    // 20 bytes, loads at 0 and 8, then at 12.
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (Load64(a + i) != Load64(b + i)) return false;
    }
    return Load64(a + n - 8) == Load64(b + n - 8);
  }
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

SheetSink::SheetSink(Worksheet& sheet, StyleTable& styles, NumberReading reading)
    : sheet_(sheet), styles_(styles), reading_(reading) {
  std::fill(std::begin(style_of_), std::end(style_of_), kNoStyle);
}

void SheetSink::Set(int row, int col, std::string_view text) {
  GeneralValue v = ConvertGeneral(text, reading_);
  switch (v.kind) {
    case GeneralValue::Kind::kText:
      sheet_.Set(row, col, Cell::Text(Intern(text)));
      break;
    case GeneralValue::Kind::kNumber:
      sheet_.Set(row, col, Cell::Number(v.number, Style(v.format)));
      break;
    case GeneralValue::Kind::kBool:
      sheet_.Set(row, col, Cell::Bool(v.boolean));
      break;
    case GeneralValue::Kind::kError:
      sheet_.Set(row, col, Cell::Error(v.error));
      break;
  }
}

uint32_t SheetSink::Intern(std::string_view text) {
  StringPool& pool = sheet_.strings();
  uint64_t h = QuickHash(text);
  Recent& r = recent_[h & (kRecentSlots - 1)];
  // An unused slot has hash and length 0, so the id tells it from a real entry. Lengths must match
  // before SameBytes, which reads that many bytes of both texts.
  if (r.hash == h && r.length == text.size() && r.id != 0xFFFFFFFF &&
      SameBytes(pool.Get(r.id).data(), text.data(), text.size())) {
    return r.id;
  }
  uint32_t id = pool.Intern(text);
  r = Recent{h, static_cast<uint32_t>(text.size()), id};
  return id;
}

void SheetSink::Merge(const ChunkSink& chunk, int row_offset, int line_offset) {
  for (const auto& [row, line] : chunk.record_lines()) {
    sheet_.NoteRecordLine(row + row_offset, line + line_offset);
  }
  const std::vector<uint32_t>& ids = chunk.shared_ids();
  // The styles in the order the cells would make them one by one.
  for (GeneralFormat format : chunk.formats_used()) Style(format);
  int col = 0;
  for (const ChunkSink::Column& c : chunk.columns()) {
    // Counted before the empty check, so that a column without cells still takes its number.
    ++col;
    const size_t n = c.kinds.size();
    if (n == 0) continue;
    bits_.resize(n);
    styles_of_run_.resize(n);
    bool styled = false;
    for (size_t k = 0; k < n; ++k) {
      uint64_t bits = c.bits[k];
      uint16_t style = 0;
      if (c.kinds[k] == CellKind::kText) {
        // A text's payload is an index into the chunk's ids until it is replaced here by the pool
        // id.
        bits = ids[bits];
      } else if (c.kinds[k] == CellKind::kNumber) {
        // Read without Style(), so formats_used() must name each number format of the chunk, or
        // kNoStyle would be stored.
        style = style_of_[c.formats[k]];
        styled |= style != 0;
      }
      bits_[k] = bits;
      styles_of_run_[k] = style;
    }
    sheet_.SetRun(col, row_offset + 1, n, c.kinds.data(), bits_.data(),
                  styled ? styles_of_run_.data() : nullptr);
  }
}

void SheetSink::DecodeAsWindows1252(uint32_t first) {
  std::string decoded;
  sheet_.strings().RecodeFrom(first, [&](std::string_view text) -> const std::string* {
    bool high = false;
    for (char c : text) high |= static_cast<unsigned char>(c) >= 0x80;
    // ASCII bytes read the same in both decodings.
    if (!high) return nullptr;
    decoded.clear();
    AppendWindows1252(decoded, text.data(), text.data() + text.size());
    return &decoded;
  });
}

// Registers a format on first use, so the order of first calls decides the order in which styles
// are added.
uint16_t SheetSink::Style(GeneralFormat format) {
  uint16_t& style = style_of_[static_cast<int>(format)];
  if (style == kNoStyle) {
    uint16_t num_fmt = styles_.AddNumberFormat(GeneralFormatCode(format));
    style = styles_.AddFormat(CellFormat{0, 0, num_fmt});
  }
  return style;
}

}  // namespace engine
