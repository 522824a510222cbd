// What the launcher needs of the operating system, one file for each.
#ifndef LAUNCHER_PLATFORM_H_
#define LAUNCHER_PLATFORM_H_

#include <string>

namespace launcher {

// The absolute path `path` leads to, links resolved; "" when it cannot be resolved.
std::string ResolvedPath(const std::string& path);

// Readies the standard streams for a run. POSIX: a closed pipe fails the write (EPIPE),
// which the run reports, instead of ending the program; a standard stream the program
// was started without is held by /dev/null, read-only, so that no file the run opens
// takes its number (the trace or the workbook would otherwise receive what is printed).
void PrepareStandardStreams();

}  // namespace launcher

#endif  // LAUNCHER_PLATFORM_H_
