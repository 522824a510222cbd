// Writing XML parts: escaping of text and attribute values as the package format wants
// them; XmlWriter, which appends elements to a string, for every part and every piece
// of one; and SpanWriter, its fast form for the markup streamed per row or per item
// (the data sheet's cells, the shared strings, the pivot table's lines), which writes
// into room reserved beforehand and asserts that each write fits.
#ifndef XLSX_XML_WRITER_H_
#define XLSX_XML_WRITER_H_

#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace xlsx {

// The most bytes a whole number (up to 64 bits, with its sign) takes.
inline constexpr size_t kMaxIntChars = 20;
// The most bytes FormatNumber writes.
inline constexpr size_t kMaxNumberChars = 32;

// The most bytes EscapeInto writes for `n` input bytes (every byte may become _xHHHH_).
inline constexpr size_t MaxEscapedSize(size_t n) { return 7 * n; }

// Writes `s` escaped at `dst` and returns the end. Escapes & < > (and " in attribute
// values), writes characters XML 1.0 cannot hold and a literal CR as _xHHHH_, and the
// underscore of a literal "_xHHHH" as _x005F_ so readers do not decode it. In attribute
// values tab and line feed become character references, which survive normalization.
// `dst` must have room for MaxEscapedSize(s.size()) bytes.
char* EscapeInto(char* dst, std::string_view s, bool attribute);

// Appends `s` escaped as element text or as an attribute value.
void AppendText(std::string* out, std::string_view s);
void AppendAttribute(std::string* out, std::string_view s);

// True when a text needs xml:space="preserve": leading or trailing blanks, or line breaks.
bool NeedsPreserve(std::string_view s);

// Shortest text that reads back as the same double ("5007", "0.1", "1e+20").
// `dst` needs 32 bytes; returns the end.
char* FormatNumber(char* dst, double v);
std::string NumberText(double v);

// Writes markup into `room` bytes reserved beforehand (ByteBuffer::Reserve); each write
// asserts that it fits, and end() is what to commit.
class SpanWriter {
 public:
  SpanWriter(char* begin, size_t room) : p_(begin), end_(begin + room) {}
  // Markup as it is.
  SpanWriter& Raw(std::string_view s) {
    Fits(s.size());
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
    return *this;
  }
  SpanWriter& Char(char c) {
    Fits(1);
    *p_++ = c;
    return *this;
  }
  SpanWriter& Int(long long v) {
    Fits(kMaxIntChars);
    p_ = std::to_chars(p_, p_ + kMaxIntChars, v).ptr;
    return *this;
  }
  SpanWriter& Number(double v);
  // Text or an attribute value, escaped (see EscapeInto).
  SpanWriter& Escaped(std::string_view s, bool attribute);
  char* end() const { return p_; }

 private:
  void Fits([[maybe_unused]] size_t n) const {
    assert(n <= static_cast<size_t>(end_ - p_) && "more markup than the room reserved for it");
  }
  char* p_;
  [[maybe_unused]] char* end_;  // read by the room check only, which release builds drop
};

// An attribute value: a text, or a number converted on the spot.
class AttrValue {
 public:
  AttrValue(std::string_view s) : text_(s) {}
  AttrValue(const char* s) : text_(s) {}
  AttrValue(const std::string& s) : text_(s) {}
  AttrValue(int v) : number_(true) {
    len_ = static_cast<size_t>(std::to_chars(buf_, buf_ + sizeof(buf_), v).ptr - buf_);
  }
  AttrValue(unsigned v) : number_(true) {
    len_ = static_cast<size_t>(std::to_chars(buf_, buf_ + sizeof(buf_), v).ptr - buf_);
  }
  AttrValue(unsigned long v) : number_(true) {
    len_ = static_cast<size_t>(std::to_chars(buf_, buf_ + sizeof(buf_), v).ptr - buf_);
  }
  AttrValue(unsigned long long v) : number_(true) {
    len_ = static_cast<size_t>(std::to_chars(buf_, buf_ + sizeof(buf_), v).ptr - buf_);
  }
  AttrValue(double v) : number_(true) { len_ = static_cast<size_t>(FormatNumber(buf_, v) - buf_); }
  std::string_view view() const { return number_ ? std::string_view(buf_, len_) : text_; }

 private:
  std::string_view text_;
  bool number_ = false;
  char buf_[32];
  size_t len_ = 0;
};

struct Attr {
  std::string_view name;
  AttrValue value;
};
using Attrs = std::initializer_list<Attr>;

// Appends XML to a string; each call writes one tag.
class XmlWriter {
 public:
  // Writes the XML declaration that every part starts with.
  void Declaration();
  // Writes <tag a="v" ...>.
  void Start(std::string_view tag, Attrs attrs = {});
  // Writes <tag a="v" .../>.
  void Empty(std::string_view tag, Attrs attrs = {});
  // Writes </tag>.
  void End(std::string_view tag);
  // A tag whose attributes depend on the content: Open writes <tag a="v" ..., each
  // Attribute one more, and Close ends it with > (or /> when `empty`).
  void Open(std::string_view tag, Attrs attrs = {}) { OpenTag(tag, attrs); }
  void Attribute(std::string_view name, AttrValue value);
  void Close(bool empty) { out_.append(empty ? "/>" : ">"); }
  // Writes <tag a="v">text</tag>, the text escaped.
  void Element(std::string_view tag, std::string_view text, Attrs attrs = {});
  // Writes <tag val="v"/>, the usual form of chart settings.
  void Val(std::string_view tag, AttrValue v) { Empty(tag, {{"val", v}}); }
  // Appends text (escaped) or markup (as is).
  void Text(std::string_view text) { AppendText(&out_, text); }
  void Raw(std::string_view markup) { out_.append(markup); }

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }
  // Forgets what was written, keeping the room.
  void Clear() { out_.clear(); }

 private:
  void OpenTag(std::string_view tag, Attrs attrs);
  std::string out_;
};

}  // namespace xlsx

#endif  // XLSX_XML_WRITER_H_
