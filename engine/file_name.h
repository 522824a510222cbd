// Where the file name starts in a path: after the last folder separator, which on
// Windows is a backslash or a slash (or the colon of a drive, "C:report.txt"), and
// elsewhere a slash only (a backslash is an ordinary character of a Linux file name).
#ifndef ENGINE_FILE_NAME_H_
#define ENGINE_FILE_NAME_H_

#include <string_view>

namespace engine {

inline size_t FileNameStart(std::string_view path) {
#ifdef _WIN32
  size_t separator = path.find_last_of("/\\:");
#else
  size_t separator = path.rfind('/');
#endif
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace engine

#endif  // ENGINE_FILE_NAME_H_
