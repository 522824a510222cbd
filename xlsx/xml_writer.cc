/*
 * Escapes text for XML, formats numbers, and puts tags together from both. EscapeInto does the
 * escaping for every caller and writes through a bare pointer, so callers first make room for the
 * worst case: Append grows its string and trims it afterwards, and SpanWriter calls Fits.
 * XmlWriter appends straight to its output and escapes attribute values, but takes tag and
 * attribute names as they are. End writes the name it is given, so the caller has to pair it with
 * the right Start.
 */
#include "xlsx/xml_writer.h"

#include <cmath>
#include <cstring>

namespace xlsx {

namespace {

// Copies `s` to `dst` as it is and returns the end; `dst` has room for it (see
// MaxEscapedSize).
char* Put(char* dst, std::string_view s) {
  std::memcpy(dst, s.data(), s.size());
  return dst + s.size();
}

}  // namespace

namespace {

// Bytes that need a look: markup characters, control characters, '_' (a possible
// "_xHHHH" sequence) and 0xEF (the lead byte of U+FFFE and U+FFFF).
struct SpecialTable {
  bool special[256] = {};
  // Tab and newline are marked as well, although element text keeps them, because attributes need
  // them replaced.
  constexpr SpecialTable() {
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    special[static_cast<unsigned char>('&')] = true;
    special[static_cast<unsigned char>('<')] = true;
    special[static_cast<unsigned char>('>')] = true;
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('_')] = true;
    special[0xEF] = true;
  }
};
// Filled at compile time, so there is no start-up order to mind.
constexpr SpecialTable kSpecial;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes _xHHHH_ for a code point below 0x10000.
char* PutCode(char* dst, unsigned code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *dst++ = '_';
  *dst++ = 'x';
  // Takes four bits at a time from the top, so the result always has four digits: 0x0D becomes
  // _x000D_.
  for (int shift = 12; shift >= 0; shift -= 4) *dst++ = kHex[(code >> shift) & 0xF];
  *dst++ = '_';
  return dst;
}

}  // namespace

// Returns the end of the output and adds no terminator. It never checks the room at dst, which
// must hold MaxEscapedSize(s.size()) bytes; one control byte alone grows to the seven of _xHHHH_.
// The input must not overlap the output.
char* EscapeInto(char* dst, std::string_view s, bool attribute) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    // Copies the longest stretch of ordinary bytes in one go, so "a&b" is written as a run, an
    // entity and a run.
    const char* run = p;
    while (p < end && !kSpecial.special[static_cast<unsigned char>(*p)]) ++p;
    if (p > run) {
      std::memcpy(dst, run, static_cast<size_t>(p - run));
      dst += p - run;
    }
    // The run may have reached the end of the input, where there is no byte left to read.
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&':
        dst = Put(dst, "&amp;");
        break;
      case '<':
        dst = Put(dst, "&lt;");
        break;
      case '>':
        dst = Put(dst, "&gt;");
        break;
      case '"':
        if (attribute) {
          dst = Put(dst, "&quot;");
        } else {
          *dst++ = '"';
        }
        break;
      case '_':
        // Text that already looks like an escape would be decoded by the reader, so its underscore
        // is escaped: "_x0041_" becomes "_x005F_x0041_". The rest then follows as ordinary bytes.
        if (end - p >= 6 && p[1] == 'x' && IsHex(p[2]) && IsHex(p[3]) && IsHex(p[4]) &&
            IsHex(p[5])) {
          dst = PutCode(dst, '_');
        } else {
          *dst++ = '_';
        }
        break;
      case '\t':
      case '\n':
        // An XML parser turns a raw tab or newline in an attribute into a space; a character
        // reference keeps it.
        if (attribute) {
          dst = Put(dst, c == '\t' ? "&#9;" : "&#10;");
        } else {
          *dst++ = static_cast<char>(c);
        }
        break;
      case 0xEF:
        // U+FFFE and U+FFFF are not XML characters.
        if (end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
            (static_cast<unsigned char>(p[2]) == 0xBE ||
             static_cast<unsigned char>(p[2]) == 0xBF)) {
          dst = PutCode(dst, static_cast<unsigned char>(p[2]) == 0xBE ? 0xFFFE : 0xFFFF);
          // Steps over all three bytes and skips the common increment below. For any other
          // character that starts with 0xEF, only the lead byte is copied here and the rest goes
          // with the next run.
          p += 3;
          continue;
        }
        *dst++ = static_cast<char>(c);
        break;
      default:  // other control characters, CR included
        // A raw CR would be read back as a newline, and most of the others are not allowed in XML
        // 1.0 at all.
        dst = PutCode(dst, c);
        break;
    }
    ++p;
  }
  return dst;
}

