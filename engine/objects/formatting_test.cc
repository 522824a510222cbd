// Font and Interior members take the application's numbers and give them back: what a
// getter returns after each accepted setting, the model keeping its own values between.
#include <gtest/gtest.h>

#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

TEST(FormattingMembers, NumbersReadBackAsTheApplicationGivesThem) {
  struct {
    const char* object;
    const char* property;
    int set;
    int read;
  } cases[] = {
      {"Font", "Underline", -4142, -4142},
      {"Font", "Underline", 2, 2},
      {"Font", "Underline", -4119, -4119},
      {"Font", "Underline", 4, 4},
      {"Font", "Underline", 5, 5},
      {"Font", "ColorIndex", -4105, -4105},
      {"Font", "ColorIndex", 3, 3},
      {"Interior", "Pattern", 1, 1},
      {"Interior", "Pattern", -4142, -4142},
      {"Interior", "Pattern", -4105, 1},  // the automatic pattern is solid
      {"Interior", "ColorIndex", 6, 6},
      {"Interior", "ColorIndex", -4142, -4142},
      {"Interior", "ColorIndex", -4105, 2},  // an automatic interior is white
      {"Interior", "PatternColorIndex", -4105, -4105},
  };
  for (const auto& c : cases) {
    Book book({"a|b", "1|2"});
    Ref part = book.DataSheet().Get("Range", {Value::String("A1:B2")}).Get(c.object);
    part.Set(c.property, Value::Long(c.set));
    EXPECT_EQ(part.GetValue(c.property).AsLong(), c.read)
        << c.object << "." << c.property << " = " << c.set;
  }
}

TEST(FormattingMembers, UnknownNumbersAreRefused) {
  struct {
    const char* object;
    const char* property;
    int set;
  } cases[] = {
      {"Font", "Underline", 1},
      {"Font", "Underline", -4105},
      {"Font", "ColorIndex", -4142},
      {"Font", "ColorIndex", 57},
      {"Interior", "Pattern", 15},
      {"Interior", "ColorIndex", 0},
      {"Interior", "PatternColorIndex", -4142},
  };
  for (const auto& c : cases) {
    Book book({"a|b", "1|2"});
    Ref part = book.DataSheet().Get("Range", {Value::String("A1")}).Get(c.object);
    EXPECT_THROW(part.Set(c.property, Value::Long(c.set)), automation::AutomationError)
        << c.object << "." << c.property << " = " << c.set;
  }
}

}  // namespace
}  // namespace engine::pivot_testing
