#include "launcher/program_name.h"

#include <gtest/gtest.h>

#include "launcher/split_command_line.h"

namespace launcher {
namespace {

TEST(ProgramName, TheArgumentsAreTheTextAfterTheProgramsName) {
  struct Case {
    std::u16string_view line, after;
  } cases[] = {
      {u"corvane.exe spend.txt", u" spend.txt"},
      {u"corvane.exe\tspend.txt", u"\tspend.txt"},
      {u"\"C:\\Program Files\\Reports\\corvane.exe\" spend.txt", u" spend.txt"},
      // As Windows finds the name: a quoted name ends at its closing quote, even when
      // more of the name follows it.
      {u"\"C:\\a b\\corvane\".exe x", u".exe x"},
      {u"\"C:\\unclosed corvane.exe x", u""},
      {u"corvane.exe", u""},
      {u"", u""},
      // The arguments are kept as they are, quotes included, for the splitter.
      {u"corvane \"my file.txt\" second", u" \"my file.txt\" second"},
      // A name without quotes ends at a blank even where a quote follows.
      {u"C:\\x\"y z\".exe a", u" z\".exe a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextAfterProgramName(c.line), c.after) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(ProgramName, TheSplitterSeesOnlyTheArguments) {
  std::u16string_view after =
      TextAfterProgramName(u"\"Z:\\reports\\velmora.exe\"  \t spend.txt  ignored");
  automation::Value list = SplitCommandLineText(std::string(after.begin(), after.end()), 1);
  ASSERT_EQ(list.AsArray().size(), 2u);
  EXPECT_EQ(list.AsArray()[1].AsString(), "spend.txt");
}

}  // namespace
}  // namespace launcher
