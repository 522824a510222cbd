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
// cause a user can act on has its hint, in every report or in the chart reports. An
// interruption is no failure: it has a line of its own.
TEST(HintsTest, EveryCauseHasItsHint) {
  for (int i = 0; i < automation::kCauseCount; ++i) {
    Cause cause = static_cast<Cause>(i);
    AutomationError error = Failure(cause, "Americas Vs. Europe");
    std::string hint = launcher::CommonHint(error);
    if (hint.empty()) hint = launcher::ChartHint(error, 3);
    if (cause == Cause::kUnspecified || cause == Cause::kInterrupted) {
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

// The chart sheet's name joins the first two items of the export's fourth column; the
// hint quotes them as they stand in the export (or says how the sheet shows them) and says
// which one to change.
TEST(HintsTest, ARefusedChartSheetNameNamesTheItemToChange) {
  const std::string joins = "the name joins the first two items of the export's fourth column, ";
  struct {
    std::string name;
    std::string hint;
  } cases[] = {
      {"'East Vs. West", joins + "\"'East\" and \"West\": rename \"'East\" in the export"},
      {"East Vs. West'", joins + "\"East\" and \"West'\": rename \"West'\" in the export"},
      {"Asia/Pacific Vs. Europe",
       joins + "\"Asia/Pacific\" and \"Europe\": rename \"Asia/Pacific\" in the export"},
      {"Asia Vs. Euro[pe]", joins + "\"Asia\" and \"Euro[pe]\": rename \"Euro[pe]\" in the export"},
      {"A:B Vs. C?D", joins + "\"A:B\" and \"C?D\": rename both in the export"},
      {"Asia\tPacific Vs. Europe",
       joins +
           "\"Asia\\u0009Pacific\" and \"Europe\": rename \"Asia\\u0009Pacific\" in the export"},
      // Too long together, or one of them too long whatever the other.
      {"Americas-North Vs. Europe-Central",
       joins + "\"Americas-North\" and \"Europe-Central\": shorten them in the export to 26 "
               "characters together"},
      {"Americas Vs. Europe, Middle East and Africa",
       joins + "\"Americas\" and \"Europe, Middle East and Africa\": shorten \"Europe, Middle "
               "East and Africa\" in the export to at most 18 characters"},
      {std::string(40, 'A') + " Vs. B", joins + "\"" + std::string(40, 'A') +
                                            "\" and \"B\": shorten \"" + std::string(40, 'A') +
                                            "\" in the export to at most 25 characters"},
      // Lengths in UTF-16 units: an emoji counts twice.
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
       "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600 Vs. B",
       joins + "\"" +
           [] {
             std::string s;
             for (int i = 0; i < 13; ++i) s += "\U0001F600";
             return s + "\" and \"B\": shorten \"" + s +
                    "\" in the export to at most 25 characters (a character beyond U+FFFF, such as "
                    "an emoji, counts twice)";
           }()},
      {"Americas \U0001F600\U0001F600\U0001F600 Vs. Europe-Central",
       joins + "\"Americas \U0001F600\U0001F600\U0001F600\" and \"Europe-Central\": shorten them "
               "in the export to 26 characters together (a character beyond U+FFFF, such as an "
               "emoji, counts twice)"},
      // Valid characters and length: the name is taken or reserved.
      {"History Vs. x", joins + "\"History\" and \"x\": rename them in the export so that the "
                                "name is valid"},
      // An apostrophe inside the name is no fault: the name is taken.
      {"East' Vs. 'West", joins + "\"East'\" and \"'West\": rename them in the export so that "
                                  "the name is valid"},
      // Items the export does not hold as the name shows them: the empty cells' item, and
      // numbers and dates as the sheet formats them.
      {"Europe and Asia and Africa Vs. (blank)",
       joins + "\"Europe and Asia and Africa\" and \"(blank)\" (its empty cells): shorten "
               "\"Europe and Asia and Africa\" in the export to at most 19 characters"},
      {"1234567890.12346 Vs. Europe and Asia",
       joins + "\"1234567890.12346\" (a number as the sheet shows it) and \"Europe and Asia\": "
               "shorten them in the export to 26 characters together"},
      {"1/2/2023 Vs. Europe", joins + "\"1/2/2023\" (a date as the sheet shows it) and "
                                      "\"Europe\": rename \"1/2/2023\" in the export"},
      {"no joint", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launcher::ChartHint(Failure(Cause::kChartSheetNameRefused, c.name), 3), c.hint)
        << c.name;
  }
}

}  // namespace
