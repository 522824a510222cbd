#include "launcher/hints.h"

#include <algorithm>

#include "base/text.h"
#include "engine/import/general_format.h"
#include "model/workbook.h"

namespace launcher {

using automation::Cause;

std::string CommonHint(const automation::AutomationError& error) {
  switch (error.cause()) {
    case Cause::kExportMissing:
      return "check the path; only the first word of the command line counts, so a path "
             "with a blank must be in double quotes";
    case Cause::kExportUnreadable:
      return "make the file readable, or copy it where you can read it";
    case Cause::kExportNotAFile:
      return "give the path of the export file itself";
    case Cause::kUnclosedQuote:
      return "close the quoted field in the export, or remove its opening quote";
    case Cause::kTooManyLines:
      return "split the export into files of at most 1,048,575 lines, so that a row below the "
             "data stays empty";
    case Cause::kTooManyFields:
      return "a line can hold at most 16,384 fields";
    case Cause::kEmptyHeading:
      return "give each of the columns A to E a heading in the export's first line";
    case Cause::kNoBlankItem:
      return "a sheet holds 1,048,576 lines including the headings, and the export fills them "
             "all: keep it to at most 1,048,575 lines";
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
    case Cause::kNoMemory:
      return "close other programs, or raise the memory limit (ulimit -v) of the run";
    case Cause::kApplicationBusy:
      return "close the dialog Excel shows, or let it finish starting, and run again; "
             "REPORT_BUSY_SECONDS sets how long to wait";
    case Cause::kChartSheetNameRefused:
    case Cause::kSeriesMissing:
    case Cause::kOneOuterItem:
      return "";  // the chart reports' own: ChartHint
    case Cause::kUnspecified:
    case Cause::kInterrupted:  // the launcher's own line, printed when it came
    case Cause::kCount:
      return "";
  }
  return "";
}

namespace {

using engine::kMaxSheetName;
constexpr char kJoint[] = " Vs. ";

// A name's length as the application counts it: in UTF-16 units.
size_t Characters(const std::string& text) { return base::Utf16Units(text); }

// How the characters of a length are counted, where `text` makes it matter.
std::string HowCounted(const std::string& text) {
  return base::Utf16Units(text) == base::CodePoints(text)
             ? ""
             : " (a character beyond U+FFFF, such as an emoji, counts twice)";
}

enum class Fault { kNone, kTooLong, kRefused };

// How `item` makes the chart sheet's name invalid where it stands in it (first or
// second), whatever the other item: a length that passes the limit with the joint alone,
// or its characters (an apostrophe counts at the name's start or end only).
Fault FaultOf(const std::string& item, bool first) {
  std::string probe = first ? item + kJoint + "x" : "x" + std::string(kJoint) + item;
  if (Characters(probe) > kMaxSheetName) return Fault::kTooLong;
  return engine::Workbook("").CheckSheetName(probe).empty() ? Fault::kNone : Fault::kRefused;
}

// An item of the chart sheet's name, quoted, with a word where the export does not hold
// that text: "(blank)" stands for the column's empty cells, and a number or date is shown
// as the sheet formats it ("1/2/2023" for an export's "01/02/2023").
std::string QuotedItem(const std::string& item) {
  const std::string quoted = engine::QuotedSheetName(item);
  if (item == "(blank)") return quoted + " (its empty cells)";
  const engine::GeneralValue value = engine::ConvertGeneral(item);
  switch (value.kind) {
    case engine::GeneralValue::Kind::kText:
      return quoted;
    case engine::GeneralValue::Kind::kNumber:
      return quoted + (value.format == engine::GeneralFormat::kDate
                           ? " (a date as the sheet shows it)"
                           : " (a number as the sheet shows it)");
    case engine::GeneralValue::Kind::kBool:
    case engine::GeneralValue::Kind::kError:
      return quoted + " (a value as the sheet shows it)";
  }
  return quoted;
}

// The chart sheet's name joins two items of the export's fourth column: the hint quotes
// them as the export holds them, or says how the sheet shows them, and says which to
// change.
std::string SheetNameHint(const std::string& name) {
  size_t at = name.find(kJoint);
  if (at == std::string::npos) return "";
  const std::string first = name.substr(0, at), second = name.substr(at + Characters(kJoint));
  const Fault faults[] = {FaultOf(first, true), FaultOf(second, false)};
  const std::string joins = "the name joins the first two items of the export's fourth column, " +
                            QuotedItem(first) + " and " + QuotedItem(second) + ": ";
  const size_t room = kMaxSheetName - Characters(kJoint);  // for the two items together
  if (faults[0] != Fault::kNone && faults[1] != Fault::kNone) {
    return joins + "rename both in the export";
  }
  for (int i = 0; i < 2; ++i) {
    const std::string& item = i == 0 ? first : second;
    const std::string& other = i == 0 ? second : first;
    if (faults[i] == Fault::kTooLong) {
      return joins + "shorten " + engine::QuotedSheetName(item) + " in the export to at most " +
             std::to_string(room - std::min(room, Characters(other))) + " characters" +
             HowCounted(name);
    }
    if (faults[i] == Fault::kRefused) {
      return joins + "rename " + engine::QuotedSheetName(item) + " in the export";
    }
  }
  if (Characters(name) > kMaxSheetName) {
    return joins + "shorten them in the export to " + std::to_string(room) +
           " characters together" + HowCounted(name);
  }
  return joins + "rename them in the export so that the name is valid";
}

}  // namespace

std::string ChartHint(const automation::AutomationError& error, int rows) {
  switch (error.cause()) {
    case Cause::kChartSheetNameRefused:
      return SheetNameHint(error.subject());
    case Cause::kSeriesMissing:
      return "the chart shows the first " + std::to_string(rows) +
             " items of the export's first column, and the export has fewer";
    case Cause::kOneOuterItem:
      return "the chart compares the first two items of the export's fourth column: the "
             "export needs lines with a second item there";
    default:
      return "";
  }
}

}  // namespace launcher
