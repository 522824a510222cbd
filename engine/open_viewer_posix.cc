#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "engine/open_viewer.h"

namespace engine {

// xdg-open; the path is passed as an argument vector, never through a shell.
void OpenInViewer(const std::string& path, const std::string& report_name) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // the viewer gets the default the run set aside
    execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: warning: could not open %s in a viewer\n", report_name.c_str(),
                 path.c_str());
  }
}

}  // namespace engine
