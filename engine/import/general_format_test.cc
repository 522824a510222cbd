#include "engine/import/general_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine {
namespace {

// Every number the General format reads must be the double the decimal text denotes,
// correctly rounded: the same one std::from_chars gives for the plain digits.
TEST(TextImportGeneral, NumbersAreTheCorrectlyRoundedDouble) {
  uint64_t state = 88172645463325252ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 200000; ++i) {
    // Up to 15 digits, the point anywhere, now and then an exponent or a percent sign.
    int digits = 1 + static_cast<int>(next() % 15);
    std::string mantissa = std::to_string(1 + next() % 9);
    for (int d = 1; d < digits; ++d) mantissa += static_cast<char>('0' + next() % 10);
    int point = static_cast<int>(next() % (digits + 1));
    std::string text = mantissa.substr(0, point) + "." + mantissa.substr(point);
    if (point == 0) text = "0" + text;
    std::string plain = text;
    switch (next() % 4) {
      case 0: {
        int e = static_cast<int>(next() % 60) - 30;
        text += "E" + std::to_string(e);
        plain = text;
        break;
      }
      case 1:
        text += "%";
        plain += "e-2";
        break;
    }
    double expected = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), expected);
    GeneralValue v = ConvertGeneral(text);
    ASSERT_EQ(v.kind, GeneralValue::Kind::kNumber) << text;
    ASSERT_EQ(std::memcmp(&v.number, &expected, sizeof(double)), 0)
        << text << ": " << v.number << " != " << expected;
  }
}

// Fifteen significant digits: a number with a point or an exponent keeps the first 15,
// rounded half away from zero by the 16th; a whole number that would lose a digit is a
// code and stays text. `number` is the expected value as text ("" for text).
TEST(TextImportGeneral, FifteenSignificantDigits) {
  using K = GeneralValue::Kind;
  const struct {
    const char* field;
    const char* number;
    GeneralFormat format;
  } cases[] = {
      // What databases print for floats.
      {"0.30000000000000004", "0.3", GeneralFormat::kGeneral},
      {"1234.5600000000001", "1234.56", GeneralFormat::kGeneral},
      {"0.29999999999999999", "0.3", GeneralFormat::kGeneral},
      {"-0.30000000000000004", "-0.3", GeneralFormat::kGeneral},
      {"(0.30000000000000004)", "-0.3", GeneralFormat::kGeneral},
      // At and past the 15th digit; the 16th rounds, the ones after it do not.
      {"0.123456789012345", "0.123456789012345", GeneralFormat::kGeneral},
      {"0.1234567890123454999", "0.123456789012345", GeneralFormat::kGeneral},
      {"0.1000000000000005", "0.100000000000001", GeneralFormat::kGeneral},
      {"-0.1000000000000005", "-0.100000000000001", GeneralFormat::kGeneral},
      // An exact half whose nearest double lies below it: rounding the double would miss.
      {"0.1234567890123455", "0.123456789012346", GeneralFormat::kGeneral},
      {"999999999999999.5", "1e15", GeneralFormat::kGeneral},
      {"123456789012345.4", "123456789012345", GeneralFormat::kGeneral},
      {"1234567890123456.7", "1234567890123460", GeneralFormat::kGeneral},
      {"12345678901234567890.", "12345678901234600000", GeneralFormat::kGeneral},
      {"0.000000000000000000012345678901234567", "1.23456789012346e-20", GeneralFormat::kGeneral},
      {"1.00000000000000000000", "1", GeneralFormat::kGeneral},
      // With thousands separators, a currency sign, a percent sign, an exponent.
      {"1,234.5600000000001", "1234.56", GeneralFormat::kThousands2},
      {"1,234,567,890,123,456.5", "1234567890123460", GeneralFormat::kThousands2},
      {"$0.30000000000000004", "0.3", GeneralFormat::kCurrency2},
      {"12.345678901234567%", "0.123456789012346", GeneralFormat::kPercent2},
      {"1.23456789012345678E+20", "1.23456789012346e20", GeneralFormat::kScientific},
      {"1234567890123456789E-3", "1234567890123460", GeneralFormat::kScientific},
      {"9.9999999999999999E307", "1e308", GeneralFormat::kScientific},
      // Whole numbers: up to 15 significant digits a number, trailing zeros not counted.
      {"123456789012345", "123456789012345", GeneralFormat::kGeneral},
      {"-123456789012345", "-123456789012345", GeneralFormat::kGeneral},
      {"1234567890123450000", "1234567890123450000", GeneralFormat::kGeneral},
      {"123,456,789,012,345", "123456789012345", GeneralFormat::kThousands},
      // Whole numbers that would lose a digit stay text, as do leading zeros.
      {"1234567890123456", "", GeneralFormat::kGeneral},
      {"-1234567890123456", "", GeneralFormat::kGeneral},
      {"12345678901234567890", "", GeneralFormat::kGeneral},
      {"1,234,567,890,123,456", "", GeneralFormat::kGeneral},
      {"$1234567890123456", "", GeneralFormat::kGeneral},
      {"1234567890123456%", "", GeneralFormat::kGeneral},
      {"01234567890123456.5", "", GeneralFormat::kGeneral},
      {"9.9999999999999999E308", "", GeneralFormat::kGeneral},  // past the largest double
  };
  for (const auto& c : cases) {
    GeneralValue v = ConvertGeneral(c.field);
    std::string expected = c.number;
    if (expected.empty()) {
      EXPECT_EQ(v.kind, K::kText) << c.field;
      continue;
    }
    double number = 0;
    std::from_chars(expected.data(), expected.data() + expected.size(), number);
    ASSERT_EQ(v.kind, K::kNumber) << c.field;
    EXPECT_EQ(std::memcmp(&v.number, &number, sizeof(double)), 0)
        << c.field << ": " << v.number << " != " << expected;
    EXPECT_EQ(v.format, c.format) << c.field;
  }
}

