#include "engine/import/line_start.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace engine {
namespace {

constexpr uint64_t kNone = ~uint64_t{0};

// The line start after the first line end at or after an offset, for every kind of line
// end, where the bytes at hand end inside a CR LF, and in data that starts mid-input.
TEST(LineStart, FollowsEveryLineEndTheParserTakes) {
  const struct {
    const char* name;
    std::string data;
    uint64_t base, from;
    bool at_end;
    uint64_t want;
  } cases[] = {
      {"LF", "ab\ncd", 0, 0, false, 3},
      {"CR", "ab\rcd", 0, 0, false, 3},
      {"CR LF", "ab\r\ncd", 0, 0, false, 4},
      {"a CR before a later LF", "a\rb\nc", 0, 0, false, 2},
      {"from the LF of a CR LF", "ab\r\ncd", 0, 3, false, 4},
      {"from just past a line end", "ab\ncd\ref", 0, 3, false, 6},
      {"CR as the last byte read, more to come", "ab\r", 0, 0, false, kNone},
      {"CR as the input's last byte", "ab\r", 0, 0, true, 3},
      {"no line end", "abcdef", 0, 0, false, kNone},
      {"no line end at the input's end", "abcdef", 0, 0, true, kNone},
      {"from past the data", "ab\n", 0, 3, false, kNone},
      {"data from offset 100", "xy\r\nz", 100, 100, false, 104},
      {"an offset before the data", "xy\rz", 100, 50, false, 103},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextLineStart(c.data, c.base, c.from, c.at_end), c.want) << c.name;
  }
}

}  // namespace
}  // namespace engine
