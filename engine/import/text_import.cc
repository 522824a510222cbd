#include "engine/import/text_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/import/general_format.h"
#include "engine/import/utf16.h"
#include "engine/import/windows1252.h"

namespace engine {

namespace {

// Input is parsed in slices of this size, so that rows can be reserved from the first
// slice's line length, and a file is read into a buffer of this size that is reused.
constexpr size_t kSliceBytes = size_t{4} << 20;

// Byte classes of the unquoted-field scan.
enum : uint8_t { kPlain = 0, kStop = 1, kHigh = 2 };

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
    a = Load64(p) ^ (Load64(p + (n - 8) / 2) * 0x9E3779B97F4A7C15ull);
    b = Load64(p + n - 8);
  } else if (n >= 4) {
    a = Load32(p);
    b = Load32(p + n - 4);
  } else {
    a = n > 0 ? static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 : 0;
    b = n > 0 ? static_cast<unsigned char>(p[n - 1]) : 0;
  }
  uint64_t h = (a ^ (n * 0xC2B2AE3D27D4EB4Full)) * 0xFF51AFD7ED558CCDull;
  h ^= (b + (h >> 29)) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 32);
}

// Equal texts of equal length `n`; short texts are the common case and need no call.
bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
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

// The cells of one piece of a file parsed on a worker: in the order parsed (row by row),
// rows counted from 1 within the piece, texts as ids of the piece's own pool.
struct ChunkCells {
  struct Entry {
    uint32_t row;
    uint16_t col;
    CellKind kind;
    uint8_t format;  // GeneralFormat of a number
    uint64_t bits;   // the number's bits, the text's id, the truth value or error code
  };
  std::vector<Entry> cells;
  StringPool strings;
  std::vector<uint32_t> hashes;  // StringPool::Hash of each text, for the merge
  int rows = 0;                  // records parsed
  int lines = 0;                 // line ends passed
  bool high = false;             // a byte above ASCII was met
  bool invalid_utf8 = false;     // ... and one of them belongs to no valid UTF-8 sequence
  bool ok = false;
  uint64_t begin = 0, end = 0;  // file offsets of its first record and past its last
};

// How the bytes of a field become text.
enum class Decoding {
  // Kept as read, and settled when the input ends: UTF-8 when every byte above ASCII
  // belongs to a valid UTF-8 sequence, else Windows-1252 (the pool's new texts are then
  // decoded in place). Both decodings map distinct byte strings to distinct texts, so
  // interning the bytes gives the ids, and the order of first use, of interning texts.
  kDeferred,
  kUtf8,         // UTF-8 with a byte of no valid sequence read as Windows-1252
  kWindows1252,  // decoded while parsing
};

class Importer {
 public:
  Importer(const TextImportOptions& options, Workbook& book, Worksheet& sheet, ImportError* error,
           Decoding decoding = Decoding::kDeferred)
      : options_(options),
        sheet_(sheet),
        styles_(book.styles()),
        error_(error),
        decoding_(decoding) {
    std::memset(classes_, kPlain, sizeof(classes_));
    for (int b = 0x80; b < 0x100; ++b) classes_[b] = kHigh;
    classes_[static_cast<unsigned char>(options.separator)] = kStop;
    classes_['\r'] = kStop;
    classes_['\n'] = kStop;
    std::fill(std::begin(style_of_), std::end(style_of_), kNoStyle);
    skip_records_ = std::max(options.start_row, 1) - 1;
  }

  // Parses the complete records at the start of `data` and sets their cells. When
  // `final` is false more bytes follow, and a record that reaches the end of `data` is
  // left for the next call: `*consumed` tells how many bytes were used. When `final` is
  // true everything is used. False on an error, with the error filled.
  bool Feed(std::string_view data, bool final, size_t* consumed);

  int records() const { return records_; }
  int line() const { return line_; }
  bool high() const { return high_; }
  bool invalid_utf8() const { return invalid_utf8_; }

  // Answers, when asked, whether the whole input is valid UTF-8: a field within the
  // cell limit as UTF-8 but not as Windows-1252 needs to know before the input ends.
  void set_input_check(std::function<bool()> input_is_utf8) {
    input_is_utf8_ = std::move(input_is_utf8);
  }

