/*
 * Turns a cell into the text it displays. Text, booleans and errors are settled directly, while a
 * number goes through its style's format code to one of three routes: date parts, General, or
 * digit placeholders. The placeholder route splits the code into sections and parses the chosen
 * one into literals, decimals and flags before it lays out the digits. No state is kept between
 * calls.
 */
#include "model/displayed_text.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace engine {

namespace {

std::string Trimmed(std::string s) {
  // Without a point the zeros count, so 100 stays; with one, 2.500 becomes 2.5.
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Scientific(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.5E", value);  // 1.23457E+11
  std::string s = buf;
  size_t e = s.find('E');
  // The exponent is kept out of the trimming, which would otherwise cut its zeros: 1.00000E+20
  // must give 1E+20.
  std::string mantissa = Trimmed(s.substr(0, e));
  return mantissa + s.substr(e);
}

std::string General(double value) {
  if (value == 0) return "0";
  double a = std::fabs(value);
  if (a >= 1e11 || a < 1e-9) return Scientific(value);
  // Eleven characters for the digits and the point; the sign comes on top.
  int int_digits = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  // 123.456 has 3 integer digits and may take 7 decimals; 11 integer digits would give -1, so the
  // maximum holds it at 0. Values below 1 get 9 decimals, just enough for 1E-9.
  int decimals = std::max(0, 10 - int_digits);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = Trimmed(buf);
  return s == "-0" ? "0" : s;
}

// The parts of one section of a number format code.
struct Section {
  std::string prefix, suffix;  // literal text around the digits
  int decimals = 0;
  bool thousands = false, percent = false, digits = false;
};

Section Parse(std::string_view code) {
  Section s;
  bool after_point = false;
  // Each branch leaves i on the last character it used, since the loop then steps past it.
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    std::string literal;
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) end = code.size();
      literal = std::string(code.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\' && i + 1 < code.size()) {
      literal = std::string(1, code[++i]);
    } else if (c == '_' && i + 1 < code.size()) {
      ++i;
      literal = " ";  // room for the next character: about a space
    } else if (c == '*' && i + 1 < code.size()) {
      ++i;  // fills the cell: nothing to measure
    } else if (c == '[') {
      size_t end = code.find(']', i);
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '0' || c == '#' || c == '?') {
      s.digits = true;
      if (after_point) ++s.decimals;
    } else if (c == '.') {
      after_point = true;
    } else if (c == ',') {
      if (s.digits && !after_point) s.thousands = true;
    } else if (c == '%') {
      // The flag multiplies the value by 100 later; the literal prints the sign where it stands in
      // the code.
      s.percent = true;
      literal = "%";
    } else {
      literal = std::string(1, c);
    }
    // The first placeholder is the border: literals before it go to the prefix, later ones to the
    // suffix.
    if (!literal.empty()) (s.digits ? s.suffix : s.prefix) += literal;
  }
  return s;
}

std::string Grouped(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 breaks before the 2 and the
    // 5.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[static_cast<size_t>(i)];
  }
  return out;
}

std::string Placeholders(double value, std::string_view code) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  // Runs one past the last character so that the final section is stored too; even an empty code
  // gives one section.
  for (size_t i = 0; i <= code.size(); ++i) {
    if (i == code.size() || code[i] == ';') {
      sections.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  // A second section supplies its own sign text: -5 gives (5) with 0;(0) but -5 with 0 alone.
  bool negative_section = value < 0 && sections.size() > 1;
  Section s = Parse(sections[negative_section ? 1 : 0]);
  if (!s.digits) return s.prefix + s.suffix;
  // Rounded half away from zero, as the application rounds what it shows.
  double scaled = std::round(std::fabs(value) * (s.percent ? 100 : 1) * std::pow(10, s.decimals));
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", scaled);
  std::string digits = buf;
  // Pads so that one digit is left before the point: 0.05 with 0.00 scales to 5, becomes 005 and
  // shows as 0.05.
  if (digits.size() <= static_cast<size_t>(s.decimals)) {
    digits.insert(0, static_cast<size_t>(s.decimals) + 1 - digits.size(), '0');
  }
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(s.decimals));
  std::string rest = s.decimals > 0 ? "." + digits.substr(whole.size()) : "";
  if (s.thousands) whole = Grouped(whole);
  // A value that rounds to zero loses its sign: -0.001 with 0.00 shows 0.00.
  bool minus = value < 0 && !negative_section && scaled != 0;
  return (minus ? "-" : "") + s.prefix + whole + rest + s.suffix;
}

