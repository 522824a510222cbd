// Small text helpers that every layer uses; they depend on the standard library alone.
#ifndef BASE_TEXT_H_
#define BASE_TEXT_H_

#include <string>
#include <string_view>

namespace base {

// ASCII case-insensitive equality, as member, sheet and argument names compare.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The length of UTF-8 `text` as the application counts a text's characters, in UTF-16
// units: a character beyond U+FFFF (an emoji) counts twice.
size_t Utf16Units(std::string_view text);

// The number of characters (code points) of UTF-8 `text`.
size_t CodePoints(std::string_view text);

// A number in its shortest text of at most 15 significant digits ("0.1", "1E+15").
std::string FormatDouble(double v);

// A date serial of the 1900 date system as a short date m/d/yyyy (serial 1 is
// 1 Jan 1900, serial 60 the phantom 29 Feb 1900 the application counts); a serial
// before day 1 as its number.
std::string ShortDateText(double serial);

// `text` in double quotes, each control character written as \uXXXX, so that a message
// quoting it stays on one line.
std::string QuotedOnOneLine(std::string_view text);

}  // namespace base

#endif  // BASE_TEXT_H_