  // Parses into `chunk` instead of the sheet, stopping at the first record that starts
  // at or after `stop`. A piece after the file's start has no byte-order mark to read.
  void ParseInto(ChunkCells* chunk, const char* stop, bool at_start) {
    chunk_ = chunk;
    stop_ = stop;
    if (!at_start) started_ = true;
  }
  // Sets the cells of a piece parsed by another importer below the records so far, with
  // the same texts, formats and order of first use as parsing it here would give.
  void Merge(const ChunkCells& chunk);

  // Settles the texts once the input has ended (see Decoding::kDeferred): the pool's
  // texts from id `first_new_text` on are this import's.
  void Finish(uint32_t first_new_text);

 private:
  static constexpr uint16_t kNoStyle = 0xFFFF;
  enum class Step { kDone, kMore, kFailed };

  Step ParseField(const char*& p, const char* end, bool final, std::string_view* text);
  Step ParseQuoted(const char*& p, const char* end, bool final, std::string_view* text);
  void Append(const char* begin, const char* end) {
    switch (decoding_) {
      case Decoding::kDeferred:
        buffer_.append(begin, end);
        break;
      case Decoding::kUtf8:
        AppendUtf8OrWindows1252(buffer_, begin, end);
        break;
      case Decoding::kWindows1252:
        AppendWindows1252(buffer_, begin, end);
        break;
    }
  }
  // Notes the bytes of a field kept as read: does the input stay valid UTF-8?
  void NoteRawField(std::string_view text) {
    high_ = true;
    if (!invalid_utf8_ && input_utf8_ != 1 && !IsValidUtf8(text)) invalid_utf8_ = true;
  }
  bool InputIsUtf8() {
    if (input_utf8_ < 0) input_utf8_ = input_is_utf8_ && input_is_utf8_() ? 1 : 0;
    return input_utf8_ == 1;
  }
  // False, with the error filled, when `text` (more bytes than a cell holds characters)
  // is longer than a cell holds.
  bool CheckLength(std::string_view text, int line, int col);
  void SetCell(int row, int col, std::string_view text);
  uint32_t Intern(std::string_view text);
  // Where the unquoted field at `p` ends: at a separator, a line end or `end`; sets
  // `*high` when a byte above ASCII comes before it.
  const char* ScanField(const char* p, const char* end, bool* high) const;
  uint16_t Style(GeneralFormat format);
  bool Fail(std::string message, int line, int column,
            automation::Cause cause = automation::Cause::kUnspecified) {
    error_->message = std::move(message);
    error_->cause = cause;
    error_->line = line;
    error_->column = column;
    return false;
  }

  const TextImportOptions& options_;
  Worksheet& sheet_;
  StyleTable& styles_;
  ImportError* error_;
  uint8_t classes_[256];
  uint16_t style_of_[kGeneralFormatCount];
  bool started_ = false;  // the byte-order mark has been looked for
  Decoding decoding_;
  bool field_high_ = false;    // the field just parsed has a byte above ASCII
  bool high_ = false;          // kDeferred: a field had one
  bool invalid_utf8_ = false;  // kDeferred: a byte belonged to no valid UTF-8 sequence
  int input_utf8_ = -1;        // InputIsUtf8's answer, -1 before it is asked
  std::function<bool()> input_is_utf8_;
  int line_ = 1;          // physical line of the parse position
  int records_ = 0;       // records parsed, skipped ones included
  int skip_records_ = 0;  // records before the first imported one
  std::string buffer_;    // decoded text of the current field, reused
  // The pool ids of recently interned texts, by QuickHash: a text repeated down a column
  // (a warehouse, a category) is found here without hashing it byte by byte again.
  struct Recent {
    uint64_t hash = 0;
    uint32_t length = 0;
    uint32_t id = 0xFFFFFFFF;
  };
  static constexpr size_t kRecentSlots = 4096;
  std::vector<Recent> recent_ = std::vector<Recent>(kRecentSlots);
  ChunkCells* chunk_ = nullptr;  // set on a worker
  const char* stop_ = nullptr;
};

