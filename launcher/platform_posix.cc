#include <fcntl.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "launcher/platform.h"

namespace launcher {

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : "";
}

// A terminal's window outlives the program.
bool ConsoleIsOwnAlone() { return false; }
bool OnVisibleDesktop() { return true; }
void WaitForKey() {}
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return ResolvedPath(slash == std::string::npos ? "." : path.substr(0, slash + 1));
}

void PrepareAllocator() {
#ifdef __GLIBC__
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 2);
  // Blocks of 256 KB and more are mapped on their own and given back when freed. By
  // default the allocator raises that bound to the largest block freed so far, after
  // which a large report's big vectors come from the heap and their freed memory stays
  // in it (peak 130 MB against 115 MB on a million lines, at no cost in time).
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr) mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void PrepareStandardStreams() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

const char* EnvironmentValue(const char* name) { return std::getenv(name); }

}  // namespace launcher
