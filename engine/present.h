// Presenting a finished workbook: it is written as an .xlsx file next to nothing it
// could replace. The file goes to the settings' output folder (else the current one), named
// <export name>-<report>.xlsx, or -2, -3 ... when that name is taken. It is written as an
// unnamed file in that folder (or, where the file system has none, a hidden temporary),
// flushed to disk and linked into place (engine/output_file.h), so a failure, an
// exception or a killed run leaves no file and no existing file is ever overwritten.
#ifndef ENGINE_PRESENT_H_
#define ENGINE_PRESENT_H_

#include <string>

#include "automation/cause.h"
#include "engine/application_settings.h"
#include "model/workbook.h"
#include "xlsx/writer.h"

namespace engine {

struct PresentResult {
  bool ok = false;
  std::string path;   // absolute path of the written file
  std::string error;  // why it could not be written
  automation::Cause cause = automation::Cause::kUnspecified;
};

// Writes `book` as "<export_stem>-<report_name>.xlsx" ("report-..." for an empty stem;
// see ExportStem in engine/file_name.h). `prepared`, when set, is a worksheet of `book`
// deflated ahead (xlsx/prepared_sheet.h).
PresentResult PresentWorkbook(const Workbook& book, const std::string& export_stem,
                              const std::string& report_name, const ApplicationSettings& settings,
                              xlsx::PreparedSheet* prepared = nullptr);

}  // namespace engine

#endif  // ENGINE_PRESENT_H_
