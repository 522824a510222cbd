#include "launcher/split_command_line.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "automation/utf16.h"
#include "launcher/program_name.h"
#endif

namespace launcher {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The form QuotedArgument gives, whether or not it reads back as `argument`.
std::string QuotedForm(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t") == argument.npos && argument[0] != '"') {
    return std::string(argument);
  }
  size_t quote = std::min(argument.find('"'), argument.size());
  return "\"" + std::string(argument.substr(0, quote)) + "\"" + std::string(argument.substr(quote));
}

}  // namespace

automation::Value SplitCommandLineText(std::string_view command_line,
                                       std::optional<int16_t> maximum) {
  int limit = maximum.value_or(10);
  if (limit < 0) throw automation::ConversionError("the maximum must be 0 or more");
  std::vector<std::string> args(static_cast<size_t>(limit) + 1);
  int count = 0;
  enum { kBetween, kWord, kQuoted } state = kBetween;
  for (char c : command_line) {
    if (state == kBetween) {
      if (IsBlank(c)) continue;
      if (count == limit) break;  // the rest is not examined
      ++count;
      state = c == '"' ? kQuoted : kWord;
      if (c == '"') continue;
    } else if (state == kQuoted) {
      if (c == '"') {
        state = kWord;  // what follows the closing quote continues the argument
        continue;
      }
    } else if (IsBlank(c)) {
      state = kBetween;
      continue;
    }
    args[count] += c;
  }
  std::vector<automation::Value> list;
  list.push_back(automation::Value());  // element 0, never written
  for (int i = 1; i <= count; ++i) list.push_back(automation::Value::String(args[i]));
  return automation::Value::Array(std::move(list));
}

std::optional<std::string> QuotedArgument(std::string_view argument) {
  size_t quote = argument.find('"');
  size_t last_blank = argument.find_last_of(" \t");
  if (quote != argument.npos && last_blank != argument.npos && quote < last_blank) {
    return std::nullopt;
  }
  return QuotedForm(argument);
}

CommandLine ProcessCommandLine([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  CommandLine command_line;
#ifdef _WIN32
  // Windows hands over the command line whole: the text after the program's own name.
  std::wstring_view whole = GetCommandLineW();
  std::u16string_view after = TextAfterProgramName(
      std::u16string_view(reinterpret_cast<const char16_t*>(whole.data()), whole.size()));
  command_line.text = automation::Utf16ToUtf8(after);
#else
  std::string& line = command_line.text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    std::optional<std::string> quoted = QuotedArgument(argv[i]);
    if (!quoted) {
      // Still one argument, without the quotes before its last blank, so that the ones
      // after it keep their places; the run refuses a first argument of that kind.
      if (i == 1) command_line.uncarried_first_argument = argv[i];
      std::string_view whole = argv[i];
      size_t last_blank = whole.find_last_of(" \t");
      std::string head(whole.substr(0, last_blank));
      std::erase(head, '"');
      quoted = QuotedForm(head + std::string(whole.substr(last_blank)));
    }
    line += *quoted;
  }
#endif
  return command_line;
}

}  // namespace launcher
