// What an imported export must look like for a report, beyond what the import itself
// refuses: its first line split into headings by the separator, and data lines below.
// The application imports such files without a word and a later step fails on what
// follows from them; these checks name the cause at the import instead.
#ifndef ENGINE_IMPORT_EXPORT_SHAPE_H_
#define ENGINE_IMPORT_EXPORT_SHAPE_H_

#include "engine/import/text_import.h"
#include "model/worksheet.h"

namespace engine {

// False, with `error` filled, when the sheet imported with `separator` has a first line
// of one text field that holds no separator but tabs, semicolons or commas (an export
// with another separator), or has headings and nothing below them. An empty sheet
// passes: the missing headings are the pivot table's to refuse.
bool CheckExportShape(const Worksheet& sheet, char separator, ImportError* error);

}  // namespace engine

#endif  // ENGINE_IMPORT_EXPORT_SHAPE_H_