bool Importer::Feed(std::string_view data, bool final, size_t* consumed) {
  const char* p = data.data();
  const char* const end = p + data.size();
  *consumed = 0;
  if (!started_) {
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    if (!final && data.size() < 3 && std::string_view(kBom).starts_with(data)) return true;
    started_ = true;
    if (data.starts_with(kBom)) {
      decoding_ = Decoding::kUtf8;
      p += 3;
    }
  }
  const char sep = options_.separator;
  while (p < end) {
    if (stop_ && p >= stop_) {
      *consumed = static_cast<size_t>(p - data.data());
      return true;
    }
    const char* const record_start = p;
    const int record_line = line_;
    const int row = records_ + 1 - skip_records_;  // < 1 while skipping
    static_assert(kMaxRows == 1048576, "the message below names the limit");
    if (row > kMaxRows) {
      return Fail(
          "the file has more than 1,048,576 lines, and a sheet holds 1,048,576 lines including "
          "the headings",
          line_, 1, automation::Cause::kTooManyLines);
    }
    int col = 1;
    for (;;) {
      const int field_line = line_;
      std::string_view text;
      Step step = ParseField(p, end, final, &text);
      if (step == Step::kFailed) return Fail(error_->message, field_line, col, error_->cause);
      if (step == Step::kMore) {
        line_ = record_line;
        *consumed = static_cast<size_t>(record_start - data.data());
        return true;
      }
      if (field_high_ && decoding_ == Decoding::kDeferred) NoteRawField(text);
      if (!text.empty() && row >= 1) {
        // Only a field of more bytes than the limit can hold more characters.
        if (text.size() > static_cast<size_t>(kMaxCellText) &&
            !CheckLength(text, field_line, col)) {
          return false;
        }
        SetCell(row, col, text);
      }
      if (p == end || *p != sep) break;
      ++p;
      if (options_.merge_separators) {
        while (p < end && *p == sep) ++p;
      }
      if (++col > kMaxColumns) {
        return Fail("a line has more than " + std::to_string(kMaxColumns) +
                        " fields, more than a sheet holds",
                    line_, col, automation::Cause::kTooManyFields);
      }
    }
    // The record ends at a line end or at the end of the input.
    if (p < end) {
      if (*p == '\r') {
        if (p + 1 == end && !final) {  // a CR LF may be split across two slices
          line_ = record_line;
          *consumed = static_cast<size_t>(record_start - data.data());
          return true;
        }
        ++p;
        if (p < end && *p == '\n') ++p;
      } else {
        ++p;  // '\n'
      }
      ++line_;
    }
    ++records_;
  }
  *consumed = data.size();
  return true;
}

Importer::Step Importer::ParseField(const char*& p, const char* end, bool final,
                                    std::string_view* text) {
  if (p < end && options_.qualifier != '\0' && *p == options_.qualifier) {
    return ParseQuoted(p, end, final, text);
  }
  bool high = false;
  const char* q = ScanField(p, end, &high);
  if (q == end && !final) return Step::kMore;
  field_high_ = high;
  if (high && decoding_ != Decoding::kDeferred) {
    // Only text with bytes above ASCII needs a decoded copy.
    buffer_.clear();
    Append(p, q);
    *text = buffer_;
  } else {
    *text = std::string_view(p, static_cast<size_t>(q - p));
  }
  p = q;
  return Step::kDone;
}

const char* Importer::ScanField(const char* p, const char* end, bool* high) const {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a mask of the stops, and the bytes' top bits for non-ASCII.
  const __m128i sep = _mm_set1_epi8(options_.separator);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(v, sep),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    unsigned stop_mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    unsigned high_mask = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (stop_mask != 0) {
      unsigned before = (stop_mask & (0u - stop_mask)) - 1;  // bytes before the first stop
      if (high_mask & before) *high = true;
      return p + __builtin_ctz(stop_mask);
    }
    if (high_mask != 0) *high = true;
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    uint8_t k = classes_[static_cast<unsigned char>(*p)];
    if (k == kStop) break;
    if (k == kHigh) *high = true;
  }
  return p;
}

