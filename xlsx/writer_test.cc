// Whole packages written to a temp file and read back by the system's tools: unzip
// (parts and CRCs), xmllint (well-formed parts) and openpyxl (what a reader sees).
#include "xlsx/writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/output_sinks.h"

namespace xlsx {
namespace {

using output_sinks::FullDiskSink;
using output_sinks::StringSink;

// Runs a command and returns what it printed, so a result can be compared with one text. The
// redirect puts error messages into that text too; in a pipeline it applies to the last command,
// whose status is also the one that counts. A failure adds a line at the end, so an expected ""
// means both silence and success.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  // A text rather than "", which the callers that expect no output would take for success.
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // The number is the raw status from pclose, not the exit code: on Linux an exit code of 1 shows
  // as 256.
  if (rc != 0) out += "\n[exit " + std::to_string(rc) + "]";
  return out;
}

// A report-shaped book: a data sheet, a pivot sheet with a pivot table, and an active
// chart sheet with a 3-D column chart on the pivot sheet's cells.
void BuildBook(engine::Workbook& book, int data_rows) {
  engine::StyleTable& st = book.styles();
  engine::Font bold12;
  bold12.bold = true;
  bold12.size = 12;
  uint16_t header = st.AddFormat({st.AddFont(bold12), 0, 0});
  // The second value is the fill, the third the number format. The openpyxl test reads colour 8
  // back as indexed colour 15 and format 3 as "#,##0".
  uint16_t fill = st.AddFormat(
      {0, st.AddFill(engine::Fill{engine::FillPattern::kSolid, 8, engine::kColorAutomatic}), 3});

  engine::Worksheet& data = book.InsertWorksheet(0, "export");
  const char* heads[] = {"Region", "PartNo", "Site", "Geo", "Total Cost"};
  for (int c = 1; c <= 5; ++c) data.SetText(1, c, heads[c - 1], header);
  data.row_styles()[1] = header;
  const char* regions[] = {"North", "South", "West"};
  // Row 1 holds the headings, so the data ends at row data_rows + 1. With 30 rows the last cost is
  // in E31, 31 * 1.5 = 46.5; other tests rely on these numbers.
  for (int r = 2; r <= data_rows + 1; ++r) {
    data.SetText(r, 1, regions[r % 3]);
    data.SetText(r, 2, "P" + std::to_string(1000000 + r));
    // Row 3 gets a leading blank, an ampersand and angle brackets, which survive only if the
    // writer escapes the text and marks its blanks as preserved.
    data.SetText(r, 3, r == 3 ? " S01 & <co>" : "S0" + std::to_string(r % 7));
    data.Set(r, 4, engine::Cell::Bool(r % 2 == 0));
    data.Set(r, 5, engine::Cell::Number(r * 1.5));
  }
  // This and the next line replace cells that the loop has filled, so they must come after it. D4
  // would otherwise read True; B5 must read as empty while C5 keeps its place.
  data.Set(4, 4, engine::Cell::Error(engine::kErrNA));
  data.Set(5, 2, engine::Cell{});  // a gap in a row
  data.column_widths()[1] = 18;
  data.column_widths()[2] = 20;
  // An area over all rows, which reads back as the column reference A:E and not as A1:E1048576.
  data.selection().areas = {engine::Area{1, 1, engine::kMaxRows, 5}};

  engine::Worksheet& pivot = book.InsertWorksheet(1, "Sheet1");
  pivot.SetText(1, 1, "Sum of Total Cost");
  pivot.SetText(2, 1, "Region");
  pivot.SetText(2, 2, "Total");
  pivot.SetText(3, 1, "North");
  pivot.Set(3, 2, engine::Cell::Number(5007, fill));
  pivot.SetText(4, 1, "South");
  pivot.Set(4, 2, engine::Cell::Number(24007, fill));
  pivot.SetText(7, 3, "below empty rows");  // the row carries its number
  pivot.zoom();
  auto table = std::make_shared<engine::PivotTableDefinition>();
  table->name = "PivotTable1";
  table->source_sheet = "export";
  table->source = engine::Area{1, 1, engine::kMaxRows, 5};
  auto cache = std::make_shared<engine::PivotCache>();
  // The items below hold text ids, not texts, and those ids are interned in this same pool.
  cache->strings = &pivot.strings();
  for (const char* h : heads) {
    engine::PivotCacheField& f = cache->fields.emplace_back();
    f.name = h;
    f.contains_blank = true;
    f.contains_string = true;
  }
  auto& region = cache->fields[0];
  for (const char* r : regions) {
    engine::PivotCacheItem item;
    item.kind = engine::PivotCacheItem::Kind::kText;
    item.text = pivot.strings().Intern(r);
    region.items.push_back(item);
  }
  // A fourth item left at its defaults. It has index 3, which the row field below lists last in
  // its order and marks as hidden.
  region.items.push_back(engine::PivotCacheItem{});
  // The loop above marked each field as holding strings, so the cost field has to be switched to
  // numbers. Its bounds follow the data rows: 2 * 1.5 = 3 at the first, 1.5 * (data_rows + 1) at
  // the last.
  auto& cost = cache->fields[4];
  cost.contains_string = false;
  cost.contains_number = true;
  cost.min_value = 3;
  cost.max_value = 1.5 * (data_rows + 1);
  table->cache = cache;
  // One entry for each of the five cache fields, in the same order, so index 0 is Region and index
  // 4 is Total Cost.
  table->fields.resize(5);
  table->fields[0].axis = engine::PivotAxis::kRow;
  table->fields[0].order = {0, 1, 2, 3};
  table->fields[0].hidden = {false, false, false, true};
  table->row_fields = {0};
  for (int x : {0, 1, 2}) table->row_items.Add(engine::PivotLine::Type::kData, 0, {x});
  // Covers A1:B4, the title, heading and two value rows; the text in C7 lies outside the table.
  table->location = engine::Area{1, 1, 4, 2};
  table->first_data_row = 2;
  table->data.source = 4;
  table->data.caption = "Sum of Total Cost";
  table->data.num_fmt = 3;
  pivot.pivot_tables().push_back(table);

  // Inserted at position 0, the chart sheet moves the two worksheets right: the tabs become "A Vs.
  // B", "export", "Sheet1".
  engine::ChartSheet& chart_sheet = book.InsertChartSheet(0, "A Vs. B");
  chart_sheet.set_zoom(74);
  engine::ChartModel& chart = chart_sheet.chart();
  chart.chart_type = engine::ChartType::k3DColumn;
  chart.has_title = true;
  chart.title = "Spend & Geography";
  chart.legend_position = engine::LegendPosition::kBottom;
  chart.auto_scaling = true;
  chart.right_angle_axes = true;
  // Axis 2 is the one that openpyxl reads back as a deleted z axis.
  chart.axes[2].visible = false;
  chart.axes[1].has_title = true;
  chart.axes[1].title = "$$$";
  chart.axes[1].number_format = "#,##0";
  // One series for each pivot row, North in row 3 and South in row 4: the name from column A, the
  // value from column B, and both share B2 as category.
  for (int r = 3; r <= 4; ++r) {
    engine::ChartSeries s;
    s.name = {"Sheet1", {engine::Area{r, 1, r, 1}}};
    s.categories = {"Sheet1", {engine::Area{2, 2, 2, 2}}};
    s.values = {"Sheet1", {engine::Area{r, 2, r, 2}}};
    chart.series.push_back(s);
  }
  // The index counts tabs in their final order, so this has to follow the insertion of the chart
  // sheet to make that sheet the active one.
  book.Activate(0);
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns a string. After a failed write the caller gets the bytes that reached the sink.
std::string WriteToString(const engine::Workbook& book, WriteOptions options) {
  StringSink sink;
  std::string error;
  EXPECT_TRUE(WriteWorkbook(book, options, sink, &error)) << error;
  return sink.bytes;
}

// Gives each test a directory for the files that the external tools read. The process id in its
// name keeps test processes running at the same time apart, and TearDown removes it with all it
// holds.
class XlsxPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("xlsx_writer_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Save(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the bytes are flushed before
    // a tool opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(XlsxPackage, PartsAreCompleteWellFormedAndIntact) {
  engine::Workbook book("export.txt");
  BuildBook(book, 30);
  struct {
    bool pivot_parts;
    const char* parts;
  } cases[] = {
      {true,
       "[Content_Types].xml\n_rels/.rels\nxl/workbook.xml\nxl/_rels/workbook.xml.rels\n"
       "xl/styles.xml\nxl/sharedStrings.xml\nxl/chartsheets/sheet1.xml\nxl/chartsheets/_rels/"
       "sheet1.xml.rels\n"
       "xl/drawings/drawing1.xml\nxl/drawings/_rels/drawing1.xml.rels\nxl/charts/chart1.xml\n"
       "xl/worksheets/sheet1.xml\nxl/worksheets/sheet2.xml\n"
       "xl/worksheets/_rels/sheet2.xml.rels\nxl/pivotTables/pivotTable1.xml\n"
       "xl/pivotTables/_rels/pivotTable1.xml.rels\n"
       "xl/pivotCache/pivotCacheDefinition1.xml\n"},
      {false,
       "[Content_Types].xml\n_rels/.rels\nxl/workbook.xml\nxl/_rels/workbook.xml.rels\n"
       "xl/styles.xml\nxl/sharedStrings.xml\nxl/chartsheets/sheet1.xml\nxl/chartsheets/_rels/"
       "sheet1.xml.rels\n"
       "xl/drawings/drawing1.xml\nxl/drawings/_rels/drawing1.xml.rels\nxl/charts/chart1.xml\n"
       "xl/worksheets/sheet1.xml\nxl/worksheets/sheet2.xml\n"},
  };
  for (const auto& c : cases) {
    WriteOptions options;
    options.pivot_parts = c.pivot_parts;
    std::string path = Save("parts.xlsx", WriteToString(book, options));
    // The listing gives the names alone, in the order of the zip directory, so this fails on a
    // missing, extra or reordered part.
    EXPECT_EQ(Shell("unzip -Z1 " + path), c.parts) << "pivot parts " << c.pivot_parts;
    EXPECT_NE(Shell("unzip -tq " + path).find("No errors detected"), std::string::npos);
    std::istringstream parts(c.parts);
    for (std::string part; std::getline(parts, part);) {
      // unzip reads brackets in a name as a wildcard class.
      std::string pattern;
      // Turns [Content_Types].xml into \[Content_Types\].xml; the single quotes in the command
      // below keep the shell from eating the backslashes.
      for (char ch : part)
        pattern += (ch == '[' || ch == ']') ? std::string("\\") + ch : std::string(1, ch);
      EXPECT_EQ(Shell("unzip -p " + path + " '" + pattern + "' | xmllint --noout -"), "") << part;
    }
  }
}

// A sheet of several chunks, deflated as one stream: the same bytes at any thread count.
TEST_F(XlsxPackage, SameBytesAtAnyThreadCount) {
  engine::Workbook book("export.txt");
  BuildBook(book, 20000);
  WriteOptions one, eight;
  one.threads = 1;
  eight.threads = 8;
  std::string a = WriteToString(book, one);
  std::string b = WriteToString(book, eight);
  EXPECT_EQ(a.size(), b.size());
  // Compared as a bool so that a mismatch does not print both packages in full.
  EXPECT_TRUE(a == b);
  std::string path = Save("big.xlsx", b);
  EXPECT_NE(Shell("unzip -tq " + path).find("No errors detected"), std::string::npos);
  // The last chunk holds the last row and the end of the part.
  std::string tail = Shell("unzip -p " + path + " xl/worksheets/sheet1.xml | tail -c 200");
  EXPECT_NE(tail.find("<c r=\"E20001\"><v>30001.5</v></c></row></sheetData><pageMargins"),
            std::string::npos)
      << tail;
  // Every row and every cell names its reference, in every chunk and on every sheet:
  // readers that infer none misplace or reject the cells.
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
    std::string unzip = "unzip -p " + path + " " + part + " | grep -o ";
    // Equal counts mean that r is the first attribute of every row tag. grep -o prints each match
    // on its own line, so wc counts tags even when the XML has no line breaks.
    EXPECT_EQ(Shell(unzip + "'<row[ >]' | wc -l"), Shell(unzip + "'<row r=\"' | wc -l")) << part;
    // The character after "<c" keeps <cols> and <col> out of the count.
    EXPECT_EQ(Shell(unzip + "'<c[ >/]' | wc -l"), Shell(unzip + "'<c r=\"' | wc -l")) << part;
    // A second row 1 would mean that a chunk had started its numbering over.
    EXPECT_EQ(Shell(unzip + "'<row r=\"1\"' | wc -l"), "1\n") << part;
  }
}

TEST_F(XlsxPackage, OpenpyxlReadsWhatWasWritten) {
  engine::Workbook book("export.txt");
  BuildBook(book, 30);
  std::string path = Save("read.xlsx", WriteToString(book, WriteOptions{}));
  std::string script = Save("read.py", R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws, pv, cs = wb['export'], wb['Sheet1'], wb['A Vs. B']
p = pv._pivots[0]
ch = cs._charts[0]
out = {
  'sheets': '|'.join(wb.sheetnames),
  'active': wb.active.title,
  'A1': ws['A1'].value, 'B2': ws['B2'].value, 'C3': repr(ws['C3'].value),
  'D2': ws['D2'].value, 'D4': ws['D4'].value, 'E31': ws['E31'].value,
  'B5': repr(ws['B5'].value), 'C5': ws['C5'].value, 'D5': ws['D5'].value,
  'pivot C7': pv['C7'].value, 'pivot rows': pv.max_row,
  'width A': ws.column_dimensions['A'].width, 'width B': ws.column_dimensions['B'].width,
  'A1 font': '%s %s %s' % (ws['A1'].font.name, ws['A1'].font.b, ws['A1'].font.sz),
  'row 1 font size': ws.row_dimensions[1].font.sz,
  'B3 fill': pv['B3'].fill.fgColor.indexed, 'B3 format': pv['B3'].number_format,
  'selection': ws.sheet_view.selection[0].sqref,
  'chart type': type(ch).__name__, 'zoom': cs.sheetViews.sheetView[0].zoomScale,
  'grouping': ch.grouping, 'series': len(ch.series),
  'series 1 name': ch.series[0].tx.strRef.f, 'z axis deleted': ch.z_axis.delete,
  'pivot name': p.name, 'pivot location': p.location.ref,
  'pivot source': p.cache.cacheSource.worksheetSource.ref,
  'pivot source sheet': p.cache.cacheSource.worksheetSource.sheet,
  'data field format': p.dataFields[0].numFmtId,
}
for k, v in out.items(): print('%s=%s' % (k, v))
)");
  // Error output is captured as well, so a Python traceback appears in the failure messages below.
  std::string output = Shell("/usr/bin/python3 " + script + " " + path);
  std::map<std::string, std::string> got;
  std::istringstream lines(output);
  // Splits at the first "=", so a value may contain more of them. Lines without one are skipped,
  // and a key that was not printed reads as "", which matches no expected value.
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) got[line.substr(0, eq)] = line.substr(eq + 1);
  }
  struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"sheets", "A Vs. B|export|Sheet1"},
      {"active", "A Vs. B"},
      {"A1", "Region"},
      {"B2", "P1000002"},
      {"C3", "' S01 & <co>'"},
      {"D2", "True"},
      {"D4", "#N/A"},
      {"E31", "46.5"},
      {"B5", "None"},
      {"C5", "S05"},
      {"D5", "False"},
      {"pivot C7", "below empty rows"},
      {"pivot rows", "7"},
      {"width A", "18.7109375"},
      {"width B", "20.7109375"},
      {"A1 font", "Arial True 12.0"},
      {"row 1 font size", "12.0"},
      {"B3 fill", "15"},
      {"B3 format", "#,##0"},
      {"selection", "A:E"},
      {"chart type", "BarChart3D"},
      {"zoom", "74"},
      {"grouping", "standard"},
      {"series", "2"},
      {"series 1 name", "Sheet1!$A$3"},
      {"z axis deleted", "True"},
      {"pivot name", "PivotTable1"},
      {"pivot location", "A1:B4"},
      {"pivot source", "A1:E1048576"},
      {"pivot source sheet", "export"},
      {"data field format", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(got[c.key], c.value) << c.key << "\n" << output;
}

TEST(XlsxWriter, ReportsSinkFailures) {
  engine::Workbook book("export.txt");
  BuildBook(book, 20000);
  // Failures before the first part, in the small parts, and halfway through the data.
  const size_t whole = WriteToString(book, WriteOptions{}).size();
  // The last limit scales with the package, so it stays inside the data when the format's overhead
  // changes.
  for (size_t limit : {size_t{0}, size_t{5000}, whole / 2}) {
    for (int threads : {1, 4}) {
      FullDiskSink sink(limit);
      WriteOptions options;
      options.threads = threads;
      std::string error;
      EXPECT_FALSE(WriteWorkbook(book, options, sink, &error)) << limit << " " << threads;
      // The reason must be the sink's own, passed on unchanged whether one thread or several were
      // at work.
      EXPECT_EQ(error, "disk full") << limit << " " << threads;
    }
  }
}

}  // namespace
}  // namespace xlsx