// A serial date of the 1900 system as year, month, day (serial 60 is the 29 February
// 1900 that the system counts).
void CivilDate(int serial, int* y, int* m, int* d) {
  if (serial == 60) {
    *y = 1900, *m = 2, *d = 29;
    return;
  }
  // After the extra day 60, serials run one ahead of the real calendar: 61 is 1 March 1900, day
  // 60.
  int days = serial < 60 ? serial : serial - 1;  // days since 31 December 1899
  // Days from 1970-01-01, then the civil-from-days algorithm.
  int z = days - 25568 + 719468;
  // An era is 400 years of 146097 days, counted from 1 March so that a leap day ends its year.
  int era = (z >= 0 ? z : z - 146096) / 146097;
  int doe = z - era * 146097;
  int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Serial 25569 has doy 306, so mp is 10: January, day 1, and the
  // year goes up by one to 1970.
  int mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

std::string DateText(double value, std::string_view code) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  int serial = static_cast<int>(std::floor(value));
  int seconds = static_cast<int>(std::lround((value - serial) * 86400));
  int y, m, d;
  CivilDate(serial, &y, &m, &d);
  std::string out;
  bool minutes_next = false;  // "m" after an hour means minutes
  for (size_t i = 0; i < code.size();) {
    // Setting this bit lowers letters but also changes [ and the backslash, so the branches for
    // those test code[i] itself.
    char c = static_cast<char>(code[i] | 0x20);
    size_t n = 1;
    while (i + n < code.size() && static_cast<char>(code[i + n] | 0x20) == c) ++n;
    char buf[16];
    if (c == 'y') {
      std::snprintf(buf, sizeof buf, n <= 2 ? "%02d" : "%04d", n <= 2 ? y % 100 : y);
      out += buf;
    } else if (c == 'm' && !minutes_next) {
      if (n >= 4)
        out += kMonths[m - 1];
      else if (n == 3)
        out += std::string(kMonths[m - 1]).substr(0, 3);
      else
        std::snprintf(buf, sizeof buf, n == 2 ? "%02d" : "%d", m), out += buf;
    } else if (c == 'd') {
      std::snprintf(buf, sizeof buf, n == 2 ? "%02d" : "%d", d);
      // Three or more d's give this fixed word on every date; it is the longest English weekday
      // name, fit for measuring but not for telling the day.
      out += n <= 2 ? buf : "Wednesday";
    } else if (c == 'h' || c == 'm' || c == 's') {
      int part = c == 'h' ? seconds / 3600 : c == 'm' ? seconds / 60 % 60 : seconds % 60;
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", part);
      out += buf;
      // Literals skip the reset at the bottom of the loop, so in h:mm the colon leaves the flag
      // set and mm gives minutes.
      minutes_next = c == 'h';
      i += n;
      continue;
    } else if (code[i] == '"') {
      size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) end = code.size();
      out += code.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    } else if (code[i] == '\\' && i + 1 < code.size()) {
      out += code[i + 1];
      i += 2;
      continue;
    } else if (code[i] == '[') {
      size_t end = code.find(']', i);
      i = end == std::string_view::npos ? code.size() : end + 1;
      continue;
    } else {
      out += std::string(n, code[i]);
      i += n;
      continue;
    }
    minutes_next = false;
    i += n;
  }
  return out;
}

}  // namespace

std::string FormatNumber(double value, std::string_view code, bool is_date) {
  // Comes first because the routes below take logarithms or convert to int, which need a finite
  // value.
  if (!std::isfinite(value)) return "#NUM!";
  if (is_date && value >= 0) return DateText(value, code);
  if (code.empty() || code == "General" || code == "@") return General(value);
  return Placeholders(value, code);
}

std::string DisplayedText(const Cell& cell, const StyleTable& styles, const StringPool& strings) {
  switch (cell.kind) {
    case CellKind::kEmpty:
      return "";
    case CellKind::kText:
      return std::string(strings.Get(cell.text));
    case CellKind::kBool:
      return cell.boolean ? "TRUE" : "FALSE";
    case CellKind::kError:
      return ErrorText(cell.error);
    case CellKind::kNumber:
      break;
  }
  // The cell's style leads to a format id, and that id yields both the code and the date test.
  uint16_t id = styles.format(cell.style).num_fmt;
  return FormatNumber(cell.number, styles.NumberFormatCode(id), styles.IsDateFormat(id));
}

}  // namespace engine
