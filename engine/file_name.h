// The file name in a path, and the export's stem that names a report's data sheet and
// its workbook.
#ifndef ENGINE_FILE_NAME_H_
#define ENGINE_FILE_NAME_H_

#include <string_view>

namespace engine {

// Where the file name starts in a path: after the last folder separator, which on
// Windows is a backslash or a slash (or the colon of a drive, "C:report.txt"), and
// elsewhere a slash only (a backslash is an ordinary character of a Linux file name).
inline size_t FileNameStart(std::string_view path) {
#ifdef _WIN32
  size_t separator = path.find_last_of("/\\:");
#else
  size_t separator = path.rfind('/');
#endif
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// The export's stem: its file name without the extension, which runs from the last dot
// ("stock.2005.txt" -> "stock.2005"); a leading dot starts no extension (".name" stays
// ".name"). Empty when the path ends in a separator. The data sheet is named after it and
// the workbook is "<stem>-<report>.xlsx", so it is taken once, when the export is opened.
inline std::string_view ExportStem(std::string_view path) {
  std::string_view name = path.substr(FileNameStart(path));
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace engine

#endif  // ENGINE_FILE_NAME_H_
