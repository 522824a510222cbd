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
// Windows: console output in UTF-8 for the run (the messages are UTF-8), the console's
// own code page restored when the program ends.
void PrepareStandardStreams();

// Readies the memory allocator for a run. glibc gives each thread that allocates an
// arena of its own; the workers of a large report then leave their freed memory spread
// over as many arenas, which raised the peak by a tenth (a million-line report: 148 MB
// against 134 MB with two). Two arenas, unless MALLOC_ARENA_MAX says otherwise, and
// blocks of 256 KB and more mapped on their own, unless MALLOC_MMAP_THRESHOLD_ says
// otherwise. Elsewhere nothing.
void PrepareAllocator();

// Whether the program has its console window to itself: Windows opened it for this
// program (started from Explorer, or a file dropped onto it) and closes it when the
// program ends, and someone can press a key in it (its input is the console, on a
// visible desktop). Never on POSIX.
bool ConsoleIsOwnAlone();

// Whether this process's window station is the interactive one, whose windows a user
// sees (WSF_VISIBLE). A service's, or a task's run with nobody logged on, is not: a
// dialog shown there waits for an answer nobody can give. Always on POSIX.
bool OnVisibleDesktop();

// On a console of its own: asks for a key and waits for it, so that the window's last
// lines can be read before it closes.
void WaitForKey();

// The folder that holds `path`, as an absolute path; "" when it cannot be resolved.
std::string FolderOf(const std::string& path);

// The value of an environment variable as UTF-8, nullptr when it is not set. (Windows
// keeps the environment in UTF-16; getenv would give it in the ANSI code page.)
const char* EnvironmentValue(const char* name);

}  // namespace launcher

#endif  // LAUNCHER_PLATFORM_H_
