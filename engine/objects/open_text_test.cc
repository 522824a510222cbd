// Workbooks.OpenText's number separators: the import reads numbers as US English writes
// them, so it takes "." and "," and refuses any other pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "automation/dispatch.h"
#include "engine/objects/application.h"

namespace engine {
namespace {

using automation::Ref;
using automation::Value;

// OpenText as the launcher calls it, with the two separators when given ("" leaves
// one out); the refusal's reason, "" when the call succeeded.
std::string OpenWithSeparators(const Ref& app, const std::string& path, const char* decimal,
                               const char* thousands) {
  // Other with "|" is the one delimiter switched on, so the comma in "1,234" cannot split the
  // field and reaches the number reading whole.
  std::vector<automation::Named> args = {
      {"filename", Value::String(path)}, {"Origin", Value::Long(2)},
      {"StartRow", Value::Short(1)},     {"DataType", Value::Long(1)},
      {"TextQualifier", Value::Long(1)}, {"ConsecutiveDelimiter", Value::Bool(false)},
      {"Tab", Value::Bool(false)},       {"Semicolon", Value::Bool(false)},
      {"Comma", Value::Bool(false)},     {"Space", Value::Bool(false)},
      {"Other", Value::Bool(true)},      {"OtherChar", Value::String("|")},
  };
  // An empty string leaves the argument out of the call altogether, so the case {".", ""} tests a
  // decimal separator given alone, and {"", ""} tests the import's own defaults.
  if (*decimal) args.push_back({"DecimalSeparator", Value::String(decimal)});
  if (*thousands) args.push_back({"ThousandsSeparator", Value::String(thousands)});
  try {
    app.Get("Workbooks").CallNamed("OpenText", args);
  } catch (const automation::AutomationError& e) {
    return e.reason();
  }
  return "";
}

TEST(OpenText, TakesTheUsEnglishNumberSeparatorsOnly) {
  // The process id in the name keeps test processes that run at the same time from writing over
  // each other's file.
  std::string path =
      testing::TempDir() + "/open_text_separators." + std::to_string(getpid()) + ".txt";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before OpenText reads it.
  std::ofstream(path) << "Part|Qty|Cost\nP1|1,234|12.50\n";
  struct {
    const char* decimal;
    const char* thousands;
    const char* refused;  // the start of the refusal, "" when accepted
  } cases[] = {
      {".", ",", ""},
      {"", "", ""},
      {".", "", ""},
      {",", ".",
       "DecimalSeparator \",\" is not supported: the import reads numbers as US "
       "English writes them, with \".\" before the decimals and \",\" between the "
       "thousands"},
      {".", ".", "ThousandsSeparator \".\" is not supported"},
      {".", "'", "ThousandsSeparator \"'\" is not supported"},
      {".", " ", "ThousandsSeparator \" \" is not supported"},
      {"..", ",", "DecimalSeparator \"..\" is not supported"},
  };
  for (const auto& c : cases) {
    std::string row = std::string("DecimalSeparator '") + c.decimal + "', ThousandsSeparator '" +
                      c.thousands + "'";
    // A new application for each case: the count of 0 after a refusal and the index 1 after a
    // success both rely on no workbook being left from the case before.
    Ref app(MakeApplication("test", ApplicationSettings{}), "ExcelApp");
    std::string reason = OpenWithSeparators(app, path, c.decimal, c.thousands);
    if (*c.refused) {
      EXPECT_TRUE(reason.starts_with(c.refused)) << row << ": " << reason;
      // A refused call must leave no workbook behind, not even an empty one.
      EXPECT_EQ(app.Get("Workbooks").GetValue("Count").AsLong(), 0) << row;
      continue;
    }
    ASSERT_EQ(reason, "") << row;
    Ref sheet = app.Get("Workbooks", {Value::Short(1)}).Get("Sheets", {Value::Short(1)});
    // Row 2 is the first line under the headings. "1,234" has to arrive as 1234, also in the cases
    // that pass no thousands separator.
    Value qty = sheet.Get("Cells", {Value::Short(2), Value::Short(2)}).GetValue("Value");
    Value cost = sheet.Get("Cells", {Value::Short(2), Value::Short(3)}).GetValue("Value");
    // A cell imported as text stops the test here, with the case named, before AsDouble is asked
    // for its number.
    ASSERT_TRUE(qty.IsNumeric() && cost.IsNumeric()) << row;
    EXPECT_EQ(qty.AsDouble(), 1234) << row;
    EXPECT_EQ(cost.AsDouble(), 12.5) << row;
  }
}

}  // namespace
}  // namespace engine
