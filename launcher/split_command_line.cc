/*
 * Keeps the process's command line as one string and cuts it into an automation array of
 * arguments. SetCommandLine has to run first, since the stored line is empty until then;
 * SplitCommandLineText works on the text it is given and touches no shared state.
 */
#include "launcher/split_command_line.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "automation/utf16.h"
#include "launcher/program_name.h"
#endif

namespace launcher {

automation::Value SplitCommandLineText(std::string_view command_line,
                                       std::optional<int16_t> maximum) {
  int limit = maximum.value_or(10);
  if (limit < 0) throw automation::ConversionError("the maximum must be 0 or more");
  // One slot more than the limit, so that `count` indexes the current argument directly, starting
  // at 1.
  std::vector<std::string> args(static_cast<size_t>(limit) + 1);
  int count = 0;
  bool inside = false;
  for (char c : command_line) {
    if (c != ' ' && c != '\t') {
      if (!inside) {
        // Tested only where an argument starts: with "ab cd" and a limit of 1, "ab" is collected
        // whole and the c ends the loop.
        if (count == limit) break;  // the rest is not examined
        ++count;
        inside = true;
      }
      args[count] += c;
    } else {
      inside = false;
    }
  }
  std::vector<automation::Value> list;
  list.push_back(automation::Value());  // element 0, never written
  for (int i = 1; i <= count; ++i) list.push_back(automation::Value::String(args[i]));
  return automation::Value::Array(std::move(list));
}

namespace {
std::string& TheCommandLine() {
  // Built on first use, so it does not depend on the order in which globals are initialized.
  static std::string line;
  return line;
}
}  // namespace

void SetCommandLine([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  // Windows hands over the command line whole: the text after the program's own name.
  std::wstring_view whole = GetCommandLineW();
  std::u16string_view after = TextAfterProgramName(
      std::u16string_view(reinterpret_cast<const char16_t*>(whole.data()), whole.size()));
  TheCommandLine() = automation::Utf16ToUtf8(after);
#else
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  TheCommandLine() = line;
#endif
}

const std::string& CommandLine() { return TheCommandLine(); }

automation::Value SplitCommandLine(std::optional<int16_t> maximum) {
  return SplitCommandLineText(CommandLine(), maximum);
}

}  // namespace launcher
