#include "engine/import/record_parser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/import/chunk_sink.h"
#include "engine/import/sheet_sink.h"

namespace engine {

RecordParser::RecordParser(const TextImportOptions& options, ImportError* error, Decoding decoding)
    : options_(options), error_(error), decoding_(decoding) {
  std::memset(classes_, kPlain, sizeof(classes_));
  for (int b = 0x80; b < 0x100; ++b) classes_[b] = kHigh;
  // Set after the high bytes, so that a separator above 0x7F still stops the scan.
  classes_[static_cast<unsigned char>(options.separator)] = kStop;
  classes_[static_cast<unsigned char>('\r')] = kStop;
  classes_[static_cast<unsigned char>('\n')] = kStop;
  // A start row of 3 skips two records; 1 or less skips none.
  skip_records_ = std::max(options.start_row, 1) - 1;
}

void RecordParser::Append(const char* begin, const char* end) {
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

RecordParser::Step RecordParser::ParseField(const char*& p, const char* end, bool final,
                                            std::string_view* text) {
  if (p < end && options_.qualifier != '\0' && *p == options_.qualifier) {
    return ParseQuoted(p, end, final, text);
  }
  bool high = false;
  const char* q = ScanField(p, end, &high);
  const bool more = q == end && !final;
  // A field cut by the end of `data` is only decoded when it is long enough for the check.
  if (more && static_cast<size_t>(q - p) < kSurelyTooLong) return Step::kMore;
  field_high_ = high;
  if (high && decoding_ != Decoding::kDeferred) {
    // Only text with bytes above ASCII needs a decoded copy.
    buffer_.clear();
    Append(p, q);
    *text = buffer_;
  } else {
    *text = std::string_view(p, static_cast<size_t>(q - p));
  }
  if (more) return Step::kMore;
  p = q;
  return Step::kDone;
}

const char* RecordParser::ScanField(const char* p, const char* end, bool* high) const {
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
      // Subtracting one from the lowest set bit leaves the bits below it: a first stop at byte 5
      // gives 32 - 1 = 31, bytes 0 to 4. High bytes past the stop belong to later fields and must
      // not mark this one.
      unsigned before = (stop_mask & (0u - stop_mask)) - 1;  // bytes before the first stop
      if (high_mask & before) *high = true;
      return p + __builtin_ctz(stop_mask);
    }
    if (high_mask != 0) *high = true;
    p += 16;
  }
#endif
  // The last bytes, fewer than sixteen, or the whole field where SSE2 is not available.
  for (; p < end; ++p) {
    uint8_t k = classes_[static_cast<unsigned char>(*p)];
    if (k == kStop) break;
    if (k == kHigh) *high = true;
  }
  return p;
}

RecordParser::Step RecordParser::ParseQuoted(const char*& p, const char* end, bool final,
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
      if (!final) {
        Append(q, end);
        field_high_ = high || HasHighByte(q, end);
        *text = buffer_;
        return Step::kMore;
      }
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
    if (close + 1 == end && !final) {  // the quote may be doubled
      field_high_ = high;
      *text = buffer_;
      return Step::kMore;
    }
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
  if (t == end && !final) {
    field_high_ = high;
    *text = buffer_;
    return Step::kMore;
  }
  Append(q, t);
  field_high_ = high;
  extent_.lines += lines;
  *text = buffer_;
  p = t;
  return Step::kDone;
}