Importer::Step Importer::ParseQuoted(const char*& p, const char* end, bool final,
                                     std::string_view* text) {
  const char quote = options_.qualifier;
  const char* q = p + 1;
  int lines = 0;  // line ends inside the quotes
  bool high = false;
  buffer_.clear();
  for (;;) {
    const char* close =
        static_cast<const char*>(std::memchr(q, quote, static_cast<size_t>(end - q)));
    if (close == nullptr) {
      if (!final) return Step::kMore;
      error_->message =
          "a quoted field is not closed: its opening quote has no closing quote before the "
          "end of the file";
      error_->cause = automation::Cause::kUnclosedQuote;
      return Step::kFailed;
    }
    for (const char* c = q; c < close; ++c) {
      high |= static_cast<unsigned char>(*c) >= 0x80;
      if (*c == '\n' || (*c == '\r' && c + 1 < close && c[1] != '\n') ||
          (*c == '\r' && c + 1 == close)) {
        ++lines;
      }
    }
    Append(q, close);
    if (close + 1 == end && !final) return Step::kMore;  // the quote may be doubled
    if (close + 1 < end && close[1] == quote) {
      buffer_.push_back(quote);
      q = close + 2;
      continue;
    }
    q = close + 1;
    break;
  }
  // Text after the closing quote belongs to the field up to the next separator.
  const char* t = q;
  for (uint8_t k; t < end && (k = classes_[static_cast<unsigned char>(*t)]) != kStop; ++t) {
    high |= k == kHigh;
  }
  if (t == end && !final) return Step::kMore;
  Append(q, t);
  field_high_ = high;
  line_ += lines;
  *text = buffer_;
  p = t;
  return Step::kDone;
}

bool Importer::CheckLength(std::string_view text, int line, int col) {
  constexpr size_t kLimit = kMaxCellText;
  bool raw = decoding_ == Decoding::kDeferred && field_high_;
  if (raw && !invalid_utf8_ && CountUtf16Units(text) <= kLimit && !InputIsUtf8()) {
    invalid_utf8_ = true;  // within the limit as UTF-8, over it as Windows-1252
  }
  // Bytes kept as read that are settled as Windows-1252 are one character each.
  bool one_per_byte = raw && invalid_utf8_;
  size_t units = one_per_byte ? text.size() : CountUtf16Units(text);
  if (units <= kLimit) return true;
  size_t characters = one_per_byte ? text.size() : CountUtf8Characters(text);
  std::string counted = std::to_string(characters) + " characters";
  if (units != characters) {
    counted += " that count as " + std::to_string(units) +
               " (a character beyond U+FFFF, such as an emoji, counts twice)";
  }
  return Fail(
      "a field has " + counted + ", more than the " + std::to_string(kLimit) + " a cell holds",
      line, col);
}

void Importer::Finish(uint32_t first_new_text) {
  if (decoding_ != Decoding::kDeferred || !high_ || !invalid_utf8_) return;
  std::string decoded;
  sheet_.strings().RecodeFrom(first_new_text, [&](std::string_view text) -> const std::string* {
    bool high = false;
    for (char c : text) high |= static_cast<unsigned char>(c) >= 0x80;
    if (!high) return nullptr;
    decoded.clear();
    AppendWindows1252(decoded, text.data(), text.data() + text.size());
    return &decoded;
  });
}

uint16_t Importer::Style(GeneralFormat format) {
  uint16_t& style = style_of_[static_cast<int>(format)];
  if (style == kNoStyle) {
    uint16_t num_fmt = styles_.AddNumberFormat(GeneralFormatCode(format));
    style = styles_.AddFormat(CellFormat{0, 0, num_fmt});
  }
  return style;
}

