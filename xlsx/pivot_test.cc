#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "model/string_pool.h"
#include "xlsx/parts.h"

namespace xlsx {
namespace {

using Item = engine::PivotSharedItem;

// A text item names its text in a pool that outlives it, as the workbook's does.
Item Text(std::string_view s) {
  static engine::StringPool pool;
  Item i;
  i.kind = Item::Kind::kText;
  i.text = pool.Get(pool.Intern(s));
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

// The sharedItems flags say only what differs from the defaults, and say it truthfully.
TEST(XlsxPivot, CacheFieldFlags) {
  struct {
    const char* name;
    engine::PivotCacheField field;
    const char* xml;
  } cases[] = {
      {"text axis field with blank",
       {"Region", true, {Text("North"), Text("A&B"), Blank()}, true, true},
       "<sharedItems containsBlank=\"1\" count=\"3\"><s v=\"North\"/><s v=\"A&amp;B\"/><m/>"
       "</sharedItems>"},
      {"text field not enumerated",
       {"PartNo", false, {}, true, true},
       "<sharedItems containsBlank=\"1\"/>"},
      {"integers with blank",
       {"Total", false, {}, true, false, true, true, false, false, 5, 24007},
       "<sharedItems containsString=\"0\" containsBlank=\"1\" containsNumber=\"1\" "
       "containsInteger=\"1\" minValue=\"5\" maxValue=\"24007\"/>"},
      {"numbers only, enumerated",
       {"Year",
        true,
        {Number(2023), Number(2.5)},
        false,
        false,
        true,
        false,
        false,
        false,
        2.5,
        2023},
       "<sharedItems containsSemiMixedTypes=\"0\" containsString=\"0\" containsNumber=\"1\" "
       "minValue=\"2.5\" maxValue=\"2023\" count=\"2\"><n v=\"2023\"/><n "
       "v=\"2.5\"/></sharedItems>"},
      {"mixed text and numbers",
       {"Site", true, {Text("S01"), Number(7)}, false, true, true, true, false, false, 7, 7},
       "<sharedItems containsMixedTypes=\"1\" containsNumber=\"1\" containsInteger=\"1\" "
       "minValue=\"7\" maxValue=\"7\" count=\"2\"><s v=\"S01\"/><n v=\"7\"/></sharedItems>"},
      {"blank only",
       {"Empty", true, {Blank()}, true},
       "<sharedItems containsNonDate=\"0\" containsString=\"0\" containsBlank=\"1\" count=\"1\">"
       "<m/></sharedItems>"},
      // Dates: <d> items and date flags in place of the number flags, the number format
      // of the dates on the field.
      {"dates with blank, enumerated",
       {"Day",
        true,
        {Date(38354), Date(38354.75), Blank()},
        true,
        false,
        true,
        false,
        false,
        false,
        38354,
        38354.75,
        true,
        14,
        true,
        38354,
        38354.75},
       "<cacheField name=\"Day\" numFmtId=\"14\"><sharedItems containsNonDate=\"0\" "
       "containsDate=\"1\" containsString=\"0\" containsBlank=\"1\" "
       "minDate=\"2005-01-02T00:00:00\" maxDate=\"2005-01-02T18:00:00\" count=\"3\">"
       "<d v=\"2005-01-02T00:00:00\"/><d v=\"2005-01-02T18:00:00\"/><m/></sharedItems>"},
      {"dates only, not enumerated",
       {"Shipped",
        false,
        {},
        false,
        false,
        true,
        true,
        false,
        false,
        1,
        44189,
        true,
        14,
        true,
        1,
        44189},
       "<sharedItems containsSemiMixedTypes=\"0\" containsNonDate=\"0\" containsDate=\"1\" "
       "containsString=\"0\" minDate=\"1899-12-31T00:00:00\" maxDate=\"2020-12-24T00:00:00\"/>"},
      {"dates beside text",
       {"When",
        true,
        {Text("soon"), Date(61)},
        false,
        true,
        true,
        true,
        false,
        false,
        61,
        61,
        true,
        14,
        true,
        61,
        61},
       "<sharedItems containsDate=\"1\" containsMixedTypes=\"1\" minDate=\"1900-03-01T00:00:00\" "
       "maxDate=\"1900-03-01T00:00:00\" count=\"2\"><s v=\"soon\"/><d v=\"1900-03-01T00:00:00\"/>"
       "</sharedItems>"},
      // Dates among other numbers: each date a <d> item, each other number an <n> item;
      // dates and numbers are mixed types, and the field gives its first and last date
      // and no number flags, as the application writes such a field.
      {"dates among numbers, enumerated",
       {"Ordered",
        true,
        {Date(38354), Number(7.5), Date(38356)},
        false,
        false,
        true,
        false,
        false,
        false,
        7.5,
        38356,
        false,
        0,
        true,
        38354,
        38356},
       "<cacheField name=\"Ordered\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
       "containsDate=\"1\" containsString=\"0\" containsMixedTypes=\"1\" "
       "minDate=\"2005-01-02T00:00:00\" maxDate=\"2005-01-04T00:00:00\" count=\"3\">"
       "<d v=\"2005-01-02T00:00:00\"/><n v=\"7.5\"/><d v=\"2005-01-04T00:00:00\"/></sharedItems>"},
      {"dates among numbers with blank, not enumerated",
       {"Shipped",
        false,
        {},
        true,
        false,
        true,
        false,
        false,
        false,
        0.1,
        45000,
        false,
        0,
        true,
        0.6875,
        44189},
       "<sharedItems containsDate=\"1\" containsString=\"0\" containsBlank=\"1\" "
       "containsMixedTypes=\"1\" minDate=\"1899-12-30T16:30:00\" "
       "maxDate=\"2020-12-24T00:00:00\"/>"},
  };
  for (const auto& c : cases) {
    engine::PivotTableDefinition t;
    t.source_sheet = "export";
    t.source = engine::Area{1, 1, engine::kMaxRows, 5};
    t.cache_fields.push_back(c.field);
    std::string xml = PivotCacheXml(t);
    EXPECT_NE(xml.find(c.xml), std::string::npos) << c.name << "\n" << xml;
    EXPECT_NE(xml.find("<worksheetSource ref=\"A1:E1048576\" sheet=\"export\"/>"),
              std::string::npos)
        << c.name;
  }
}

// Dates as a cache writes them: whole seconds from 1899-12-30, rounded.
TEST(XlsxPivot, DateTimeText) {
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
  t.cache_fields.resize(3);
  t.cache_fields[2].name = "Total Cost";
  t.fields.resize(3);
  t.fields[0] = {engine::PivotAxis::kRow, false, true, {1, 0, 2}, {false, false, true}, true, true};
  t.fields[1] = {engine::PivotAxis::kRow, false, true, {0, 1}, {false, false}, false, false};
  t.fields[2].data_field = true;
  t.row_fields = {0, 1};
  using Line = engine::PivotLine;
  t.row_items.Add(Line::Type::kData, 0, {0, 0});
  t.row_items.Add(Line::Type::kData, 1, {1});
  t.row_items.Add(Line::Type::kDefault, 0, {0});
  t.row_items.Add(Line::Type::kGrand, 0, {0});
  t.location = engine::Area{1, 1, 6, 3};
  t.first_data_row = 2;
  t.first_data_col = 2;
  t.has_data_field = true;
  t.data_source_field = 2;
  t.data_num_fmt_id = 3;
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
  t.cache_fields.resize(4);
  t.fields.resize(4);
  t.has_data_field = true;
  t.data_caption = "Sum";
  t.data_source_field = 3;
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

class FileSink : public OutputSink {
 public:
  explicit FileSink(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  ~FileSink() override {
    if (f_) std::fclose(f_);
  }
  bool Write(const void* data, size_t size, std::string* /*error*/) override {
    return f_ && std::fwrite(data, 1, size, f_) == size;
  }

 private:
  std::FILE* f_;
};

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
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
  auto field = [&](const char* name, bool enumerated) -> engine::PivotCacheField& {
    engine::PivotCacheField& f = t.cache_fields.emplace_back();
    f.name = name;
    f.enumerated = enumerated;
    f.contains_string = true;
    return f;
  };
  engine::PivotCacheField& many = field("Part & <No>", true);  // three chunks and a part
  for (int i = 0; i < 20000; ++i) many.items.push_back(Text("P" + std::to_string(i)));
  many.items[7] = Text(std::string(300, 'x'));
  many.items[8] = Blank();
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
  t.cache_fields.resize(3);
  t.cache_fields[2].name = "Cost";
  t.fields.resize(3);
  for (int f = 0; f < 2; ++f) {
    engine::PivotFieldDefinition& p = t.fields[f];
    p.axis = engine::PivotAxis::kRow;
    p.has_items = true;
    for (int i = 0; i < 30000; ++i) {
      p.items.push_back((i * 7919 + f) % 30000);
      p.hidden.push_back(i % 11 == f);
    }
  }
  t.fields[1].default_subtotal = false;
  t.fields[2].data_field = true;
  t.row_fields = {0, 1};
  using Line = engine::PivotLine;
  for (int i = 0; i < 40000; ++i) {
    t.row_items.Add(Line::Type::kData, i % 2, {i % 5, i});
  }
  t.row_items.Add(Line::Type::kGrand, 0, {0});
  t.location = engine::Area{1, 1, 40003, 3};
  t.has_data_field = true;
  t.data_source_field = 2;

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
}

}  // namespace
}  // namespace xlsx