bool RecordParser::CheckLength(std::string_view text, int line, int col, bool partial) {
  constexpr size_t kLimit = kMaxCellText;
  bool raw = decoding_ == Decoding::kDeferred && field_high_;
  if (raw && !extent_.invalid_utf8 && CountUtf16Units(text) <= kLimit && !InputIsUtf8()) {
    extent_.invalid_utf8 = true;  // within the limit as UTF-8, over it as Windows-1252
  }
  // Bytes kept as read that are settled as Windows-1252 are one character each.
  bool one_per_byte = raw && extent_.invalid_utf8;
  size_t units = one_per_byte ? text.size() : CountUtf16Units(text);
  if (units <= kLimit) return true;
  size_t characters = one_per_byte ? text.size() : CountUtf8Characters(text);
  std::string counted = std::to_string(characters) + " characters";
  if (units != characters) {
    counted += " that count as " + std::to_string(units) +
               " (a character beyond U+FFFF, such as an emoji, counts twice)";
  }
  return Fail("a field has " + std::string(partial ? "at least " : "") + counted +
                  ", more than the " + std::to_string(kLimit) + " a cell holds",
              line, col);
}

template <class Sink>
bool RecordParser::Feed(std::string_view data, bool final, size_t* consumed, Sink& sink) {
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
  int& records = extent_.records;
  while (p < end) {
    if (stop_ && p >= stop_) {
      *consumed = static_cast<size_t>(p - data.data());
      return true;
    }
    const char* const record_start = p;
    const int record_lines = extent_.lines;
    const int row = records + 1 - skip_records_;  // < 1 while skipping
    static_assert(kMaxRows == 1048576, "the message below names the limit");
    if (row > kMaxRows) {
      return Fail(
          "the file has more than 1,048,576 lines, and a sheet holds 1,048,576 lines including "
          "the headings",
          line(), 1, automation::Cause::kTooManyLines);
    }
    if (row >= 1 && record_lines + 1 - row != line_shift_) {
      line_shift_ = record_lines + 1 - row;
      sink.RecordStartsOnLine(row, record_lines + 1);
    }
    int col = 1;
    for (;;) {
      const int field_line = line();
      std::string_view text;
      Step step = ParseField(p, end, final, &text);
      if (step == Step::kFailed) return Fail(error_->message, field_line, col, error_->cause);
      if (step == Step::kMore) {
        // A field that is already longer than a cell holds is refused at once, not read on
        // to its end: it may run through the rest of a large file.
        if (row >= 1 && text.size() >= kSurelyTooLong &&
            !CheckLength(text, field_line, col, /*partial=*/true)) {
          return false;
        }
        extent_.lines = record_lines;
        *consumed = static_cast<size_t>(record_start - data.data());
        return true;
      }
      if (field_high_ && decoding_ == Decoding::kDeferred) NoteRawField(text);
      if (!text.empty() && row >= 1) {
        // Only a field of more bytes than the limit can hold more characters.
        if (text.size() > static_cast<size_t>(kMaxCellText) &&
            !CheckLength(text, field_line, col, /*partial=*/false)) {
          return false;
        }
        sink.Set(row, col, text);
      }
      if (p == end || *p != sep) break;
      ++p;
      if (options_.merge_separators) {
        while (p < end && *p == sep) ++p;
      }
      if (++col > kMaxColumns) {
        return Fail("a line has more than " + std::to_string(kMaxColumns) +
                        " fields, more than a sheet holds",
                    line(), col, automation::Cause::kTooManyFields);
      }
    }
    // The record ends at a line end or at the end of the input.
    if (p < end) {
      if (*p == '\r') {
        if (p + 1 == end && !final) {  // a CR LF may be split across two slices
          extent_.lines = record_lines;
          *consumed = static_cast<size_t>(record_start - data.data());
          return true;
        }
        ++p;
        if (p < end && *p == '\n') ++p;
      } else {
        ++p;  // '\n'
      }
      ++extent_.lines;
    }
    ++records;
  }
  *consumed = data.size();
  return true;
}

// The parse loop and the sinks' Set in one piece of code for each sink.
template bool RecordParser::Feed(std::string_view, bool, size_t*, SheetSink&);
// The template's body is in this source file, so a further sink type needs its own instantiation
// here to link.
template bool RecordParser::Feed(std::string_view, bool, size_t*, ChunkSink&);

}  // namespace engine
