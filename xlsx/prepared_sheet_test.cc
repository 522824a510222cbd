// A sheet deflated ahead is joined into the package only while it still makes the same
// part, and the package is then the same, byte for byte, as one written at the end;
// after any change to its cells or formats, or a shift of its texts' indexes, the writer
// writes it as usual and the package shows the change.
#include "xlsx/prepared_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/output_sinks.h"
#include "xlsx/parts.h"
#include "xlsx/writer.h"

namespace xlsx {
namespace {

using output_sinks::StringSink;

// Rows enough for several chunks of the part; the last chunk is a partial one.
constexpr int kRows = 9500;

// An imported sheet (texts, numbers, a formatted head row, a gap) behind a report sheet
// that shares some of its texts. "spare" is interned before the import and no cell holds
// it, so the sheet's texts are not numbered from 0 by their ids.
void BuildBook(engine::Workbook& book) {
  book.strings().Intern("spare");
  engine::Worksheet& data = book.InsertWorksheet(0, "export");
  uint16_t bold = book.styles().AddFormat({book.styles().AddFont(engine::Font{}), 0, 0});
  for (int c = 1; c <= 4; ++c) data.SetText(1, c, "Head " + std::to_string(c));
  data.row_styles()[1] = bold;
  for (int r = 2; r <= kRows; ++r) {
    data.SetText(r, 1, r % 3 ? "North" : "South & <West>");
    data.SetText(r, 2, "P" + std::to_string(r % 1000));
    if (r != 7) data.Set(r, 3, engine::Cell::Number(r * 0.25));
    data.Set(r, 4, engine::Cell::Bool(r % 2 == 0));
  }
  engine::Worksheet& report = book.InsertWorksheet(0, "Sheet1");
  report.SetText(1, 1, "North");
  book.Activate(0);
}

std::string Package(const engine::Workbook& book, int threads, PreparedSheet* prepared) {
  WriteOptions options;
  options.threads = threads;
  options.prepared = prepared;
  StringSink sink;
  std::string error;
  EXPECT_TRUE(WriteWorkbook(book, options, sink, &error)) << error;
  return sink.bytes;
}

// Packages compared without printing their bytes.
testing::AssertionResult SamePackage(const std::string& a, const std::string& b) {
  if (a == b) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return testing::AssertionFailure()
         << "packages of " << a.size() << " and " << b.size() << " bytes differ from byte " << at;
}

engine::Worksheet& DataSheet(engine::Workbook& book) {
  return static_cast<engine::Worksheet&>(*book.FindSheet("export"));
}

TEST(PreparedSheet, JoinedWhileTheSheetMakesTheSamePartElseWrittenAsUsual) {
  struct Case {
    const char* what;
    std::function<void(engine::Workbook&, engine::Worksheet&)> after;
    bool joined;
  };
  const Case cases[] = {
      {"nothing changes", [](engine::Workbook&, engine::Worksheet&) {}, true},
      {"only the head changes: selection, zoom, widths, the active tab",
       [](engine::Workbook& book, engine::Worksheet& data) {
         data.selection().areas = {engine::Area{2, 1, 9, 3}};
         data.selection().active_row = 2;
         data.set_zoom(85);
         data.column_widths()[2] = 30;
         book.Activate(1);
       },
       true},
      {"the report adds texts of its own and uses the sheet's",
       [](engine::Workbook& book, engine::Worksheet&) {
         auto& report = static_cast<engine::Worksheet&>(book.sheet(0));
         report.SetText(2, 1, "Grand Total");
         report.SetText(3, 1, "P17");
       },
       true},
      {"a cell set, even to the text it held",
       [](engine::Workbook&, engine::Worksheet& data) { data.SetText(5000, 1, "North"); }, false},
      {"a number set in the last chunk",
       [](engine::Workbook&, engine::Worksheet& data) {
         data.Set(kRows, 3, engine::Cell::Number(-1));
       },
       false},
      {"a cell format",
       [](engine::Workbook&, engine::Worksheet& data) { data.SetStyle(4100, 2, 1); }, false},
      {"a whole-row format past the last row",
       [](engine::Workbook&, engine::Worksheet& data) { data.row_styles()[kRows + 3] = 1; }, false},
      {"another sheet uses a text below the sheet's whose id no cell held: indexes shift",
       [](engine::Workbook& book, engine::Worksheet&) {
         static_cast<engine::Worksheet&>(book.sheet(0)).SetText(4, 1, "spare");
       },
       false},
  };
  for (const Case& c : cases) {
    // The chunks kept in a temporary file, or in memory.
    for (bool in_memory : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (in_memory ? ", kept in memory" : ", kept in a file"));
      engine::Workbook book("export.txt");
      BuildBook(book);
      engine::Worksheet& data = DataSheet(book);
      std::unique_ptr<PreparedSheet> prepared = PreparedSheet::Start(data, 6, in_memory);
      ASSERT_TRUE(prepared);
      c.after(book, data);
      EXPECT_EQ(prepared->Usable(data, SharedStrings(book)), c.joined);
      std::string joined = Package(book, 4, prepared.get());
      // Written at the end, at other thread counts: the same bytes.
      EXPECT_TRUE(SamePackage(joined, Package(book, 1, nullptr)));
      EXPECT_TRUE(SamePackage(joined, Package(book, 7, nullptr)));
      // Used once: a second write (the named temporary's) writes the sheet itself.
      EXPECT_FALSE(prepared->Usable(data, SharedStrings(book)));
      EXPECT_TRUE(SamePackage(Package(book, 2, prepared.get()), joined));
    }
  }
}

TEST(PreparedSheet, NotStartedForASheetOfOneChunk) {
  engine::Workbook book("small.txt");
  engine::Worksheet& data = book.InsertWorksheet(0, "small");
  data.SetText(4096, 1, "the last row of chunk 0");
  EXPECT_FALSE(PreparedSheet::Start(data, 2));
  data.SetText(4097, 1, "the first of chunk 1");
  EXPECT_TRUE(PreparedSheet::Start(data, 2));
}

// The job reads the sheet: a sheet that goes, or changes, while the job runs stops it
// first (a data race otherwise, which the thread sanitizer would report).
TEST(PreparedSheet, StopsBeforeItsSheetChangesOrGoes) {
  for (bool remove : {false, true}) {
    auto book = std::make_unique<engine::Workbook>("export.txt");
    engine::Worksheet& sheet = book->InsertWorksheet(0, "export");
    for (int r = 1; r <= 4 * kRows; ++r) sheet.Set(r, 1, engine::Cell::Number(r));
    std::unique_ptr<PreparedSheet> prepared = PreparedSheet::Start(sheet, 2);
    ASSERT_TRUE(prepared);
    if (remove) {
      book.reset();
    } else {
      for (int r = 1; r <= 4 * kRows; ++r) sheet.Set(r, 2, engine::Cell::Number(r));
    }
    prepared.reset();  // after the sheet when it went
  }
}

}  // namespace
}  // namespace xlsx
