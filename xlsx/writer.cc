/*
 * Turns away a workbook without sheets before the sink receives a byte, and leaves all other work
 * to WritePackage.
 */
#include "xlsx/writer.h"

#include "xlsx/packager.h"

namespace xlsx {

bool WriteWorkbook(const engine::Workbook& book, const WriteOptions& options, OutputSink& out,
                   std::string* error) {
  if (book.sheet_count() == 0) {
    *error = "a workbook needs at least one sheet to be written";
    return false;
  }
  return WritePackage(book, options, out, error);
}

}  // namespace xlsx
