#include "engine/present.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/progress.h"
#include "xlsx/writer.h"

namespace engine {

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// What the user can do about a failed write, by its errno.
automation::Cause CauseOfWriteErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return automation::Cause::kOutputFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return automation::Cause::kOutputNotWritable;
    default:
      return automation::Cause::kUnspecified;
  }
}

class FdSink : public xlsx::OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(const void* data, size_t size, std::string* error) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        errno_ = errno;
        *error = Errno("cannot write the workbook");
        return false;
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // The errno of the failed write, 0 when none failed.
  int error_number() const { return errno_; }

 private:
  int fd_;
  int errno_ = 0;
};

// The temporary file being written, removed if the run is interrupted.
char g_temporary[PATH_MAX + 1];

void RemoveTemporaryAndDie(int sig) {
  if (g_temporary[0]) unlink(g_temporary);
  signal(sig, SIG_DFL);
  raise(sig);
}

class InterruptGuard {
 public:
  explicit InterruptGuard(const std::string& path) {
    std::snprintf(g_temporary, sizeof g_temporary, "%s", path.c_str());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, RemoveTemporaryAndDie);
    // Past a file-size limit a write then fails with EFBIG, and the failure is handled
    // like any other, instead of the signal ending the run with the file half written.
    signal(SIGXFSZ, SIG_IGN);
  }
  ~InterruptGuard() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(sig, SIG_DFL);
    g_temporary[0] = 0;
  }
};

std::string Stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "report" : name;
}

}  // namespace

PresentResult PresentWorkbook(const Workbook& book, const std::string& source_path,
                              const std::string& report_name, const ApplicationSettings& settings) {
  PresentResult result;
  std::string dir = settings.output_dir.empty() ? "." : settings.output_dir;
  char resolved[PATH_MAX];
  if (!realpath(dir.c_str(), resolved)) {
    result.error = Errno(("cannot use the output folder '" + dir + "'").c_str());
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }
  dir = resolved;
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    result.error = Errno(("cannot use the output folder '" + dir + "'").c_str());
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }

  // A temporary name no one else uses, created exclusively.
  std::string stem = Stem(source_path) + "-" + report_name;
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    tmp = "." + stem + "." + suffix + ".tmp";
    fd = openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    result.cause = CauseOfWriteErrno(errno);
    result.error = Errno(("cannot create a file in '" + dir + "'").c_str());
    close(dir_fd);
    return result;
  }

  InterruptGuard guard(dir + "/" + tmp);
  // `err`: the errno of the failure, read before the clean-up below can change it.
  auto fail = [&](std::string why, int err = errno) {
    result.cause = CauseOfWriteErrno(err);
    if (fd >= 0) close(fd);
    unlinkat(dir_fd, tmp.c_str(), 0);
    close(dir_fd);
    result.error = std::move(why);
    return result;
  };

  FdSink sink(fd);
  xlsx::WriteOptions options;
  options.pivot_parts = settings.pivot_parts;
  // The number of compression threads; the file is the same whatever it is.
  options.threads = settings.threads;
  xlsx::WriteTimes times;
  options.times = &times;
  std::string error;
  bool written = xlsx::WriteWorkbook(book, options, sink, &error);
  AddPhaseTime("data sheets", times.sheets);
  AddPhaseTime("deflate cpu", times.deflate);
  if (!written) return fail(error, sink.error_number());
  {
    // The file is on disk before it is given its name.
    Phase phase("fsync");
    if (fsync(fd) != 0) return fail(Errno("cannot flush the workbook to disk"));
  }
  int rc = close(fd);
  fd = -1;
  if (rc != 0) return fail(Errno("cannot finish writing the workbook"));

  // Link the finished file under the first free name; an existing file is never replaced.
  std::string final_name;
  for (int n = 1; n < 10000; ++n) {
    final_name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".xlsx";
    if (linkat(dir_fd, tmp.c_str(), dir_fd, final_name.c_str(), 0) == 0) break;
    if (errno != EEXIST) {
      if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
        // No hard links here: a rename that refuses to replace does the same.
        if (renameat2(dir_fd, tmp.c_str(), dir_fd, final_name.c_str(), RENAME_NOREPLACE) == 0) {
          tmp.clear();
          break;
        }
        if (errno == EEXIST) continue;
      }
      return fail(Errno(("cannot name the workbook '" + final_name + "'").c_str()));
    }
    final_name.clear();
  }
  if (final_name.empty()) return fail("every name for the workbook in '" + dir + "' is taken", 0);
  if (!tmp.empty() && unlinkat(dir_fd, tmp.c_str(), 0) != 0) {
    // The workbook is in place; the second name is only a leftover.
    std::fprintf(stderr, "%s: warning: could not remove %s\n", report_name.c_str(), tmp.c_str());
  }
  // The new name must be on disk too; until it is, the workbook is not safely there.
  if (fsync(dir_fd) != 0) {
    result.cause = CauseOfWriteErrno(errno);
    std::string why = Errno("cannot flush the workbook to disk");
    unlinkat(dir_fd, final_name.c_str(), 0);
    close(dir_fd);
    result.error = why;
    return result;
  }
  close(dir_fd);
  result.ok = true;
  result.path = dir + "/" + final_name;
  return result;
}

}  // namespace engine
