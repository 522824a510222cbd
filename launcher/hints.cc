#include "launcher/hints.h"

#include "engine/model/workbook.h"

namespace launcher {

using automation::Cause;

std::string CommonHint(const automation::AutomationError& error) {
  switch (error.cause()) {
    case Cause::kExportMissing:
      return "check the path; only the first word of the command line counts, so the path "
             "cannot hold a blank";
    case Cause::kExportUnreadable:
      return "make the file readable, or copy it where you can read it";
    case Cause::kExportNotAFile:
      return "give the path of the export file itself";
    case Cause::kUnclosedQuote:
      return "close the quoted field in the export, or remove its opening quote";
    case Cause::kTooManyLines:
      return "split the export into files of at most 1,048,576 lines";
    case Cause::kTooManyFields:
      return "a line can hold at most 16,384 fields";
    case Cause::kEmptyHeading:
      return "give each of the columns A to E a heading in the export's first line";
    case Cause::kNoBlankItem:
      return "the export fills every row of the sheet, so a column has no empty cell: remove a "
             "line";
    case Cause::kOutputFolderUnusable:
      return "set REPORT_OUTPUT_DIR to an existing folder";
    case Cause::kOutputFull:
      return "free some space, or write elsewhere with REPORT_OUTPUT_DIR";
    case Cause::kOutputNotWritable:
      return "set REPORT_OUTPUT_DIR to a folder you can write to";
    case Cause::kTraceUnwritable:
      return "free some space for the trace, or name another file in REPORT_TRACE";
    case Cause::kPathNotPrinted:
      return "the workbook is complete; let standard output go to a terminal, a file or a "
             "program that reads it";
    case Cause::kChartSheetNameRefused:
    case Cause::kSeriesMissing:
      return "";  // the chart reports' own: ChartHint
    case Cause::kUnspecified:
      return "";
  }
  return "";
}

std::string ChartHint(const automation::AutomationError& error, int rows) {
  switch (error.cause()) {
    case Cause::kChartSheetNameRefused: {
      const std::string& name = error.subject();
      size_t vs = name.find(" Vs. ");
      if (vs == std::string::npos) return "";
      return "the name joins the first two items of the export's fourth column, " +
             engine::QuotedSheetName(name.substr(0, vs)) + " and " +
             engine::QuotedSheetName(name.substr(vs + 5)) +
             ": rename them in the export so that the name is valid";
    }
    case Cause::kSeriesMissing:
      return "the chart shows the first " + std::to_string(rows) +
             " items of the export's first column, and the export has fewer";
    default:
      return "";
  }
}

}  // namespace launcher
