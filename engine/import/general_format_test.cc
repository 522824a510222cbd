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

}  // namespace
}  // namespace engine
