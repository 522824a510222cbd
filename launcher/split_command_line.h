// Cuts a command line into arguments separated by blanks and tabs. Quotes mean nothing:
// an argument can hold no blank or tab, and quote characters stay in it.
#ifndef LAUNCHER_SPLIT_COMMAND_LINE_H_
#define LAUNCHER_SPLIT_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>

#include "automation/value.h"

namespace launcher {

// The list of arguments as an array with lower bound 0: element 0 always empty, then
// at most `maximum` arguments (10 when omitted), in order. Counting stops at the start
// of an argument once `maximum` are collected, so a begun argument is taken whole.
automation::Value SplitCommandLineText(std::string_view command_line,
                                       std::optional<int16_t> maximum = std::nullopt);

// The process's command line: the text after the program's own name. On Linux the
// arguments arrive split and are joined with single blanks; on Windows it is the text
// after the name in GetCommandLineW (argc and argv are not used there).
void SetCommandLine(int argc, char** argv);
const std::string& CommandLine();

// SplitCommandLineText over the process's command line.
automation::Value SplitCommandLine(std::optional<int16_t> maximum = std::nullopt);

}  // namespace launcher

#endif  // LAUNCHER_SPLIT_COMMAND_LINE_H_
