#include "engine/import/general_format.h"

#include <charconv>
#include <system_error>

#include "model/cell.h"

namespace engine {

namespace {

// Significant digits a number keeps: a double holds 15 without loss.
constexpr int kMaxSignificantDigits = 15;
constexpr uint64_t kTenToTheMax = 1000000000000000;  // 10^15

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsUpper(std::string_view s, std::string_view upper) {
  if (s.size() != upper.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (Upper(s[i]) != upper[i]) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// Reads 1 to `max` digits at s[*pos]; false when there are none or more than `max`.
bool ReadDigits(std::string_view s, size_t* pos, int min, int max, int* value) {
  size_t start = *pos;
  int v = 0;
  while (*pos < s.size() && IsDigit(s[*pos])) {
    if (static_cast<int>(*pos - start) == max) return false;
    v = v * 10 + (s[*pos] - '0');
    ++*pos;
  }
  int n = static_cast<int>(*pos - start);
  *value = v;
  return n >= min;
}

// m/d/yyyy or yyyy-mm-dd, a valid date with a four-digit year.
bool ReadDate(std::string_view s, double* serial) {
  size_t pos = 0;
  int a = 0, b = 0, c = 0;
  int year, month, day;
  if (s.size() >= 5 && s[4] == '-') {
    if (!ReadDigits(s, &pos, 4, 4, &a) || s[pos++] != '-') return false;
    if (!ReadDigits(s, &pos, 1, 2, &b) || pos >= s.size() || s[pos++] != '-') return false;
    if (!ReadDigits(s, &pos, 1, 2, &c) || pos != s.size()) return false;
    year = a, month = b, day = c;
  } else {
    if (!ReadDigits(s, &pos, 1, 2, &a) || pos >= s.size() || s[pos++] != '/') return false;
    if (!ReadDigits(s, &pos, 1, 2, &b) || pos >= s.size() || s[pos++] != '/') return false;
    if (!ReadDigits(s, &pos, 4, 4, &c) || pos != s.size()) return false;
    year = c, month = a, day = b;
  }
  int n = DateSerial(year, month, day);
  if (n == 0) return false;
  *serial = n;
  return true;
}

bool ReadError(std::string_view s, int32_t* code) {
  static constexpr struct {
    const char* text;
    int32_t code;
  } kErrors[] = {{"#N/A", kErrNA},    {"#DIV/0!", kErrDiv0}, {"#VALUE!", kErrValue},
                 {"#REF!", kErrRef},  {"#NAME?", kErrName},  {"#NUM!", kErrNum},
                 {"#NULL!", kErrNull}};
  for (const auto& e : kErrors) {
    if (EqualsUpper(s, e.text)) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

// A number as the General format reads it: an optional sign or parentheses, an optional
// dollar sign, digits grouped by commas or not, decimals, then an exponent or a
// percent sign.
bool ReadNumber(std::string_view s, NumberReading reading, GeneralValue* out) {
  const bool keep_codes = reading == NumberReading::kKeepCodes;
  size_t pos = 0, end = s.size();
  bool negative = false, parenthesized = false, currency = false, sign = false;
  if (s[0] == '(') {
    if (end < 3 || s[end - 1] != ')') return false;
    parenthesized = negative = true;
    pos = 1;
    --end;
  }
  auto read_sign = [&] {
    if (pos < end && (s[pos] == '+' || s[pos] == '-')) {
      if (sign || parenthesized) return false;
      sign = true;
      negative = s[pos] == '-';
      ++pos;
    }
    return true;
  };
  if (!read_sign()) return false;
  if (pos < end && s[pos] == '$') {
    currency = true;
    ++pos;
    if (!read_sign()) return false;  // "$-5" as well as "-$5"
  }

  // The digits without their grouping, the first 15 significant ones only, and where the
  // point falls. Digits past the 15th are dropped; the first of them rounds the rest.
  char digits[kMaxSignificantDigits];
  int significant = 0;     // digits kept in `digits`
  int positions = 0;       // significant digits read, from the first non-zero one on
  int pending_zeros = 0;   // zeros after the last digit kept, kept only if a digit follows
  int64_t exponent = 0;    // power of ten of the last digit kept
  char first_dropped = 0;  // the 16th significant digit, if any
  bool dropped_nonzero = false;
  int int_digits = 0, frac_digits = 0;
  bool grouped = false;
  auto add_digit = [&](char d, bool fraction) {
    if (positions == 0 && d == '0') {  // leading zeros are not significant
      if (fraction) --exponent;
      return;
    }
    if (++positions > kMaxSignificantDigits) {
      if (positions == kMaxSignificantDigits + 1) first_dropped = d;
      if (d != '0') dropped_nonzero = true;
      if (!fraction) ++exponent;  // a dropped integer digit is still a power of ten
      return;
    }
    if (fraction) --exponent;
    if (d == '0') {
      ++pending_zeros;
      return;
    }
    while (pending_zeros > 0) {
      digits[significant++] = '0';
      --pending_zeros;
    }
    digits[significant++] = d;
  };
  // Integer digits, "1,234,567" grouping checked as it goes.
  size_t int_start = pos;
  int group = 0;  // digits since the last comma
  while (pos < end && (IsDigit(s[pos]) || s[pos] == kThousandsSeparator)) {
    if (s[pos] == kThousandsSeparator) {
      if (int_digits == 0 || (grouped ? group != 3 : group > 3)) return false;
      grouped = true;
      group = 0;
    } else {
      add_digit(s[pos], false);
      ++int_digits;
      ++group;
    }
    ++pos;
  }
  if (grouped && group != 3) return false;
  // Leading zeros ("00123", "01.5", "0,123") say the field is a code, not a number.
  if (keep_codes && int_digits > 1 && s[int_start] == '0') return false;
  bool point = false;
  if (pos < end && s[pos] == kDecimalSeparator) {
    point = true;
    ++pos;
    while (pos < end && IsDigit(s[pos])) {
      add_digit(s[pos], true);
      ++frac_digits;
      ++pos;
    }
  }
  if (int_digits + frac_digits == 0) return false;

  GeneralFormat format = GeneralFormat::kGeneral;
  if (grouped) format = frac_digits > 0 ? GeneralFormat::kThousands2 : GeneralFormat::kThousands;
  if (currency) format = frac_digits > 0 ? GeneralFormat::kCurrency2 : GeneralFormat::kCurrency;
  if (pos < end && (s[pos] == 'E' || s[pos] == 'e')) {
    if (grouped || currency) return false;
    ++pos;
    bool exp_negative = false;
    if (pos < end && (s[pos] == '+' || s[pos] == '-')) exp_negative = s[pos++] == '-';
    if (pos >= end || !IsDigit(s[pos])) return false;
    int64_t e = 0;
    while (pos < end && IsDigit(s[pos])) {
      if (e < 100000) e = e * 10 + (s[pos] - '0');  // far past the range; saturate
      ++pos;
    }
    exponent += exp_negative ? -e : e;
    format = GeneralFormat::kScientific;
  } else if (pos < end && s[pos] == '%') {
    if (currency) return false;
    ++pos;
    exponent -= 2;
    format = frac_digits > 0 ? GeneralFormat::kPercent2 : GeneralFormat::kPercent;
  }
  if (pos != end) return false;
  // A whole number with a non-zero digit past the 15th is a code ("1234567890123456"),
  // kept as text; with a point or an exponent it is a number, rounded to 15 digits. The
  // application reads such a whole number with its digits past the 15th made zeros.
  const bool whole = !point && format != GeneralFormat::kScientific;
  if (keep_codes && dropped_nonzero && whole) return false;

  // The kept digits as one integer, rounded half away from zero by the first dropped
  // digit (what follows it cannot change a decimal rounding), or cut there.
  uint64_t mantissa = 0;
  for (int i = 0; i < significant; ++i) mantissa = mantissa * 10 + (digits[i] - '0');
  if (first_dropped >= '5' && !whole) {
    for (; pending_zeros > 0; --pending_zeros) mantissa *= 10;
    if (++mantissa == kTenToTheMax) {  // 999...9 rounded up: one digit fewer
      mantissa /= 10;
      ++exponent;
    }
  }
  // Zeros that end the kept digits still count as powers of ten.
  exponent += pending_zeros;

  double value = 0;
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (mantissa > 0 && exponent >= -22 && exponent <= 22) {
    // At most 15 digits and a power of ten up to 1e22 are both exact doubles, so one
    // multiplication or division rounds once: the same double from_chars gives.
    value = static_cast<double>(mantissa);
    value = exponent >= 0 ? value * kExactPowers[exponent] : value / kExactPowers[-exponent];
    if (negative) value = -value;
  } else if (mantissa > 0) {
    // Exactly the rounded digits, as "<digits>e<exponent>", converted once.
    char text[kMaxSignificantDigits + 24];
    auto [p, digits_ec] = std::to_chars(text, text + sizeof(text), mantissa);
    if (digits_ec != std::errc()) return false;
    *p++ = 'e';
    auto [q, ec] = std::to_chars(p, text + sizeof(text), exponent);
    if (ec != std::errc()) return false;
    auto r = std::from_chars(text, q, value);
    if (r.ec != std::errc() || r.ptr != q) return false;  // beyond the range of a double
    if (negative) value = -value;
  }
  out->kind = GeneralValue::Kind::kNumber;
  out->number = value;  // 0 without its sign for "-0"
  out->format = format;
  return true;
}

}  // namespace

const char* GeneralFormatCode(GeneralFormat format) {
  switch (format) {
    case GeneralFormat::kGeneral:
      return "General";
    case GeneralFormat::kThousands:
      return "#,##0";
    case GeneralFormat::kThousands2:
      return "#,##0.00";
    case GeneralFormat::kScientific:
      return "0.00E+00";
    case GeneralFormat::kPercent:
      return "0%";
    case GeneralFormat::kPercent2:
      return "0.00%";
    case GeneralFormat::kCurrency:
      return "$#,##0";
    case GeneralFormat::kCurrency2:
      return "$#,##0.00";
    case GeneralFormat::kDate:
      return "m/d/yyyy";
  }
  return "General";
}

int DateSerial(int year, int month, int day) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The 1900 date system holds a 29 February 1900 that the calendar does not have.
  if (year == 1900 && month == 2 && day == 29) return 60;
  int days_in_month = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > days_in_month) return 0;
  // Days from the civil calendar's epoch (1970-01-01 = 0), then moved to the 1900
  // system: serial 25569 is 1970-01-01, and every date from 1 March 1900 on carries the
  // extra day; the two months before it are one less.
  int y = year - (month <= 2 ? 1 : 0);
  int era = y / 400;
  int yoe = y - era * 400;
  int mp = (month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int unix_days = era * 146097 + doe - 719468;
  int serial = unix_days + 25569;
  if (serial < 61) --serial;  // before 1 March 1900: no phantom day yet
  return serial;
}

GeneralValue ConvertGeneral(std::string_view field, NumberReading reading) {
  GeneralValue v;
  std::string_view s = TrimBlanks(field);
  if (s.empty()) return v;  // blanks only: text of blanks
  char c = s[0];
  if (IsDigit(c) || c == '+' || c == '-' || c == kDecimalSeparator || c == '$' || c == '(') {
    if (IsDigit(c) && s.size() >= 8 && ReadDate(s, &v.number)) {
      v.kind = GeneralValue::Kind::kNumber;
      v.format = GeneralFormat::kDate;
      return v;
    }
    if (ReadNumber(s, reading, &v)) return v;
    v = GeneralValue{};
    return v;
  }
  switch (Upper(c)) {
    case 'T':
    case 'F':
      if (EqualsUpper(s, "TRUE") || EqualsUpper(s, "FALSE")) {
        v.kind = GeneralValue::Kind::kBool;
        v.boolean = Upper(c) == 'T';
      }
      return v;
    case '#':
      if (ReadError(s, &v.error)) v.kind = GeneralValue::Kind::kError;
      return v;
  }
  return v;
}

}  // namespace engine
