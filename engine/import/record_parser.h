// The text import's record parser: bytes to fields. It splits records at line ends and
// fields at the separator, takes quoted fields apart, decodes text, counts lines, and
// refuses what a sheet cannot hold; each field it finds goes to a sink, which makes a
// cell of it (SheetSink on the calling thread, ChunkSink on a worker). It knows no
// workbook.
#ifndef ENGINE_IMPORT_RECORD_PARSER_H_
#define ENGINE_IMPORT_RECORD_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "automation/cause.h"
#include "engine/import/text_import.h"
#include "engine/import/windows1252.h"
#include "model/cell.h"

namespace engine {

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

// How far a parse has come: what a piece parsed on its own adds to the parse in order.
struct ParsedExtent {
  int records = 0;            // records parsed, skipped ones included
  int lines = 0;              // line ends passed
  bool high = false;          // kDeferred: a field had a byte above ASCII
  bool invalid_utf8 = false;  // kDeferred: a byte belonged to no valid UTF-8 sequence
};

class RecordParser {
 public:
  RecordParser(const TextImportOptions& options, ImportError* error, Decoding decoding);

  // Parses the complete records at the start of `data` and hands each non-empty field
  // of an imported record to `sink.Set(row, column, text)`; where a record starts on
  // another line than its row and the rows before it say, `sink.RecordStartsOnLine(row,
  // line)` is told first. When `final` is false more
  // bytes follow, and a record that reaches the end of `data` is left for the next
  // call: `*consumed` tells how many bytes were used. When `final` is true everything is
  // used. False on an error, with the error filled. Made for SheetSink and ChunkSink.
  template <class Sink>
  bool Feed(std::string_view data, bool final, size_t* consumed, Sink& sink);

  int records() const { return extent_.records; }
  int line() const { return extent_.lines + 1; }
  const ParsedExtent& extent() const { return extent_; }
  // The input, now ended, is Windows-1252, and its texts were kept as read.
  bool settled_as_windows1252() const {
    return decoding_ == Decoding::kDeferred && extent_.high && extent_.invalid_utf8;
  }

  // Answers, when asked, whether the whole input is valid UTF-8: a field within the
  // cell limit as UTF-8 but not as Windows-1252 needs to know before the input ends.
  void set_input_check(std::function<bool()> input_is_utf8) {
    input_is_utf8_ = std::move(input_is_utf8);
  }
  // Stops at the first record that starts at or after `stop`. A piece after the file's
  // start (`at_start` false) has no byte-order mark to read.
  void StopAt(const char* stop, bool at_start) {
    stop_ = stop;
    if (!at_start) started_ = true;
  }
  // Passes over records parsed elsewhere (a piece parsed on a worker).
  void Skip(const ParsedExtent& piece) {
    extent_.records += piece.records;
    extent_.lines += piece.lines;
    extent_.high |= piece.high;
    extent_.invalid_utf8 |= piece.invalid_utf8;
    started_ = true;
    line_shift_ = extent_.lines - extent_.records + skip_records_;
  }

 private:
  enum class Step { kDone, kMore, kFailed };
  // Whether a byte of [p, end) is above ASCII.
  static bool HasHighByte(const char* p, const char* end) {
    for (; p < end; ++p) {
      if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
  }
  // Byte classes of the unquoted-field scan.
  enum : uint8_t { kPlain = 0, kStop = 1, kHigh = 2 };

  Step ParseField(const char*& p, const char* end, bool final, std::string_view* text);
  Step ParseQuoted(const char*& p, const char* end, bool final, std::string_view* text);
  void Append(const char* begin, const char* end);
  // Notes the bytes of a field kept as read: does the input stay valid UTF-8?
  void NoteRawField(std::string_view text) {
    extent_.high = true;
    if (!extent_.invalid_utf8 && input_utf8_ != 1 && !IsValidUtf8(text)) {
      extent_.invalid_utf8 = true;
    }
  }
  bool InputIsUtf8() {
    if (input_utf8_ < 0) input_utf8_ = input_is_utf8_ && input_is_utf8_() ? 1 : 0;
    return input_utf8_ == 1;
  }
  // False, with the error filled, when `text` (more bytes than a cell holds characters)
  // is longer than a cell holds; `partial`: it is the start of a field not read to its end.
  bool CheckLength(std::string_view text, int line, int col, bool partial);
  // Bytes of a field that hold more characters than a cell whatever their decoding (a
  // character takes at most three bytes per UTF-16 unit): a field cut by the end of the
  // bytes at hand that has this many already is refused without reading the rest.
  static constexpr size_t kSurelyTooLong = 3 * static_cast<size_t>(kMaxCellText) + 3;
  // Where the unquoted field at `p` ends: at a separator, a line end or `end`; sets
  // `*high` when a byte above ASCII comes before it.
  const char* ScanField(const char* p, const char* end, bool* high) const;
  bool Fail(std::string message, int line, int column,
            automation::Cause cause = automation::Cause::kUnspecified) {
    error_->message = std::move(message);
    error_->cause = cause;
    error_->line = line;
    error_->column = column;
    return false;
  }

  const TextImportOptions& options_;
  ImportError* error_;
  uint8_t classes_[256];
  bool started_ = false;  // the byte-order mark has been looked for
  Decoding decoding_;
  bool field_high_ = false;  // the field just parsed has a byte above ASCII
  int input_utf8_ = -1;      // InputIsUtf8's answer, -1 before it is asked
  std::function<bool()> input_is_utf8_;
  ParsedExtent extent_;   // lines: of the parse position, less one
  int skip_records_ = 0;  // records before the first imported one
  int line_shift_ = 0;    // line less row of the records so far: the sink was told
  std::string buffer_;    // decoded text of the current field, reused
  const char* stop_ = nullptr;
};

}  // namespace engine

#endif  // ENGINE_IMPORT_RECORD_PARSER_H_
