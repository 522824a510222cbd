// The workbook's file in the output folder, from its creation until it has its name.
//
// The file is created without a name (O_TMPFILE) where the file system allows it, and
// linked under its name once it is complete: a run that ends in between, even by SIGKILL,
// leaves nothing. Where the file system refuses that, the file is a hidden temporary
// ".<stem>.<random>.tmp" (the stem cut so that the name always fits), named by a link or
// a rename that never replaces. Either way the name is the first free one of
// <stem>.xlsx, <stem>-2.xlsx, ... and an existing file is never overwritten.
//
// Whatever has not been finished when the object goes (a failure, an exception) is
// removed: the temporary file, and a name given to a file whose flush then failed.
// (The POSIX half of writing the workbook; Windows writes through present_windows.cc.)
#ifndef ENGINE_OUTPUT_FILE_H_
#define ENGINE_OUTPUT_FILE_H_

#include <string>

#include "engine/file_descriptor.h"

namespace engine {

class OutputFile {
 public:
  enum class Kind { kUnnamed, kNamedTemporary };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file in the folder `dir_fd` (which stays the caller's; `dir` is its path,
  // for messages), as `kind` asks; an unnamed file the file system refuses falls back to
  // a named temporary. On failure returns false with `error` and `*err` (the errno) set.
  bool Create(int dir_fd, const std::string& dir, const std::string& stem, Kind kind,
              std::string* error, int* err);
  int fd() const { return fd_.get(); }
  Kind kind() const { return kind_; }
  // The named temporary's name while it exists, else "".
  const std::string& temporary_name() const { return temporary_; }
  // A temporary that could not be removed once the workbook had its name, else "".
  const std::string& leftover() const { return leftover_; }

  // Flushes the written file, gives it the first free name and flushes the folder.
  // Returns false with `error` and `*err` set on failure; `*refused_links` is then true
  // when an unnamed file could not be linked on this file system (writing it again as a
  // named temporary can succeed).
  bool Finish(std::string* name, std::string* error, int* err, bool* refused_links);

 private:
  bool LinkUnnamed(const std::string& name, int* err);
  bool Fail(const std::string& why, int errnum, std::string* error, int* err);

  int dir_fd_ = -1;
  FileDescriptor fd_;
  Kind kind_ = Kind::kUnnamed;
  std::string dir_, stem_;
  std::string temporary_;  // the named temporary's name while it exists
  std::string linked_;     // the final name while it is not yet safely on disk
  std::string leftover_;
};

// The name of the temporary file for `stem` with `suffix`, never longer than a name can
// be: the stem is cut (at a character boundary) where it must.
std::string TemporaryName(const std::string& stem, const std::string& suffix);

}  // namespace engine

#endif  // ENGINE_OUTPUT_FILE_H_
