#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/string_pool.h"
#include "tests/support/output_sinks.h"
#include "xlsx/parts.h"

// The cases name the members they set, and leave the others as they start.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace xlsx {
namespace {

using Item = engine::PivotCacheItem;

// The pool that text items name, as the workbook's does.
engine::StringPool& Pool() {
  static engine::StringPool pool;
  return pool;
}
Item Text(std::string_view s) {
  Item i;
  i.kind = Item::Kind::kText;
  i.text = Pool().Intern(s);
  return i;
}
Item Number(double v) {
  Item i;
  i.kind = Item::Kind::kNumber;
  i.number = v;
  return i;
}
Item Date(double v) {
  Item i = Number(v);
  i.date = true;
  return i;
}
Item Blank() { return Item{}; }

// A cache of `fields` whose texts are in Pool().
std::shared_ptr<engine::PivotCache> CacheOf(std::vector<engine::PivotCacheField> fields) {
  auto cache = std::make_shared<engine::PivotCache>();
  cache->strings = &Pool();
  cache->fields = std::move(fields);
  return cache;
}

// The sharedItems flags say only what differs from the defaults, and say it truthfully;
// the items are listed for a field on an axis alone.
TEST(XlsxPivot, CacheFieldFlags) {
  struct {
    const char* name;
    bool on_axis;
    engine::PivotCacheField field;
    const char* xml;
  } cases[] = {
      {"text axis field with blank",
       true,
       {.name = "Region",
        .contains_blank = true,
        .contains_string = true,
        .items = {Text("North"), Text("A&B"), Blank()}},
       "<sharedItems containsBlank=\"1\" count=\"3\"><s v=\"North\"/><s v=\"A&amp;B\"/><m/>"
       "</sharedItems>"},
      // Items the engine has encoded are not listed for a field on no axis.
      {"text field not enumerated",
       false,
       {.name = "PartNo",
        .contains_blank = true,
        .contains_string = true,
        .items = {Text(std::string(300, 'x')), Blank()}},
       "<cacheField name=\"PartNo\" numFmtId=\"0\"><sharedItems containsBlank=\"1\"/>"},
      {"integers with blank",
       false,
       {.name = "Total",
        .contains_blank = true,
        .contains_number = true,
        .contains_integer = true,
        .min_value = 5,
        .max_value = 24007},
       "<sharedItems containsString=\"0\" containsBlank=\"1\" containsNumber=\"1\" "
       "containsInteger=\"1\" minValue=\"5\" maxValue=\"24007\"/>"},
      {"numbers only, enumerated",
       true,
       {.name = "Year",
        .contains_number = true,
        .min_value = 2.5,
        .max_value = 2023,
        .items = {Number(2023), Number(2.5)}},
       "<sharedItems containsSemiMixedTypes=\"0\" containsString=\"0\" containsNumber=\"1\" "
       "minValue=\"2.5\" maxValue=\"2023\" count=\"2\"><n v=\"2023\"/><n "
       "v=\"2.5\"/></sharedItems>"},
      {"mixed text and numbers",
       true,
       {.name = "Site",
        .contains_string = true,
        .contains_number = true,
        .contains_integer = true,
        .min_value = 7,
        .max_value = 7,
        .items = {Text("S01"), Number(7)}},
       "<sharedItems containsMixedTypes=\"1\" containsNumber=\"1\" containsInteger=\"1\" "
       "minValue=\"7\" maxValue=\"7\" count=\"2\"><s v=\"S01\"/><n v=\"7\"/></sharedItems>"},
      {"blank only",
       true,
       {.name = "Empty", .contains_blank = true, .items = {Blank()}},
       "<sharedItems containsNonDate=\"0\" containsString=\"0\" containsBlank=\"1\" count=\"1\">"
       "<m/></sharedItems>"},
      {"a long text among the items",
       true,
       {.name = "Note",
        .contains_string = true,
        .items = {Text("short"), Text(std::string(256, 'y'))}},
       "<sharedItems count=\"2\" longText=\"1\"><s v=\"short\"/>"},
      // Dates: <d> items and date flags in place of the number flags, the number format
      // of the dates on the field.
      {"dates with blank, enumerated",
       true,
       {.name = "Day",
        .contains_blank = true,
        .contains_number = true,
        .min_value = 38354,
        .max_value = 38354.75,
        .contains_date = true,
        .min_date = 38354,
        .max_date = 38354.75,
        .numbers_are_dates = true,
        .date_num_fmt = 14,
        .items = {Date(38354), Date(38354.75), Blank()}},
       "<cacheField name=\"Day\" numFmtId=\"14\"><sharedItems containsNonDate=\"0\" "
       "containsDate=\"1\" containsString=\"0\" containsBlank=\"1\" "
       "minDate=\"2005-01-02T00:00:00\" maxDate=\"2005-01-02T18:00:00\" count=\"3\">"
       "<d v=\"2005-01-02T00:00:00\"/><d v=\"2005-01-02T18:00:00\"/><m/></sharedItems>"},
      {"dates only, not enumerated",
       false,
       {.name = "Shipped",
        .contains_number = true,
        .contains_integer = true,
        .min_value = 1,
        .max_value = 44189,
        .contains_date = true,
        .min_date = 1,
        .max_date = 44189,
        .numbers_are_dates = true,
        .date_num_fmt = 14},
       "<sharedItems containsSemiMixedTypes=\"0\" containsNonDate=\"0\" containsDate=\"1\" "
       "containsString=\"0\" minDate=\"1899-12-31T00:00:00\" maxDate=\"2020-12-24T00:00:00\"/>"},
      {"dates beside text",
       true,
       {.name = "When",
        .contains_string = true,
        .contains_number = true,
        .contains_integer = true,
        .min_value = 61,
        .max_value = 61,
        .contains_date = true,
        .min_date = 61,
        .max_date = 61,
        .numbers_are_dates = true,
        .date_num_fmt = 14,
        .items = {Text("soon"), Date(61)}},
       "<sharedItems containsDate=\"1\" containsMixedTypes=\"1\" minDate=\"1900-03-01T00:00:00\" "
       "maxDate=\"1900-03-01T00:00:00\" count=\"2\"><s v=\"soon\"/><d v=\"1900-03-01T00:00:00\"/>"
       "</sharedItems>"},
      // Dates among other numbers: each date a <d> item, each other number an <n> item;
      // dates and numbers are mixed types, and the field gives its first and last date
      // and no number flags, as the application writes such a field. The first date's
      // format is not the field's: not every number is a date.
      {"dates among numbers, enumerated",
       true,
       {.name = "Ordered",
        .contains_number = true,
        .min_value = 7.5,
        .max_value = 38356,
        .contains_date = true,
        .min_date = 38354,
        .max_date = 38356,
        .date_num_fmt = 14,
        .items = {Date(38354), Number(7.5), Date(38356)}},
       "<cacheField name=\"Ordered\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
       "containsDate=\"1\" containsString=\"0\" containsMixedTypes=\"1\" "
       "minDate=\"2005-01-02T00:00:00\" maxDate=\"2005-01-04T00:00:00\" count=\"3\">"
       "<d v=\"2005-01-02T00:00:00\"/><n v=\"7.5\"/><d v=\"2005-01-04T00:00:00\"/></sharedItems>"},
      {"dates among numbers with blank, not enumerated",
       false,
       {.name = "Shipped",
        .contains_blank = true,
        .contains_number = true,
        .min_value = 0.1,
        .max_value = 45000,
        .contains_date = true,
        .min_date = 0.6875,
        .max_date = 44189},
       "<sharedItems containsDate=\"1\" containsString=\"0\" containsBlank=\"1\" "
       "containsMixedTypes=\"1\" minDate=\"1899-12-30T16:30:00\" "
       "maxDate=\"2020-12-24T00:00:00\"/>"},
  };
  for (const auto& c : cases) {
    engine::PivotTableDefinition t;
    t.source_sheet = "export";
    t.source = engine::Area{1, 1, engine::kMaxRows, 5};
    t.cache = CacheOf({c.field});
    t.fields.resize(1);
    if (c.on_axis) t.fields[0].axis = engine::PivotAxis::kRow;
    std::string xml = PivotCacheXml(t);
    EXPECT_NE(xml.find(c.xml), std::string::npos) << c.name << "\n" << xml;
    EXPECT_NE(xml.find("<worksheetSource ref=\"A1:E1048576\" sheet=\"export\"/>"),
              std::string::npos)
        << c.name;
  }
}

// Dates as a cache writes them: whole seconds from 1899-12-30, rounded.
TEST(XlsxPivot, DateTimeText) {
  // 0.6875 of a day is 59400 seconds, or 16:30. Serial 61 is 1 March only if February 1900 has 28
  // days. 44189.999999999 lies less than a millisecond before midnight, so rounding must carry
  // into the next day rather than give 24:00:00.
  struct {
    double serial;
    const char* text;
  } cases[] = {
      {1, "1899-12-31T00:00:00"},       {0.6875, "1899-12-30T16:30:00"},
      {61, "1900-03-01T00:00:00"},      {38354, "2005-01-02T00:00:00"},
      {38354.5, "2005-01-02T12:00:00"}, {44189.999999999, "2020-12-25T00:00:00"},
      {2958465, "9999-12-31T00:00:00"}, {36585, "2000-02-29T00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.serial), c.text) << c.serial;
}

// A table with three row fields and no column field: items with hidden and default
// entries, repeated members, subtotal and grand lines, one empty column line.
TEST(XlsxPivot, TableFieldsAndLines) {
  engine::PivotTableDefinition t;
  t.name = "Corvane";
  t.cache = CacheOf(std::vector<engine::PivotCacheField>(3));
  std::const_pointer_cast<engine::PivotCache>(t.cache)->fields[2].name = "Total Cost";
  t.fields.resize(3);
  t.fields[0] = {.axis = engine::PivotAxis::kRow,
                 .hidden = {false, false, true},  // by item code
                 .order = {1, 0, 2},
                 .sort = engine::PivotSortOrder::kAscending};
  t.fields[1] = {.axis = engine::PivotAxis::kRow, .subtotals = false, .order = {0, 1}};
  t.row_fields = {0, 1};
  using Line = engine::PivotLine;
  t.row_items.Add(Line::Type::kData, 0, {0, 0});
  t.row_items.Add(Line::Type::kData, 1, {1});
  t.row_items.Add(Line::Type::kDefault, 0, {0});
  t.row_items.Add(Line::Type::kGrand, 0, {0});
  t.location = engine::Area{1, 1, 6, 3};
  t.first_data_row = 2;
  t.first_data_col = 2;
  t.data.source = 2;
  t.data.num_fmt = 3;
  t.missing_caption = "0";
  std::string xml = PivotTableXml(t, 1);
  const char* expected[] = {
      "name=\"Corvane\" cacheId=\"1\" dataCaption=\"Data\"",
      "gridDropZones=\"1\" missingCaption=\"0\">",
      "<location ref=\"A1:C6\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"2\"/>",
      "<pivotFields count=\"3\"><pivotField axis=\"axisRow\" compact=\"0\" outline=\"0\" "
      "showAll=\"0\" sortType=\"ascending\"><items count=\"4\"><item x=\"1\"/><item x=\"0\"/>"
      "<item x=\"2\" h=\"1\"/><item t=\"default\"/></items></pivotField>",
      "<pivotField axis=\"axisRow\" compact=\"0\" outline=\"0\" showAll=\"0\" "
      "defaultSubtotal=\"0\"><items count=\"2\"><item x=\"0\"/><item x=\"1\"/></items>",
      "<pivotField dataField=\"1\" compact=\"0\" outline=\"0\" showAll=\"0\"/></pivotFields>",
      "<rowFields count=\"2\"><field x=\"0\"/><field x=\"1\"/></rowFields>",
      "<rowItems count=\"4\"><i><x/><x/></i><i r=\"1\"><x v=\"1\"/></i><i t=\"default\"><x/></i>"
      "<i t=\"grand\"><x/></i></rowItems>",
      "<colItems count=\"1\"><i/></colItems>",
      "<dataFields count=\"1\"><dataField name=\"Sum of Total Cost\" fld=\"2\" baseField=\"0\" "
      "baseItem=\"0\" numFmtId=\"3\"/></dataFields>",
  };
  for (const char* e : expected) EXPECT_NE(xml.find(e), std::string::npos) << e << "\n" << xml;
  EXPECT_EQ(xml.find("colFields"), std::string::npos);
  EXPECT_EQ(xml.find("GrandTotals"), std::string::npos);
}

// Pivot formats follow the data fields, one per area, their dxfIds counted on from the
// table's first; the part of the lines selected decides dataOnly and labelOnly.
TEST(XlsxPivot, FormatsOfSubtotalAreas) {
  engine::PivotTableDefinition t;
  t.name = "T";
  t.cache = CacheOf(std::vector<engine::PivotCacheField>(4));
  t.fields.resize(4);
  t.data.source = 3;
  t.data.caption = "Sum";
  engine::DifferentialFormat bold;
  bold.bold = true;
  using engine::SelectionPart;
  t.formats = {{{0, 0, SelectionPart::kDataAndLabels}, bold},
               {{2, 1, SelectionPart::kLabels}, bold},
               {{2, 1, SelectionPart::kData}, bold}};
  std::string xml = PivotTableXml(t, 1, 4);
  const char* expected =
      "</dataFields><formats count=\"3\"><format dxfId=\"4\"><pivotArea dataOnly=\"0\" "
      "fieldPosition=\"0\"><references count=\"1\"><reference field=\"0\" count=\"0\" "
      "defaultSubtotal=\"1\"/></references></pivotArea></format><format dxfId=\"5\"><pivotArea "
      "dataOnly=\"0\" labelOnly=\"1\" fieldPosition=\"1\"><references count=\"1\"><reference "
      "field=\"2\" count=\"0\" defaultSubtotal=\"1\"/></references></pivotArea></format>"
      "<format dxfId=\"6\"><pivotArea fieldPosition=\"1\"><references count=\"1\"><reference "
      "field=\"2\" count=\"0\" defaultSubtotal=\"1\"/></references></pivotArea></format>"
      "</formats><pivotTableStyleInfo";
  EXPECT_NE(xml.find(expected), std::string::npos) << xml;
  t.formats.clear();
  EXPECT_EQ(PivotTableXml(t, 1).find("<formats"), std::string::npos);
}

}  // namespace
}  // namespace xlsx

namespace xlsx {
namespace {

using output_sinks::FullDiskSink;

// Sends the archive's bytes to a file it owns. Output is buffered, so the sink must be destroyed
// before another process reads the file.
class FileSink : public OutputSink {
 public:
  explicit FileSink(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  ~FileSink() override {
    if (f_) std::fclose(f_);
  }
  // Returns false for a short write and also when the file could not be opened, and leaves the
  // error text untouched.
  bool Write(const void* data, size_t size, std::string* /*error*/) override {
    return f_ && std::fwrite(data, 1, size, f_) == size;
  }

 private:
  std::FILE* f_;
};

// Runs a shell command and returns what it prints, errors included, so a failing unzip shows up as
// text that differs from the expected part.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  // Appends by count, since the bytes of a zip file contain zeros that would end a C string.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A cache of a million distinct values is written in chunks of items: the part a reader
// unzips is the one written whole, at any thread count, whatever the fields list.
TEST(XlsxPivot, CacheInChunksIsTheWholePart) {
  engine::PivotTableDefinition t;
  t.source_sheet = "export";
  t.source = engine::Area{1, 1, engine::kMaxRows, 5};
  auto cache = CacheOf({});
  cache->fields.reserve(5);
  auto field = [&](const char* name, bool enumerated) -> engine::PivotCacheField& {
    engine::PivotCacheField& f = cache->fields.emplace_back();
    f.name = name;
    f.contains_string = true;
    t.fields.emplace_back().axis = enumerated ? engine::PivotAxis::kRow : engine::PivotAxis::kNone;
    return f;
  };
  engine::PivotCacheField& many = field("Part & <No>", true);  // three chunks and a part
  for (int i = 0; i < 20000; ++i) many.items.push_back(Text("P" + std::to_string(i)));
  many.items.Set(7, Text(std::string(300, 'x')));
  many.items.Set(8, Blank());
  engine::PivotCacheField& numbers = field("Cost", false);  // no items listed
  numbers.contains_string = false;
  numbers.contains_number = true;
  numbers.min_value = 1;
  numbers.max_value = 2;
  engine::PivotCacheField& dates = field("Day", true);
  dates.contains_string = false;
  dates.contains_number = true;
  dates.numbers_are_dates = true;
  dates.contains_date = true;
  for (int d = 0; d < 10; ++d) dates.items.push_back(Date(38000 + d));
  field("None", true);                                    // enumerated, empty
  engine::PivotCacheField& exact = field("Exact", true);  // exactly one chunk of items
  for (int i = 0; i < 8192; ++i) exact.items.push_back(Text("E" + std::to_string(i)));
  t.cache = cache;

  const std::string whole = PivotCacheXml(t);
  std::string first_zip;
  for (int threads : {1, 5}) {
    std::string path = ::testing::TempDir() + "cache_chunks." + std::to_string(getpid()) + ".zip";
    {
      FileSink sink(path);
      ZipWriter zip(sink);
      std::string error;
      ASSERT_TRUE(WritePivotCacheEntry(t, "cache.xml", {zip, threads, &error})) << error;
      ASSERT_TRUE(zip.Finish(&error)) << error;
    }
    EXPECT_TRUE(Output("unzip -p " + path + " cache.xml") == whole) << threads << " threads";
    std::string bytes = Output("cat " + path);
    if (first_zip.empty()) first_zip = bytes;
    EXPECT_TRUE(bytes == first_zip) << threads << " threads: other bytes";
    std::remove(path.c_str());
  }
}

// A table whose row fields list many items (a head of several hundred kilobytes, handed
// on in pieces) and many lines: the streamed part is the one written whole, with the
// same bytes at any thread count.
TEST(XlsxPivot, TableInChunksIsTheWholePart) {
  engine::PivotTableDefinition t;
  t.name = "T";
  auto cache = CacheOf(std::vector<engine::PivotCacheField>(3));
  cache->fields[2].name = "Cost";
  t.cache = cache;
  t.fields.resize(3);
  for (int f = 0; f < 2; ++f) {
    engine::PivotField& p = t.fields[f];
    p.axis = engine::PivotAxis::kRow;
    p.hidden.resize(30000);
    for (uint32_t i = 0; i < 30000; ++i) {
      p.order.push_back((i * 7919 + f) % 30000);
      p.hidden[p.order.back()] = i % 11 == static_cast<uint32_t>(f);
    }
  }
  t.fields[1].subtotals = false;
  t.row_fields = {0, 1};
  using Line = engine::PivotLine;
  for (int i = 0; i < 40000; ++i) {
    t.row_items.Add(Line::Type::kData, i % 2, {i % 5, i});
  }
  t.row_items.Add(Line::Type::kGrand, 0, {0});
  t.location = engine::Area{1, 1, 40003, 3};
  t.data.source = 2;

  const std::string whole = PivotTableXml(t, 1, 0);
  ASSERT_GT(whole.find("<rowFields"), size_t{600000});
  std::string first_zip;
  for (int threads : {1, 4}) {
    std::string path = ::testing::TempDir() + "table_chunks." + std::to_string(getpid()) + ".zip";
    {
      FileSink sink(path);
      ZipWriter zip(sink);
      std::string error;
      ASSERT_TRUE(WritePivotTableEntry(t, 1, 0, "table.xml", {zip, threads, &error})) << error;
      ASSERT_TRUE(zip.Finish(&error)) << error;
    }
    EXPECT_TRUE(Output("unzip -p " + path + " table.xml") == whole) << threads << " threads";
    std::string bytes = Output("cat " + path);
    if (first_zip.empty()) first_zip = bytes;
    EXPECT_TRUE(bytes == first_zip) << threads << " threads: other bytes";
    std::remove(path.c_str());
  }
  // The head goes into the entry as it is deflated, on a worker: a write refused in it,
  // or in the lines after it, fails the entry with the sink's reason.
  for (size_t limit : {size_t{100}, size_t{20000}, first_zip.size() * 3 / 4}) {
    for (int threads : {1, 4}) {
      FullDiskSink sink(limit);
      ZipWriter zip(sink);
      std::string error;
      EXPECT_FALSE(WritePivotTableEntry(t, 1, 0, "table.xml", {zip, threads, &error}) &&
                   zip.Finish(&error))
          << limit << " " << threads;
      EXPECT_EQ(error, "disk full") << limit << " " << threads;
    }
  }
}

}  // namespace
}  // namespace xlsx
