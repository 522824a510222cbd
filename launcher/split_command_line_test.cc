/*
 * Checks the splitting rules on literal lines, then follows argc and argv through the stored
 * command line to the split result. The second test expects the arguments joined as on systems
 * other than Windows, and its line stays stored for the rest of the process.
 */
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

TEST(SplitCommandLineTest, SplitsAtBlanksAndTabsOnly) {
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
      {"\"my file.txt\"", 1, {"", "\"my"}},
      {"\"my file.txt\"", 2, {"", "\"my", "file.txt\""}},
      {"a\rb\nc", 1, {"", "a\rb\nc"}},
      {"one two", 0, {""}},
      {"1 2 3 4 5 6 7 8 9 10 11 12",
       std::nullopt,
       {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"a b", 5, {"", "a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Elements(SplitCommandLineText(c.line, c.maximum)), c.want)
        << "line \"" << c.line << "\"";
  }
}

TEST(SplitCommandLineTest, JoinsTheProcessArgumentsWithSingleBlanks) {
  // Writable arrays, because argv holds char pointers and a string literal does not convert to
  // one.
  char a0[] = "corvane", a1[] = "x.txt", a2[] = "y";
  char* argv[] = {a0, a1, a2};
  SetCommandLine(3, argv);
  EXPECT_EQ(CommandLine(), "x.txt y");
  EXPECT_EQ(Elements(SplitCommandLine(1)), (std::vector<std::string>{"", "x.txt"}));
}

}  // namespace
}  // namespace launcher
