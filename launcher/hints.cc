#include "launcher/hints.h"

#include <string_view>

namespace launcher {

namespace {

bool Has(const std::string& text, std::string_view words) {
  return text.find(words) != std::string::npos;
}

}  // namespace

std::string CommonHint(const automation::AutomationError& error) {
  const std::string& why = error.reason();
  if (error.member() == "OpenText") {
    if (Has(why, "no such file")) {
      return "check the path; only the first word of the command line counts, so the path "
             "cannot hold a blank";
    }
    if (Has(why, "permission denied"))
      return "make the file readable, or copy it where you can read it";
    if (Has(why, "is a directory") || Has(why, "not a regular file")) {
      return "give the path of the export file itself";
    }
    if (Has(why, "quote"))
      return "close the quoted field in the export, or remove its opening quote";
    if (Has(why, "lines")) return "split the export into files of at most 1,048,576 lines";
    if (Has(why, "fields")) return "a line can hold at most 16,384 fields";
    return "";
  }
  if (error.member() == "PivotTableWizard" && Has(why, "is empty")) {
    return "give each of the columns A to E a heading in the export's first line";
  }
  if (error.member() == "PivotItems" && Has(why, "(blank)")) {
    return "the export fills every row of the sheet, so a column has no empty cell: remove a line";
  }
  if (error.member() == "Visible") {
    if (Has(why, "cannot use the output folder"))
      return "set REPORT_OUTPUT_DIR to an existing folder";
    if (Has(why, "No space") || Has(why, "File too large")) {
      return "free some space, or write elsewhere with REPORT_OUTPUT_DIR";
    }
    if (Has(why, "Permission denied") || Has(why, "Read-only")) {
      return "set REPORT_OUTPUT_DIR to a folder you can write to";
    }
  }
  return "";
}

std::string ChartHint(const automation::AutomationError& error, int rows) {
  if (error.member() == "Location") {
    std::string name = QuotedAfter(error.reason(), "named");
    size_t vs = name.find(" Vs. ");
    if (vs == std::string::npos) return "";
    return "the name joins the first two items of the export's fourth column, \"" +
           name.substr(0, vs) + "\" and \"" + name.substr(vs + 5) +
           "\": rename them in the export so that the name is valid";
  }
  if (error.member() == "SeriesCollection") {
    return "the chart shows the first " + std::to_string(rows) +
           " items of the export's first column, and the export has fewer";
  }
  return "";
}

std::string QuotedAfter(const std::string& text, const std::string& after) {
  size_t at = text.find(after);
  if (at == std::string::npos) return "";
  size_t open = text.find('"', at + after.size());
  if (open == std::string::npos) return "";
  size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return "";
  return text.substr(open + 1, close - open - 1);
}

}  // namespace launcher