void Importer::SetCell(int row, int col, std::string_view text) {
  GeneralValue v = ConvertGeneral(text);
  if (chunk_) {
    ChunkCells::Entry e{static_cast<uint32_t>(row), static_cast<uint16_t>(col), CellKind::kText, 0,
                        0};
    switch (v.kind) {
      case GeneralValue::Kind::kText:
        e.bits = chunk_->strings.Intern(text);
        break;
      case GeneralValue::Kind::kNumber:
        e.kind = CellKind::kNumber;
        e.format = static_cast<uint8_t>(v.format);
        std::memcpy(&e.bits, &v.number, sizeof e.bits);
        break;
      case GeneralValue::Kind::kBool:
        e.kind = CellKind::kBool;
        e.bits = v.boolean ? 1 : 0;
        break;
      case GeneralValue::Kind::kError:
        e.kind = CellKind::kError;
        e.bits = static_cast<uint32_t>(v.error);
        break;
    }
    chunk_->cells.push_back(e);
    return;
  }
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

uint32_t Importer::Intern(std::string_view text) {
  StringPool& pool = sheet_.strings();
  uint64_t h = QuickHash(text);
  Recent& r = recent_[h & (kRecentSlots - 1)];
  if (r.hash == h && r.length == text.size() && r.id != 0xFFFFFFFF &&
      SameBytes(pool.Get(r.id).data(), text.data(), text.size())) {
    return r.id;
  }
  uint32_t id = pool.Intern(text);
  r = Recent{h, static_cast<uint32_t>(text.size()), id};
  return id;
}

void Importer::Merge(const ChunkCells& chunk) {
  // The piece's texts in its order of first use: new ones get the ids a parse here would.
  // The texts of a piece are distinct and mostly met before, each lookup missing the
  // cache: the pool is told a few texts ahead what is coming (hints only, so the ids are
  // those of interning the texts one by one).
  StringPool& pool = sheet_.strings();
  const size_t n = chunk.strings.size();
  std::vector<uint32_t> ids(n);
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < n; ++i) {
    if (i + 3 * kAhead < n) pool.PrefetchSlot(chunk.hashes[i + 3 * kAhead]);
    if (i + 2 * kAhead < n) pool.PrefetchEntry(chunk.hashes[i + 2 * kAhead]);
    if (i + kAhead < n) pool.PrefetchText(chunk.hashes[i + kAhead]);
    ids[i] = pool.Intern(chunk.strings.Get(static_cast<uint32_t>(i)), chunk.hashes[i]);
  }
  for (const ChunkCells::Entry& e : chunk.cells) {
    const int row = records_ + static_cast<int>(e.row);
    switch (e.kind) {
      case CellKind::kText:
        sheet_.Set(row, e.col, Cell::Text(ids[e.bits]));
        break;
      case CellKind::kNumber: {
        double v;
        std::memcpy(&v, &e.bits, sizeof v);
        sheet_.Set(row, e.col, Cell::Number(v, Style(static_cast<GeneralFormat>(e.format))));
        break;
      }
      case CellKind::kBool:
        sheet_.Set(row, e.col, Cell::Bool(e.bits != 0));
        break;
      case CellKind::kError:
        sheet_.Set(row, e.col, Cell::Error(static_cast<int32_t>(e.bits)));
        break;
      case CellKind::kEmpty:
        break;
    }
  }
  records_ += chunk.rows;
  line_ += chunk.lines;
  high_ |= chunk.high;
  invalid_utf8_ |= chunk.invalid_utf8;
  started_ = true;
}

// Rows for the whole input, estimated from the records of the first slice; capacity that
// is never touched costs no memory.
void ReserveRows(Worksheet& sheet, const Importer& importer, size_t parsed_bytes,
                 uint64_t total_bytes) {
  if (importer.records() == 0 || parsed_bytes == 0 || total_bytes <= parsed_bytes) return;
  double per_record = static_cast<double>(parsed_bytes) / importer.records();
  double estimate = static_cast<double>(total_bytes) / per_record * 1.05 + 64;
  sheet.ReserveRows(static_cast<int>(std::min<double>(estimate, kMaxRows)));
}

// Pieces a large file is parsed in on several threads, and the bytes a worker reads past
// its piece's end to finish the record that crosses it.
constexpr uint64_t kChunkBytes = uint64_t{1} << 20;
constexpr uint64_t kChunkMargin = uint64_t{256} << 10;

// The offset just past the first line feed at or after `from` in `data` (which starts at
// file offset `base`), or ~0 when there is none.
uint64_t NextLineStart(const std::vector<char>& data, uint64_t base, uint64_t from) {
  if (from < base) from = base;
  if (from - base >= data.size()) return ~uint64_t{0};
  const char* p = data.data() + (from - base);
  const void* lf = std::memchr(p, '\n', data.size() - (from - base));
  if (!lf) return ~uint64_t{0};
  return base + static_cast<uint64_t>(static_cast<const char*>(lf) - data.data()) + 1;
}

