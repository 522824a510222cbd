// The command line as Windows hands it over is one text that begins with the program's
// own name. The report's arguments are the text after that name.
#ifndef LAUNCHER_PROGRAM_NAME_H_
#define LAUNCHER_PROGRAM_NAME_H_

#include <string_view>

namespace launcher {

// The text after the program's name, as Windows itself finds the name: a name that
// begins with a double quote runs to the next double quote (or the end); any other
// name runs to the first blank or tab. The text after it is kept as it is, blanks
// included: SplitCommandLineText skips them.
std::u16string_view TextAfterProgramName(std::u16string_view command_line);

}  // namespace launcher

#endif  // LAUNCHER_PROGRAM_NAME_H_
