// Delimited text import, as the application's text import does it with the reports'
// arguments: one separator character, the double quote as qualifier, separators not
// merged, CRLF, LF or CR line ends, and every field converted by the general format.
// Text is UTF-16 after a UTF-16 byte-order mark (either byte order), UTF-8 after a UTF-8
// mark, UTF-8 when the whole file is valid UTF-8 and holds a character beyond ASCII, and
// Windows-1252 otherwise. A field holds at most 32,767 UTF-16 units, as a cell does.
#ifndef ENGINE_IMPORT_TEXT_IMPORT_H_
#define ENGINE_IMPORT_TEXT_IMPORT_H_

#include <functional>
#include <string>
#include <string_view>

#include "automation/cause.h"
#include "engine/import/general_format.h"
#include "model/workbook.h"

namespace engine {

struct TextImportOptions {
  char separator = '|';
  bool merge_separators = false;  // ConsecutiveDelimiter
  int start_row = 1;              // first line imported, 1-based
  // Qualifier: '"' for the double quote (TextQualifier 1), '\'' (2), '\0' for none (-4142).
  char qualifier = '"';
  // Whether zero-padded numbers and long whole numbers stay text (REPORT_NUMBERS).
  NumberReading numbers = NumberReading::kKeepCodes;
};

struct ImportError {
  std::string message;  // what was wrong, in words a user understands
  int line = 0;         // 1-based line of the file, 0 when not tied to one
  int column = 0;       // 1-based field number, 0 when not tied to one
  automation::Cause cause = automation::Cause::kUnspecified;  // what the user can mend
};

// Imports `bytes` into `sheet` from row 1. Returns false with `error` filled when the
// text cannot be imported without losing data (too many lines or fields, a field over
// the cell limit); nothing is promised about `sheet` then.
bool ImportText(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                Worksheet& sheet, ImportError* error);

// Reads the file at `path` and imports it. Refuses a directory, a FIFO or other
// non-regular file, and a file it cannot read, with a message naming the cause.
// `progress`, when given, is told the share of the file read so far (0 to 1).
bool ImportTextFile(const std::string& path, const TextImportOptions& options, Workbook& book,
                    Worksheet& sheet, ImportError* error,
                    const std::function<void(double)>& progress = {});

// The data sheet's name for an imported file of stem `stem` (ExportStem, in
// engine/file_name.h): characters a sheet name cannot hold (control characters among
// them) replaced by "_", cut to 31 UTF-16 units; "Sheet" for an empty stem; "History",
// which the application keeps for itself, becomes "History_".
std::string SheetNameForStem(std::string_view stem);

}  // namespace engine

#endif  // ENGINE_IMPORT_TEXT_IMPORT_H_