// Parses piece `k` of the file: the records from the first line start at or after
// k * kChunkBytes up to the first line start at or after the next piece's. The piece is
// good (`ok`) when its records end exactly there; a quoted field holding a line break
// across the boundary, or any error, makes it not good, and the file is then parsed on
// from this piece in order.
void ParseChunk(int fd, uint64_t size, int k, Decoding decoding, const TextImportOptions& options,
                Workbook& book, Worksheet& sheet, ChunkCells* out) {
  const uint64_t nominal = static_cast<uint64_t>(k) * kChunkBytes;
  const uint64_t from = nominal == 0 ? 0 : nominal - 1;
  const uint64_t to = std::min(size, nominal + kChunkBytes + kChunkMargin);
  std::vector<char> data(to - from);
  for (size_t got = 0; got < data.size();) {
    ssize_t r = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(from + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    got += static_cast<size_t>(r);
  }
  const uint64_t begin = nominal == 0 ? 0 : NextLineStart(data, from, nominal - 1);
  const uint64_t next = nominal + kChunkBytes;
  const uint64_t end = next >= size ? size : NextLineStart(data, from, next - 1);
  if (begin == ~uint64_t{0} || end == ~uint64_t{0} || begin > end) return;
  out->begin = begin;
  out->end = end;
  out->cells.reserve(static_cast<size_t>(end - begin) / 10);  // a cell takes 10 bytes or more
  ImportError error;
  Importer importer(options, book, sheet, &error, decoding);
  const char* base = data.data() - from;  // file offset -> pointer
  importer.ParseInto(out, base + end, nominal == 0);
  size_t consumed = 0;
  std::string_view text(base + begin, static_cast<size_t>(to - begin));
  if (!importer.Feed(text, to == size, &consumed)) return;
  if (begin + consumed != end) return;
  out->rows = importer.records();
  out->lines = importer.line() - 1;
  out->high = importer.high();
  out->invalid_utf8 = importer.invalid_utf8();
  out->hashes.resize(out->strings.size());
  for (uint32_t i = 0; i < out->hashes.size(); ++i) {
    out->hashes[i] = StringPool::Hash(out->strings.Get(i));
  }
  out->ok = true;
}

// Imports the file in pieces parsed on workers and set into the sheet in file order by
// `main`, as long as the pieces are good. Returns the file offset the import reached (a
// record start; `size` when done).
uint64_t ImportChunks(Importer& main, int fd, uint64_t size, Decoding decoding,
                      const TextImportOptions& options, Workbook& book, Worksheet& sheet,
                      const std::function<void(double)>& progress) {
  const int count = static_cast<int>((size + kChunkBytes - 1) / kChunkBytes);
  const int threads =
      std::min({8, count, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))});
  if (count < 4 || threads < 2 || options.start_row > 1) return 0;

  // A window of pieces in flight: a worker starts piece k only when k < merged + window.
  // Setting the cells in order is the slower side, so a few pieces ahead keep it busy.
  const int window = threads / 2 + 1;
  std::vector<std::unique_ptr<ChunkCells>> done(static_cast<size_t>(count));
  std::mutex mu;
  std::condition_variable work_cv, done_cv;
  int next = 0, merged = 0;
  bool abort = false;
  auto worker = [&] {
    for (;;) {
      int k;
      {
        std::unique_lock<std::mutex> lock(mu);
        work_cv.wait(lock, [&] { return abort || next >= count || next < merged + window; });
        if (abort || next >= count) return;
        k = next++;
      }
      auto chunk = std::make_unique<ChunkCells>();
      ParseChunk(fd, size, k, decoding, options, book, sheet, chunk.get());
      std::lock_guard<std::mutex> lock(mu);
      done[static_cast<size_t>(k)] = std::move(chunk);
      done_cv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(worker);
  uint64_t reached = 0;
  bool reserved = false;
  for (int k = 0; k < count; ++k) {
    std::unique_ptr<ChunkCells> chunk;
    {
      std::unique_lock<std::mutex> lock(mu);
      done_cv.wait(lock, [&] { return done[static_cast<size_t>(k)] != nullptr; });
      chunk = std::move(done[static_cast<size_t>(k)]);
    }
    // A piece must start where the one before ended, and fit below the sheet's last row.
    if (!chunk->ok || chunk->begin != reached ||
        main.records() + static_cast<int64_t>(chunk->rows) > kMaxRows) {
      break;
    }
    main.Merge(*chunk);
    reached = chunk->end;
    {
      std::lock_guard<std::mutex> lock(mu);
      merged = k + 1;
      work_cv.notify_all();
    }
    if (!reserved) {
      ReserveRows(sheet, main, static_cast<size_t>(chunk->end), size);
      reserved = true;
    }
    if (progress) progress(static_cast<double>(k + 1) / count);
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    abort = true;
    work_cv.notify_all();
  }
  for (auto& t : pool) t.join();
  return reached;
}

std::string ErrnoText(int err) {
  switch (err) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "a folder on the path is not a directory";
    case ENXIO:
      return "is not a regular file (a socket or a device without a reader)";
    default: {
      std::string s = std::strerror(err);
      if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
      return s;
    }
  }
}

