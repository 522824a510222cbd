#include "launcher/split_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace launcher {
namespace {

// Turns the array into strings so that a row is compared as a whole, with the empty element 0
// included.
std::vector<std::string> Elements(const automation::Value& list) {
  std::vector<std::string> out;
  for (const auto& v : list.AsArray()) out.push_back(v.AsString());
  return out;
}

TEST(SplitCommandLineTest, SplitsAtBlanksAndTabsOutsideQuotes) {
  struct {
    const char* line;
    std::optional<int16_t> maximum;
    std::vector<std::string> want;  // element 0 first
  } cases[] = {
      {"", 1, {""}},
      {" \t  \t", 1, {""}},
      {"export.txt", 1, {"", "export.txt"}},
      {"  \texport.txt", 1, {"", "export.txt"}},
      {"export.txt second", 1, {"", "export.txt"}},
      {"a  b\t\tc ", std::nullopt, {"", "a", "b", "c"}},
      {"a\rb\nc", 1, {"", "a\rb\nc"}},
      {"one two", 0, {""}},
      {"1 2 3 4 5 6 7 8 9 10 11 12",
       std::nullopt,
       {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"a b", 5, {"", "a", "b"}},
      // A quoted argument holds blanks and tabs, without its quotes.
      {"\"C:\\My Exports\\inv.txt\"", 1, {"", "C:\\My Exports\\inv.txt"}},
      {"  \"my  file.txt\"  second", 1, {"", "my  file.txt"}},
      {"\"a\tb\" \"c d\"", std::nullopt, {"", "a\tb", "c d"}},
      {"\"a b\"", 0, {""}},
      {"a \"b c\" d", 2, {"", "a", "b c"}},
      // An unclosed quote runs to the end of the line, its blanks included; one that
      // stands after the last argument collected is not examined.
      {"\"my file.txt  ", 1, {"", "my file.txt  "}},
      {"x \"y z", std::nullopt, {"", "x", "y z"}},
      {"x \"y z", 1, {"", "x"}},
      {"\"", 1, {"", ""}},
      // Text right after the closing quote continues the argument to the next blank,
      // a quote in it being ordinary.
      {"\"C:\\My Exports\"\\inv.txt second",
       std::nullopt,
       {"", "C:\\My Exports\\inv.txt", "second"}},
      {"\"a b\"c\"d e\"", std::nullopt, {"", "a bc\"d", "e\""}},
      {"\"\" x", std::nullopt, {"", "", "x"}},
      {"\"\"\"x\"", 1, {"", "\"x\""}},
      // A quote inside an unquoted word is ordinary: the word still ends at a blank.
      {"a\"b c\"d", std::nullopt, {"", "a\"b", "c\"d"}},
      {"C:\\My\" Exports\\inv.txt\"", 1, {"", "C:\\My\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Elements(SplitCommandLineText(c.line, c.maximum)), c.want)
        << "line \"" << c.line << "\"";
  }
}

TEST(SplitCommandLineTest, AQuotedArgumentReadsBackAsItself) {
  struct {
    const char* argument;
    std::optional<std::string> want;  // the text; nullopt when none reads back
  } cases[] = {
      {"x.txt", "x.txt"},
      {"a\"b", "a\"b"},
      {"my exports/inv.txt", "\"my exports/inv.txt\""},
      {"a\tb", "\"a\tb\""},
      {" leading and trailing ", "\" leading and trailing \""},
      {"", "\"\""},
      {"\"x\"", "\"\"\"x\""},
      {"my file\"1\".txt", "\"my file\"\"1\".txt"},
      {"say \"hi\" now.txt", std::nullopt},
      {"\" x", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> quoted = QuotedArgument(c.argument);
    EXPECT_EQ(quoted, c.want) << "argument \"" << c.argument << "\"";
    if (!quoted) continue;
    EXPECT_EQ(Elements(SplitCommandLineText(*quoted + " next", 1)),
              (std::vector<std::string>{"", c.argument}))
        << "argument \"" << c.argument << "\"";
  }
}

TEST(SplitCommandLineTest, TheProcessArgumentsAreQuotedAndJoinedWithSingleBlanks) {
  char a0[] = "corvane", a1[] = "my exports/x.txt", a2[] = "y";
  char* argv[] = {a0, a1, a2};
  CommandLine line = ProcessCommandLine(3, argv);
  EXPECT_EQ(line.text, "\"my exports/x.txt\" y");
  EXPECT_EQ(Elements(SplitCommandLineText(line.text, 1)),
            (std::vector<std::string>{"", "my exports/x.txt"}));
  EXPECT_EQ(line.uncarried_first_argument, std::nullopt);

  // Only the first argument is the export's path: one that the text cannot carry is
  // named, one after it is not.
  char b1[] = "say \"hi\" now.txt", b2[] = "x.txt";
  char* uncarried_first[] = {a0, b1, b2};
  line = ProcessCommandLine(3, uncarried_first);
  EXPECT_EQ(line.uncarried_first_argument, std::optional<std::string>(b1));
  EXPECT_EQ(Elements(SplitCommandLineText(line.text, 2))[2], "x.txt");
  char* uncarried_second[] = {a0, b2, b1};
  line = ProcessCommandLine(3, uncarried_second);
  EXPECT_EQ(line.uncarried_first_argument, std::nullopt);
  EXPECT_EQ(Elements(SplitCommandLineText(line.text, 1)), (std::vector<std::string>{"", "x.txt"}));
}

}  // namespace
}  // namespace launcher
