// Cuts a command line into arguments separated by blanks and tabs.
//
// An argument that begins with a double quote runs to the next double quote and may hold
// blanks and tabs; neither quote is part of it. A quote that is never closed runs to the
// end of the line, blanks and tabs at its end included. Text right after the closing
// quote continues the same argument up to the next blank or tab, as ordinary characters:
// "C:\My Exports"\inv.txt is C:\My Exports\inv.txt, and "" is an empty argument.
// Any other argument runs to the next blank or tab, and a quote character inside it is
// an ordinary character. There is no escape: a quoted argument cannot hold a quote.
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

// The text that SplitCommandLineText reads back as the one argument `argument`: the
// argument as it is when it is not empty, holds no blank or tab and does not begin with
// a double quote; else the argument in double quotes up to its first double quote, the
// rest right after the closing quote (my file.txt gives "my file.txt", "x" gives """x").
// nullopt when no text gives it back: a double quote stands before a blank or tab.
std::optional<std::string> QuotedArgument(std::string_view argument);

// The process's command line.
struct CommandLine {
  // The text after the program's own name. On Linux the arguments arrive split: each is
  // written as QuotedArgument gives it, and they are joined with single blanks. On
  // Windows it is the text after the name in GetCommandLineW.
  std::string text;
  // The program's first argument when the text could not carry it (on Linux, one for
  // which QuotedArgument has no text); nullopt when it could, and on Windows.
  std::optional<std::string> uncarried_first_argument;
};

// The command line of this process, from `argc` and `argv` (not used on Windows).
CommandLine ProcessCommandLine(int argc, char** argv);

}  // namespace launcher

#endif  // LAUNCHER_SPLIT_COMMAND_LINE_H_