automation::Cause CauseOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return automation::Cause::kExportMissing;
    case EACCES:
    case EPERM:
      return automation::Cause::kExportUnreadable;
    case EISDIR:
    case ENXIO:
      return automation::Cause::kExportNotAFile;
    default:
      return automation::Cause::kUnspecified;
  }
}

std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is not a regular file (a FIFO)";
  if (S_ISCHR(mode)) return "is not a regular file (a character device)";
  if (S_ISBLK(mode)) return "is not a regular file (a block device)";
  if (S_ISSOCK(mode)) return "is not a regular file (a socket)";
  return "is not a regular file";
}

// Reads `size` bytes of `fd` from `offset` into `out`; false (errno set) when it cannot.
bool ReadAt(int fd, uint64_t offset, char* out, size_t size) {
  for (size_t got = 0; got < size;) {
    ssize_t r = pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = EIO;  // the file has shrunk
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

// Whether the file is valid UTF-8 throughout, read in slices; a sequence cut by a
// slice's end is read again with the next.
bool FileIsValidUtf8(int fd, uint64_t size) {
  std::vector<char> buffer(kSliceBytes);
  for (uint64_t at = 0; at < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
    if (!ReadAt(fd, at, buffer.data(), n)) return false;
    size_t valid = ValidUtf8Prefix(buffer.data(), buffer.data() + n);
    bool last = at + n == size;
    if (valid < n && (last || n - valid >= 4)) return false;
    at += valid;
  }
  return true;
}

// The decoding of an input that starts with `head` and has no UTF-16 mark. A UTF-8 mark
// says UTF-8; otherwise the decision waits for the input's end, unless the pool holds
// texts already (deferring needs a pool of this import's texts alone): then the whole
// input is checked first.
Decoding DecodingFor(std::string_view head, const StringPool& pool,
                     const std::function<bool()>& input_is_utf8) {
  if (head.starts_with("\xEF\xBB\xBF")) return Decoding::kUtf8;
  if (pool.size() == 0) return Decoding::kDeferred;
  return input_is_utf8() ? Decoding::kUtf8 : Decoding::kWindows1252;
}

// Imports bytes held in memory, which need no check of a UTF-16 mark.
bool ImportBytes(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                 Worksheet& sheet, ImportError* error, Decoding decoding) {
  const uint32_t first_new_text = static_cast<uint32_t>(sheet.strings().size());
  Importer importer(options, book, sheet, error, decoding);
  importer.set_input_check([bytes] { return IsValidUtf8(bytes); });
  size_t pos = 0;
  size_t slice = kSliceBytes;
  bool reserved = false;
  while (true) {
    size_t n = std::min(slice, bytes.size() - pos);
    bool final = pos + n == bytes.size();
    size_t consumed = 0;
    if (!importer.Feed(bytes.substr(pos, n), final, &consumed)) return false;
    pos += consumed;
    if (final) {
      importer.Finish(first_new_text);
      return true;
    }
    if (!reserved && importer.records() > 0) {
      ReserveRows(sheet, importer, pos, bytes.size());
      reserved = true;
    }
    // A record longer than the slice: take a larger one.
    slice = consumed == 0 ? slice * 2 : kSliceBytes;
  }
}

// A UTF-16 text with its mark, decoded as a whole to UTF-8 and imported as such.
bool ImportUtf16(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                 Worksheet& sheet, ImportError* error) {
  std::string text;
  AppendUtf16AsUtf8(text, bytes.substr(2), FindUtf16Mark(bytes));
  return ImportBytes(text, options, book, sheet, error, Decoding::kUtf8);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ImportText(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                Worksheet& sheet, ImportError* error) {
  *error = ImportError{};
  if (FindUtf16Mark(bytes) != Utf16Order::kNone) {
    return ImportUtf16(bytes, options, book, sheet, error);
  }
  Decoding decoding =
      DecodingFor(bytes.substr(0, 3), sheet.strings(), [bytes] { return IsValidUtf8(bytes); });
  return ImportBytes(bytes, options, book, sheet, error, decoding);
}

bool ImportTextFile(const std::string& path, const TextImportOptions& options, Workbook& book,
                    Worksheet& sheet, ImportError* error,
                    const std::function<void(double)>& progress) {
  *error = ImportError{};
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be opened: " + ErrnoText(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error->message = "'" + path + "' " + FileKind(st.st_mode);
    error->cause = automation::Cause::kExportNotAFile;
    return false;
  }

  const uint64_t size = static_cast<uint64_t>(st.st_size);
  char head_bytes[3] = {};
  const size_t head_size = static_cast<size_t>(std::min<uint64_t>(size, 3));
  if (!ReadAt(fd.get(), 0, head_bytes, head_size)) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
    return false;
  }
  const std::string_view head(head_bytes, head_size);
  if (FindUtf16Mark(head) != Utf16Order::kNone) {
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!ReadAt(fd.get(), 0, bytes.data(), bytes.size())) {
      error->cause = CauseOfErrno(errno);
      error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
      return false;
    }
    return ImportUtf16(bytes, options, book, sheet, error);
  }
  auto file_is_utf8 = [&fd, size] { return FileIsValidUtf8(fd.get(), size); };
  const Decoding decoding = DecodingFor(head, sheet.strings(), file_is_utf8);
  const uint32_t first_new_text = static_cast<uint32_t>(sheet.strings().size());
  Importer importer(options, book, sheet, error, decoding);
  importer.set_input_check(file_is_utf8);
  // A large file is parsed in pieces on several threads, as far as that gives the same
  // cells as parsing it in order; the rest (all of it, at worst) is parsed here.
  uint64_t parsed =
      ImportChunks(importer, fd.get(), size, decoding, options, book, sheet, progress);
  if (parsed == size && size > 0) {
    importer.Finish(first_new_text);
    return true;
  }
  if (parsed > 0 && lseek(fd.get(), static_cast<off_t>(parsed), SEEK_SET) < 0) {
    error->cause = CauseOfErrno(errno);
    error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
    return false;
  }
  size_t capacity = kSliceBytes;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  size_t have = 0;  // bytes in the buffer not parsed yet
  bool eof = false, reserved = parsed > 0;
  while (true) {
    while (have < capacity && !eof) {
      ssize_t r = read(fd.get(), buffer.get() + have, capacity - have);
      if (r < 0) {
        if (errno == EINTR) continue;
        error->cause = CauseOfErrno(errno);
        error->message = "'" + path + "' cannot be read: " + ErrnoText(errno);
        return false;
      }
      if (r == 0) eof = true;
      have += static_cast<size_t>(r);
    }
    size_t consumed = 0;
    if (!importer.Feed(std::string_view(buffer.get(), have), eof, &consumed)) return false;
    if (eof) {
      importer.Finish(first_new_text);
      return true;
    }
    parsed += consumed;
    if (progress && st.st_size > 0) {
      progress(static_cast<double>(parsed) / static_cast<double>(st.st_size));
    }
    if (!reserved && importer.records() > 0) {
      ReserveRows(sheet, importer, parsed, static_cast<uint64_t>(st.st_size));
      reserved = true;
    }
    std::memmove(buffer.get(), buffer.get() + consumed, have - consumed);
    have -= consumed;
    if (have == capacity) {  // one record fills the buffer: make room for more of it
      std::unique_ptr<char[]> bigger(new char[capacity * 2]);
      std::memcpy(bigger.get(), buffer.get(), have);
      buffer = std::move(bigger);
      capacity *= 2;
    }
  }
}

std::string SheetNameForFile(const std::string& path) {
  std::string_view name = path;
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  // A Linux file name is bytes: UTF-8 when it is valid UTF-8, else Windows-1252.
  std::string decoded;
  if (IsValidUtf8(name)) {
    decoded.assign(name);
  } else {
    AppendWindows1252(decoded, name.data(), name.data() + name.size());
  }
  std::string result;
  size_t chars = 0;
  for (size_t i = 0; i < decoded.size() && chars < 31; ++chars) {
    unsigned char b = static_cast<unsigned char>(decoded[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (std::string_view(":\\/?*[]").find(decoded[i]) != std::string_view::npos) {
      result.push_back('_');
    } else {
      result.append(decoded, i, n);
    }
    i += n;
  }
  if (result.empty()) return "Sheet";
  if (result.front() == '\'') result.front() = '_';
  if (result.back() == '\'') result.back() = '_';
  return result;
}

}  // namespace engine
