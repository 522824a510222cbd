// Cuts arbitrary text into arguments, and quotes them back. The first byte picks the
// maximum: 255 leaves it out (10), 254 asks for -1 (refused), any other byte is taken
// modulo 64.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/value.h"
#include "fuzz/fuzz_check.h"
#include "launcher/split_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::optional<int16_t> maximum;
  if (data[0] == 254) {
    maximum = -1;
  } else if (data[0] != 255) {
    maximum = static_cast<int16_t>(data[0] % 64);
  }
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  automation::Value list;
  try {
    list = launcher::SplitCommandLineText(text, maximum);
  } catch (const automation::ConversionError&) {
    FUZZ_CHECK(maximum && *maximum < 0, "a maximum of 0 or more was refused");
    return 0;
  }
  FUZZ_CHECK(!maximum || *maximum >= 0, "a negative maximum was accepted");
  FUZZ_CHECK(list.kind() == automation::Kind::kArray, "the result is not an array");
  const std::vector<automation::Value>& elements = list.AsArray();
  FUZZ_CHECK(!elements.empty(), "the array has no element 0");
  FUZZ_CHECK(elements[0].kind() == automation::Kind::kEmpty, "element 0 is not empty");
  size_t limit = static_cast<size_t>(maximum.value_or(10));
  FUZZ_CHECK(elements.size() - 1 <= limit, "more arguments than the maximum");

  // Every argument reads back from the text QuotedArgument gives for it, so the
  // arguments quoted and joined split into the same list.
  std::string requoted;
  for (size_t i = 1; i < elements.size(); ++i) {
    FUZZ_CHECK(elements[i].kind() == automation::Kind::kString, "an argument is not a string");
    std::optional<std::string> quoted = launcher::QuotedArgument(elements[i].AsString());
    FUZZ_CHECK(quoted.has_value(), "an argument has no quoted form");
    if (i > 1) requoted += ' ';
    requoted += *quoted;
  }
  const std::vector<automation::Value> again =
      launcher::SplitCommandLineText(requoted, maximum).AsArray();
  FUZZ_CHECK(again.size() == elements.size(), "the arguments quoted and joined split apart");
  for (size_t i = 1; i < elements.size(); ++i) {
    FUZZ_CHECK(again[i].AsString() == elements[i].AsString(),
               "an argument quoted and split again differs");
  }

  // Without blanks, tabs and double quotes, the arguments joined are the text (all of it
  // when fewer than the maximum were found, a leading part of it otherwise).
  auto packed = [](std::string_view from) {
    std::string out;
    for (char c : from) {
      if (c != ' ' && c != '\t' && c != '"') out += c;
    }
    return out;
  };
  std::string joined;
  for (size_t i = 1; i < elements.size(); ++i) joined += packed(elements[i].AsString());
  std::string text_packed = packed(text);
  if (elements.size() - 1 < limit) {
    FUZZ_CHECK(joined == text_packed, "the arguments do not cover the text");
  } else {
    FUZZ_CHECK(text_packed.compare(0, joined.size(), joined) == 0,
               "the arguments are not the start of the text");
  }
  return 0;
}