namespace {

void Append(std::string* out, std::string_view s, bool attribute) {
  // Kept as an offset because the resize may move the string's buffer. For the same reason s must
  // not point into *out.
  size_t old = out->size();
  out->resize(old + MaxEscapedSize(s.size()));
  char* end = EscapeInto(out->data() + old, s, attribute);
  out->resize(static_cast<size_t>(end - out->data()));
}

}  // namespace

void AppendText(std::string* out, std::string_view s) { Append(out, s, false); }
void AppendAttribute(std::string* out, std::string_view s) { Append(out, s, true); }

bool NeedsPreserve(std::string_view s) {
  // front() and back() below must not be called on an empty view.
  if (s.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Blanks at either end count, and so do line breaks anywhere: " lead" and "a\nb" need it, "a b"
  // does not.
  if (blank(s.front()) || blank(s.back())) return true;
  return s.find_first_of("\n\r") != std::string_view::npos;
}

// Writes the shortest text that reads back as the same double, without a terminator, and returns
// its end. dst needs 32 bytes of room. NaN and infinity would come out as words, so callers have
// to deal with them first.
char* FormatNumber(char* dst, double v) {
  if (v == 0) {  // also -0
    *dst = '0';
    return dst + 1;
  }
  return std::to_chars(dst, dst + 32, v).ptr;
}

std::string NumberText(double v) {
  char buf[32];
  return std::string(buf, FormatNumber(buf, v));
}

SpanWriter& SpanWriter::Number(double v) {
  // Asks for the longest possible number up front, since FormatNumber does not know how much room
  // the span has left.
  Fits(kMaxNumberChars);
  p_ = FormatNumber(p_, v);
  return *this;
}

SpanWriter& SpanWriter::Escaped(std::string_view s, bool attribute) {
  Fits(MaxEscapedSize(s.size()));
  p_ = EscapeInto(p_, s, attribute);
  return *this;
}

void XmlWriter::Declaration() {
  out_.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

// Leaves the tag unclosed, so that Start can finish it with > and Empty with />.
void XmlWriter::OpenTag(std::string_view tag, Attrs attrs) {
  out_.push_back('<');
  out_.append(tag);
  for (const Attr& a : attrs) Attribute(a.name, a.value);
}

void XmlWriter::Attribute(std::string_view name, AttrValue value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  // Escaped as an attribute, so a quote in the value cannot end it early.
  AppendAttribute(&out_, value.view());
  out_.push_back('"');
}

void XmlWriter::Start(std::string_view tag, Attrs attrs) {
  OpenTag(tag, attrs);
  out_.push_back('>');
}

void XmlWriter::Empty(std::string_view tag, Attrs attrs) {
  OpenTag(tag, attrs);
  out_.append("/>");
}

void XmlWriter::End(std::string_view tag) {
  out_.append("</");
  out_.append(tag);
  out_.push_back('>');
}

void XmlWriter::Element(std::string_view tag, std::string_view text, Attrs attrs) {
  Start(tag, attrs);
  Text(text);
  End(tag);
}

}  // namespace xlsx
