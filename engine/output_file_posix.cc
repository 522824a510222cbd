#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "engine/output_file.h"
#include "engine/progress.h"

namespace engine {

namespace {

std::string ErrnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The errors by which a file system says it cannot give a file another name by a link.
bool RefusesLinks(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EMLINK;
}

}  // namespace

std::string TemporaryName(const std::string& stem, const std::string& suffix) {
  const size_t fixed = 1 + 1 + suffix.size() + 4;  // "." stem "." suffix ".tmp"
  size_t keep = stem.size();
  if (fixed + keep > NAME_MAX) {
    keep = NAME_MAX - fixed;
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + stem.substr(0, keep) + "." + suffix + ".tmp";
}

OutputFile::~OutputFile() {
  fd_.Close();  // before the names go
  if (!temporary_.empty()) unlinkat(dir_fd_, temporary_.c_str(), 0);
  if (!linked_.empty()) unlinkat(dir_fd_, linked_.c_str(), 0);
}

bool OutputFile::Create(int dir_fd, const std::string& dir, const std::string& stem, Kind kind,
                        std::string* error, int* err) {
  dir_fd_ = dir_fd;
  dir_ = dir;
  stem_ = stem;
  kind_ = kind;
  const std::string refused = "cannot create a file in '" + dir + "'";
  if (kind_ == Kind::kUnnamed) {
    fd_.Reset(openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_.get() >= 0) return true;
    // A kernel or file system without unnamed files: EOPNOTSUPP, or EISDIR where the
    // flag is not known at all.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      *err = errno;
      *error = ErrnoText(refused, errno);
      return false;
    }
    kind_ = Kind::kNamedTemporary;
  }
  // A temporary name no one else uses, created exclusively.
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    std::string name = TemporaryName(stem_, suffix);
    fd_.Reset(openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd_.get() >= 0) {
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *err = errno;
  *error = ErrnoText(refused, errno);
  return false;
}

bool OutputFile::Fail(const std::string& why, int errnum, std::string* error, int* err) {
  *err = errnum;
  *error = errnum ? ErrnoText(why, errnum) : why;
  return false;
}

// Links the unnamed file under `name` in the folder; false with `*err` set when it cannot.
bool OutputFile::LinkUnnamed(const std::string& name, int* err) {
  // Through /proc, as any user may; failing that (no /proc), by the descriptor itself,
  // which takes a privilege.
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_.get());
  if (linkat(AT_FDCWD, proc_path, dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == ENOENT && linkat(fd_.get(), "", dir_fd_, name.c_str(), AT_EMPTY_PATH) == 0)
    return true;
  *err = errno;
  return false;
}

bool OutputFile::Finish(std::string* name, std::string* error, int* err, bool* refused_links) {
  *refused_links = false;
  {
    // The file is on disk before it is given its name.
    Phase phase("fsync");
    if (fsync(fd_.get()) != 0) return Fail("cannot flush the workbook to disk", errno, error, err);
  }
  // The first free name; an existing file is never replaced. From the link on nothing
  // allocates until the name is in linked_ (swapped in), so that a run that finds no
  // memory leaves no workbook behind: the destructor removes linked_.
  for (int n = 1; n < 10000 && linked_.empty(); ++n) {
    std::string candidate = stem_ + (n == 1 ? "" : "-" + std::to_string(n)) + ".xlsx";
    const std::string refused = "cannot name the workbook '" + candidate + "'";
    int link_err = 0;
    if (kind_ == Kind::kUnnamed) {
      if (LinkUnnamed(candidate, &link_err)) {
        linked_.swap(candidate);
      } else if (link_err != EEXIST) {
        // Neither form of the link works here: the caller can write a named file instead.
        *refused_links = RefusesLinks(link_err) || link_err == ENOENT;
        return Fail(refused, link_err, error, err);
      }
      continue;
    }
    if (linkat(dir_fd_, temporary_.c_str(), dir_fd_, candidate.c_str(), 0) == 0) {
      linked_.swap(candidate);
      continue;
    }
    if (errno == EEXIST) continue;
    if (!RefusesLinks(errno)) return Fail(refused, errno, error, err);
    // No hard links here: a rename that refuses to replace does the same.
    if (renameat2(dir_fd_, temporary_.c_str(), dir_fd_, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      temporary_.clear();
      linked_.swap(candidate);
    } else if (errno != EEXIST) {
      return Fail(refused, errno, error, err);
    }
  }
  if (linked_.empty()) {
    return Fail("every name for the workbook in '" + dir_ + "' is taken", 0, error, err);
  }
  if (!temporary_.empty()) {
    // The workbook is in place; the second name is only a leftover.
    if (unlinkat(dir_fd_, temporary_.c_str(), 0) != 0) leftover_.swap(temporary_);
    temporary_.clear();
  }
  if (fd_.Close() != 0) return Fail("cannot finish writing the workbook", errno, error, err);
  // The new name must be on disk too; until it is, the workbook is not safely there.
  if (fsync(dir_fd_) != 0) return Fail("cannot flush the workbook to disk", errno, error, err);
  name->swap(linked_);  // allocates nothing: the workbook is in place
  linked_.clear();
  return true;
}

}  // namespace engine
