#include "launcher/cell_text.h"

#include "launcher/launcher.h"
#include "model/area.h"
#include "model/cell.h"

namespace launcher {

namespace {

using automation::Value;

// "the export's first column", as far as a report reads columns.
std::string ColumnOfTheExport(int column) {
  static const char* const kOrdinals[] = {"first", "second", "third", "fourth", "fifth"};
  if (column >= 1 && column <= 5)
    return std::string("the export's ") + kOrdinals[column - 1] + " column";
  return "column " + std::to_string(column) + " of the export";
}

// `value` as text; for an error value the run ends at the step that read the cell at
// `row`, `column` of `sheet`, saying that the text is `what`, and what to do.
std::string TextOf(const Value& value, const automation::Ref& sheet, int row, int column,
                   const std::string& what, const std::string& remedy) {
  if (value.kind() != automation::Kind::kError) return value.AsString();
  throw automation::AutomationError(
      sheet.label() + ".Cells(" + std::to_string(row) + "," + std::to_string(column) + ")", "Value",
      automation::CallKind::kGet,
      "cell " + engine::ColumnName(column) + std::to_string(row) + " holds the error value " +
          engine::ErrorText(value.ErrorCode()) + ", which has no text, and the report needs its " +
          "text as " + what + "; " + remedy);
}

}  // namespace

std::string HeadingText(int16_t column) {
  Value heading = DataSheet.Get("Cells", {Value::Short(1), Value::Short(column)}).GetValue("Value");
  return TextOf(heading, DataSheet, 1, column,
                "the heading of " + ColumnOfTheExport(column) + ", the name of its pivot field",
                "give that column a heading of text or a number in the export's first line");
}

std::string OuterItemText(const Value& value, const automation::Ref& sheet, int row, int column) {
  return TextOf(value, sheet, row, column,
                "an item of the export's fourth column, which the chart sheet is named after",
                "change that item in the export");
}

}  // namespace launcher
