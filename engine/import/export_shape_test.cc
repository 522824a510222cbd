#include "engine/import/export_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(ExportShape, RefusesOtherSeparatorsAndHeadingsAlone) {
  const char kTab[] =
      "line 1 holds no \"|\"; it looks tab-separated; the export must be \"|\"-delimited";
  const char kNoData[] = "the export has no data lines, only the headings in line 1";
  const struct {
    const char* in;
    const char* error;  // nullptr: passes
    char separator = '|';
  } cases[] = {
      {"a|b\n1|2\n", nullptr},
      {"a\n1\n", nullptr},  // one column, nothing like a separator
      {"", nullptr},        // no headings: the pivot table names that
      {"\n\nx|y\n", nullptr},
      {"a\tb\tc\n1\t2\t3\n", kTab},
      {"a\tb\n", kTab},  // the separator first: it is the cause of what follows
      {"a;b,c;d\n1\n", "it looks semicolon-separated"},
      {"a,b,c\n1\n", "it looks comma-separated"},
      {"\"a|b\"\tc\n1\n", nullptr},  // a "|" in line 1, if quoted
      {"a,b\n1,2\n", nullptr, ','},
      {"a;b\n1\n", "line 1 holds no \",\"; it looks semicolon-separated", ','},
      {"a|b\n", kNoData},
      {"a|b\r\n\r\n\n", kNoData},
      {"a|b\n|\n||\n", kNoData},  // empty fields are no data
      {"a|b\n\n\n|x\n", nullptr},
  };
  for (const auto& c : cases) {
    Workbook book("export.txt");
    Worksheet& sheet = book.InsertWorksheet(0, "export");
    TextImportOptions options;
    options.separator = c.separator;
    ImportError error;
    ASSERT_TRUE(ImportText(c.in, options, book, sheet, &error)) << c.in;
    bool ok = CheckExportShape(sheet, c.separator, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << c.in << ": " << error.message;
    } else {
      EXPECT_FALSE(ok) << c.in;
      EXPECT_NE(error.message.find(c.error), std::string::npos) << c.in << ": " << error.message;
    }
  }
}

}  // namespace
}  // namespace engine
