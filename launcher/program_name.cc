/*
 * Cuts the program's name off a command line; the result is a view into the caller's buffer, which
 * must outlive it.
 */
#include "launcher/program_name.h"

namespace launcher {

std::u16string_view TextAfterProgramName(std::u16string_view command_line) {
  size_t end;
  if (!command_line.empty() && command_line[0] == u'"') {
    end = command_line.find(u'"', 1);
    // Unclosed quote: the name takes everything, since `npos + 1` would wrap to 0 and return the
    // whole line.
    end = end == std::u16string_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(u" \t");
    if (end == std::u16string_view::npos) end = command_line.size();
  }
  return command_line.substr(end);
}

}  // namespace launcher
