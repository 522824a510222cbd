// Presenting a finished workbook, and preparing it while the report still runs: the
// presenter alone knows the writer (xlsx/).
//
// The workbook is written as an .xlsx file next to nothing it could replace. The file goes to the
// settings' output folder (else the current one), named <export name>-<report>.xlsx, or -2, -3 ...
// when that name is taken. It is written as an unnamed file in that folder (or, where the file
// system has none, a hidden temporary), flushed to disk and linked into place
// (engine/output_file.h), so a failure, an exception or a killed run leaves no file and no existing
// file is ever overwritten.
#ifndef ENGINE_PRESENT_H_
#define ENGINE_PRESENT_H_

#include <memory>
#include <string>

#include "automation/cause.h"
#include "engine/application_settings.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace xlsx {
class PreparedSheet;
}

namespace engine {

// A worksheet's part deflated ahead of the write while the report runs, and joined at the
// write if the sheet stays unchanged (the rules: xlsx/prepared_sheet.h). Its job stops and
// is joined when it goes.
struct StopPreparedSheet {
  void operator()(xlsx::PreparedSheet* prepared) const;
};
using PreparedSheet = std::unique_ptr<xlsx::PreparedSheet, StopPreparedSheet>;

// Starts deflating `sheet`'s part on about half of the settings' threads; null when the
// part is too small to gain from it or no thread can start. Call it on the thread that
// changes the sheet, and keep the sheet alive while the result lives.
PreparedSheet PrepareSheet(Worksheet& sheet, const ApplicationSettings& settings);

struct PresentResult {
  bool ok = false;
  std::string path;   // absolute path of the written file
  std::string error;  // why it could not be written
  automation::Cause cause = automation::Cause::kUnspecified;
};

// Writes `book` as "<export_stem>-<report_name>.xlsx" ("report-..." for an empty stem;
// see ExportStem in engine/file_name.h). `prepared`, when set, is a worksheet of `book`
// that PrepareSheet deflated ahead (PreparedSheet::get()).
PresentResult PresentWorkbook(const Workbook& book, const std::string& export_stem,
                              const std::string& report_name, const ApplicationSettings& settings,
                              xlsx::PreparedSheet* prepared = nullptr);

}  // namespace engine

#endif  // ENGINE_PRESENT_H_