// Read as the application's General format reads them, the codes kept as text by default
// become numbers: leading zeros are dropped, and a whole number keeps its first 15
// digits with the rest made zeros (cut, not rounded). What the application keeps as text
// too (a trailing minus) and what is kept for determinism and safety (the other date and
// time forms, formulas) stays text. `codes` and `general`: the value each reading gives
// ("" for text).
TEST(TextImportGeneral, GeneralReadingTakesTheCodesAsNumbers) {
  const struct {
    const char* field;
    const char* codes;
    const char* general;
    GeneralFormat format;  // of the general reading's number
  } cases[] = {
      {"00123", "", "123", GeneralFormat::kGeneral},
      {"000012", "", "12", GeneralFormat::kGeneral},
      {" 0007 ", "", "7", GeneralFormat::kGeneral},
      {"-007", "", "-7", GeneralFormat::kGeneral},
      {"(0012)", "", "-12", GeneralFormat::kGeneral},
      {"00", "", "0", GeneralFormat::kGeneral},
      {"0123.5", "", "123.5", GeneralFormat::kGeneral},
      {"$0012.50", "", "12.5", GeneralFormat::kCurrency2},
      {"0012%", "", "0.12", GeneralFormat::kPercent},
      {"0,123", "", "123", GeneralFormat::kThousands},
      {"01E3", "", "1000", GeneralFormat::kScientific},
      {"1234567890123456", "", "1234567890123450", GeneralFormat::kGeneral},
      {"1234567890123456789", "", "1234567890123450000", GeneralFormat::kGeneral},
      {"9999999999999999", "", "9999999999999990", GeneralFormat::kGeneral},
      {"-1234567890123456", "", "-1234567890123450", GeneralFormat::kGeneral},
      {"1,234,567,890,123,456", "", "1234567890123450", GeneralFormat::kThousands},
      {"001234567890123456", "", "1234567890123450", GeneralFormat::kGeneral},
      // What both readings agree on.
      {"123", "123", "123", GeneralFormat::kGeneral},
      {"0", "0", "0", GeneralFormat::kGeneral},
      {"0.5", "0.5", "0.5", GeneralFormat::kGeneral},
      {"1234567890123456.5", "1234567890123460", "1234567890123460", GeneralFormat::kGeneral},
      {"123-", "", "", GeneralFormat::kGeneral},
      {"0012-", "", "", GeneralFormat::kGeneral},
      {"1/2", "", "", GeneralFormat::kGeneral},
      {"12:30", "", "", GeneralFormat::kGeneral},
      {"Jan-05", "", "", GeneralFormat::kGeneral},
      {"=1+2", "", "", GeneralFormat::kGeneral},
      {"00A12", "", "", GeneralFormat::kGeneral},
      {"0 12", "", "", GeneralFormat::kGeneral},
  };
  for (const auto& c : cases) {
    for (NumberReading reading : {NumberReading::kKeepCodes, NumberReading::kGeneral}) {
      const bool general = reading == NumberReading::kGeneral;
      const std::string expected = general ? c.general : c.codes;
      const std::string label = std::string(c.field) + (general ? " (general)" : " (codes)");
      GeneralValue v = ConvertGeneral(c.field, reading);
      if (expected.empty()) {
        EXPECT_EQ(v.kind, GeneralValue::Kind::kText) << label;
        continue;
      }
      double number = 0;
      std::from_chars(expected.data(), expected.data() + expected.size(), number);
      ASSERT_EQ(v.kind, GeneralValue::Kind::kNumber) << label;
      EXPECT_EQ(std::memcmp(&v.number, &number, sizeof(double)), 0)
          << label << ": " << v.number << " != " << expected;
      if (general) {
        EXPECT_EQ(v.format, c.format) << label;
      }
    }
  }
}

}  // namespace
}  // namespace engine
