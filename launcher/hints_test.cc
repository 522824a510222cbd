#include "launcher/hints.h"

#include <gtest/gtest.h>

namespace {

using automation::AutomationError;
using automation::CallKind;
using automation::Cause;

AutomationError Failure(Cause cause, const std::string& subject = "") {
  return AutomationError("Object", "Member", CallKind::kGet, "why", cause, subject);
}

// A hint follows the cause alone: whatever the member and the words of the reason, every
// cause a user can act on has its hint, in every report or in the chart reports.
TEST(HintsTest, EveryCauseHasItsHint) {
  for (int i = 0; i < automation::kCauseCount; ++i) {
    Cause cause = static_cast<Cause>(i);
    AutomationError error = Failure(cause, "Americas Vs. Europe");
    std::string hint = launcher::CommonHint(error);
    if (hint.empty()) hint = launcher::ChartHint(error, 3);
    if (cause == Cause::kUnspecified) {
      EXPECT_EQ(hint, "");
    } else {
      EXPECT_NE(hint, "") << "cause " << i << " has no hint";
    }
  }
}

TEST(HintsTest, TheWordsOfTheReasonChooseNoHint) {
  AutomationError error("ExcelApp.Workbooks", "OpenText", CallKind::kCallNamed,
                        "'x.txt' line 2: a quoted field of 40000 characters, no such file, "
                        "permission denied, more than 1048576 lines");
  EXPECT_EQ(launcher::CommonHint(error), "");
  EXPECT_EQ(launcher::ChartHint(error, 3), "");
}

}  // namespace
