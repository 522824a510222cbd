/*
 * Compares, measures and formats text as plain byte strings, reading UTF-8 by the top bits of each
 * byte. The functions share no state, so they can be called in any order. A number is first
 * printed in scientific form, then its digits are rearranged by hand, and the date text falls back
 * on that number text for serials below 1.
 */
#include "base/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace base {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters: std::tolower is undefined for negative values, which bytes above 0x7F are
    // where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

size_t Utf16Units(std::string_view text) {
  size_t n = 0;
  for (unsigned char b : text) n += ((b & 0xC0) != 0x80) + (b >= 0xF0);  // a lead of four bytes
  return n;
}

size_t CodePoints(std::string_view text) {
  size_t n = 0;
  for (unsigned char b : text) n += (b & 0xC0) != 0x80;
  return n;
}

std::string FormatDouble(double v) {
  if (v == 0) return "0";
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", v);  // 15 significant digits
  // Split mantissa digits and exponent.
  std::string s(buf);
  // The exponent is taken after rounding, so 999999999999999.9 is already 1.00000000000000e+15
  // here and comes out as 1E+15.
  size_t e = s.find('e');
  int exponent = std::stoi(s.substr(e + 1));
  std::string mant = s.substr(0, e);
  bool negative = mant[0] == '-';
  if (negative) mant.erase(0, 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + eb;
  }
  if (exponent < 0) {
    // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the 5.
    out += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    out += digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

std::string ShortDateText(double serial) {
  long days = static_cast<long>(std::floor(serial));
  if (days < 1) return FormatDouble(serial);
  if (days == 60) return "2/29/1900";
  // Serials after the phantom day 60 sit one day further from the real calendar, hence the two
  // offsets. Serial 61 gives z = 693960, era 4, yoe 300 and doy 0, which is 3/1/1900.
  long z = days - (days < 60 ? 25568 : 25569) + 719468;  // days since 0000-03-01
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp < 10 ? mp + 3 : mp - 9;
  long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
}

std::string QuotedOnOneLine(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace base
