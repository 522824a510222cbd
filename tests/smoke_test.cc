/*
 * Checks that automation::FormatDouble writes doubles as the table says, for example 1e18 as 1E+18
 * and 0.1 + 0.2 as 0.3.
 */
#include <gtest/gtest.h>

#include "automation/value.h"

TEST(ValueTest, FormatsDoublesAsTheRuntimeDoes) {
  struct {
    double in;
    const char* out;
  } cases[] = {{2005, "2005"}, {1.5, "1.5"}, {1e18, "1E+18"}, {-0.25, "-0.25"},
               {123456789012345, "123456789012345"}, {0.1 + 0.2, "0.3"}, {1e-7, "1E-07"}};
  for (const auto& c : cases) {
    EXPECT_EQ(automation::FormatDouble(c.in), c.out) << c.in;
  }
}
