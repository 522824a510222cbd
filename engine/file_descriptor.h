// A file descriptor that is closed when its holder goes, however the holder's scope ends
// (a failure, an early return, an exception). Header only: the import and the presenter,
// which are separate libraries, both hold one.
#ifndef ENGINE_FILE_DESCRIPTOR_H_
#define ENGINE_FILE_DESCRIPTOR_H_

#include <unistd.h>

namespace engine {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // The descriptor, or a negative number when none is held.
  int get() const { return fd_; }
  // Holds `fd` in place of the descriptor held so far, which is closed.
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Closes the descriptor now and holds none: close's result, 0 when none was held.
  int Close() {
    const int rc = fd_ >= 0 ? close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_ = -1;
};

}  // namespace engine

#endif  // ENGINE_FILE_DESCRIPTOR_H_
