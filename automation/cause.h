// What a refused call was refused for, as far as a user can act on it: carried from the
// object that refuses, through AutomationError, to the hint that the failure message
// ends with. The automation layer carries a cause and interprets none; the causes are
// named after what the user meets (the export, the output folder, the chart's name).
// A failure with no cause of its own is kUnspecified, and gets no hint.
#ifndef AUTOMATION_CAUSE_H_
#define AUTOMATION_CAUSE_H_

namespace automation {

enum class Cause {
  kUnspecified,
  // The export file.
  kExportMissing,     // no file at the path
  kExportUnreadable,  // permission denied
  kExportNotAFile,    // a folder, a FIFO, a device
  kUnclosedQuote,     // a quoted field runs to the end of the file
  kTooManyLines,      // more lines than a sheet holds
  kTooManyFields,     // a line of more fields than a sheet holds
  // The pivot table.
  kEmptyHeading,  // a source column without a heading
  kNoBlankItem,   // a full sheet: a column has no empty cell, so no "(blank)" item
  // The chart.
  kChartSheetNameRefused,  // the workbook refuses the chart sheet's name; the subject is the name
  kSeriesMissing,          // the chart has fewer series than a step addresses
  kOneOuterItem,           // the pivot table has one outer column item; the subject is it
  // The written workbook and the run's own output.
  kOutputFolderUnusable,  // REPORT_OUTPUT_DIR names no usable folder
  kOutputFull,            // no space left, or past a file-size limit
  kOutputNotWritable,     // permission denied, or a read-only file system
  kTraceUnwritable,       // the REPORT_TRACE file cannot be written
  kPathNotPrinted,        // the workbook is written, but its path cannot be printed
  // The machine.
  kNoMemory,  // an allocation failed (a memory limit, or the machine's memory is used up)
  // The user.
  kInterrupted,  // Ctrl+C or a closed console (Windows, through COM): no failure, no hint
  // The application, through COM.
  kApplicationBusy,  // it refused calls as busy for longer than the busy limit
  // Not a cause: one past the last, for walking them all. New causes go above it.
  kCount,
};

inline constexpr int kCauseCount = static_cast<int>(Cause::kCount);

// The exit status of a run that kInterrupted ended, as shells give a program that
// SIGINT ended.
inline constexpr int kInterruptedStatus = 130;

}  // namespace automation

#endif  // AUTOMATION_CAUSE_H_
