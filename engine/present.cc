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
#include <optional>

#include "engine/file_descriptor.h"
#include "engine/output_file.h"
#include "engine/progress.h"
#include "engine/write_phases.h"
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

// The workbook's bytes, handed to the disk as they are written: every few megabytes the
// kernel is asked to start writing the pages out (a hint; errors surface at the fsync),
// so that the fsync before the file gets its name, alone at the end of the run, waits
// only for the last of them.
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
      written_ += n;
    }
#ifdef __linux__
    if (written_ - handed_ >= kHandOutBytes) {
      sync_file_range(fd_, handed_, written_ - handed_, SYNC_FILE_RANGE_WRITE);
      handed_ = written_;
    }
#endif
    return true;
  }
  // The errno of the failed write, 0 when none failed.
  int error_number() const { return errno_; }

 private:
  static constexpr off_t kHandOutBytes = off_t{8} << 20;
  int fd_;
  int errno_ = 0;
  off_t written_ = 0;  // bytes written so far
  off_t handed_ = 0;   // bytes whose write-out has been started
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
    // An unnamed file (no path) vanishes by itself when the run ends.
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

}  // namespace

PresentResult PresentWorkbook(const Workbook& book, const std::string& export_stem,
                              const std::string& report_name, const ApplicationSettings& settings,
                              xlsx::PreparedSheet* prepared) {
  PresentResult result;
  std::string dir = settings.output_dir.empty() ? "." : settings.output_dir;
  char resolved[PATH_MAX];
  if (!realpath(dir.c_str(), resolved)) {
    result.error = Errno(("cannot use the output folder '" + dir + "'").c_str());
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }
  dir = resolved;
  FileDescriptor dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) {
    result.error = Errno(("cannot use the output folder '" + dir + "'").c_str());
    result.cause = automation::Cause::kOutputFolderUnusable;
    return result;
  }
  auto fail = [&](std::string why, int err) {
    result.cause = CauseOfWriteErrno(err);
    result.error = std::move(why);
    return result;
  };

  const std::string stem = (export_stem.empty() ? "report" : export_stem) + "-" + report_name;
  xlsx::WriteOptions options;
  options.pivot_parts = settings.pivot_parts;
  // The number of compression threads; the file is the same whatever it is.
  options.threads = settings.threads;
  options.prepared = prepared;
  // An unnamed file first; where it cannot be linked, the workbook is written again as a
  // named temporary (the bytes are the same).
  for (OutputFile::Kind kind : {OutputFile::Kind::kUnnamed, OutputFile::Kind::kNamedTemporary}) {
    std::optional<InterruptGuard> guard;  // outlives `file`, which removes what is left
    OutputFile file;
    std::string error;
    int err = 0;
    if (!file.Create(dir_fd.get(), dir, stem, kind, &error, &err)) return fail(error, err);
    guard.emplace(file.temporary_name().empty() ? "" : dir + "/" + file.temporary_name());

    FdSink sink(file.fd());
    xlsx::WriteTimes times;
    options.times = &times;
    bool written = xlsx::WriteWorkbook(book, options, sink, &error);
    AddWritePhases(times);
    if (!written) return fail(error, sink.error_number());

    // Room for the path made ready, so that nothing allocates once the workbook has its
    // name (a failure then would leave it behind): "<dir>/<stem>-<n>.xlsx".
    std::string name;
    result.path.reserve(dir.size() + 1 + stem.size() + 16);
    bool refused_links = false;
    if (file.Finish(&name, &error, &err, &refused_links)) {
      if (!file.leftover().empty()) {
        std::fprintf(stderr, "%s: warning: could not remove %s\n", report_name.c_str(),
                     file.leftover().c_str());
      }
      result.ok = true;
      result.path.assign(dir).append("/").append(name);
      return result;
    }
    if (!(refused_links && file.kind() == OutputFile::Kind::kUnnamed)) return fail(error, err);
  }
  return result;  // not reached: the named temporary either succeeds or fails above
}

}  // namespace engine
