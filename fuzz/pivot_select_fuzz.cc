// Selects parts of a pivot table by arbitrary names through the automation object, as a
// report's PivotSelect call does. Byte 0 is the mode (as a signed byte); byte 1 picks the
// table's layout (bits 0-1) and whether the text up to the first line feed replaces the
// heading "Region" (bit 2). The rest is the selection name. A refused call is a normal
// outcome; a selection made must lie inside the table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"
#include "automation/value.h"
#include "engine/objects/application.h"
#include "engine/objects/document.h"
#include "engine/objects/sheet_objects.h"
#include "fuzz/fuzz_check.h"
#include "model/area.h"
#include "model/reference.h"
#include "model/workbook.h"

namespace {

using automation::Ref;
using automation::Value;

// A single name goes over as a plain string and several as an array: {"City"} becomes "City",
// while layout 0's three row fields become an array of three strings.
Value Names(const std::vector<std::string>& names) {
  if (names.size() == 1) return Value::String(names[0]);
  std::vector<Value> list;
  for (const std::string& n : names) list.push_back(Value::String(n));
  return Value::Array(std::move(list));
}

// The areas an address such as "$A$6:$D$6,$A$8:$D$8" names.
std::vector<engine::Area> Areas(const std::string& address) {
  // The dollar signs are dropped before parsing, and commas and colons stay: "$A$6:$D$6,$A$8:$D$8"
  // is parsed as "A6:D6,A8:D8", giving two areas.
  std::string plain;
  for (char c : address) {
    if (c != '$') plain += c;
  }
  std::vector<engine::Area> areas;
  FUZZ_CHECK(engine::ParseA1Areas(plain, &areas), "the address \"" + address + "\" is no A1 text");
  return areas;
}

// Builds a fresh document for each input, so no selection or table carries over from one input to
// the next. Only an AutomationError counts as a refusal, in the setup or in the selection; any
// other exception leaves this function and ends the fuzz run as a crash.
void Run(int mode, int layout, const std::string& region, const std::string& name) {
  auto doc = std::make_shared<engine::Document>();
  doc->book = std::make_unique<engine::Workbook>("export.txt");
  engine::Worksheet& data = doc->book->InsertWorksheet(0, "export");
  // Items repeat (East, Boston, P1) so that the table has groups to select, and the last record
  // has no region and no part, so that blank items occur too.
  const std::vector<std::vector<std::string>> rows = {
      {region, "Bin", "City", "Part", "Qty"}, {"East", "b1", "Boston", "P1", "5"},
      {"East", "b2", "Boston", "P2", "3"},    {"East", "b3", "Albany", "P1", "2"},
      {"West", "b4", "Denver", "P1", "7"},    {"", "b5", "Denver", "", "1"},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& text = rows[r][c];
      // An empty text leaves its cell unset. That includes the heading when `region` is empty, as
      // it is when the selection text starts with a line feed.
      if (text.empty()) continue;
      int row = static_cast<int>(r) + 1, col = static_cast<int>(c) + 1;
      // Only the quantities below the heading become numbers: r = 1, c = 4 puts 5 into row 2,
      // column 5. The fuzzed heading sits in the first column, so std::stod sees fixed digits
      // only.
      if (c == 4 && r > 0) {
        data.Set(row, col, engine::Cell::Number(std::stod(text)));
      } else {
        data.SetText(row, col, text);
      }
    }
  }
  Ref data_sheet(engine::MakeSheetObject(doc, &data), "DataSheet");
  // Looks the active sheet up at each call, so that the table is sought on whichever sheet is
  // active once the wizard has run.
  auto active = [&] {
    return Ref(engine::MakeSheetObject(doc, &doc->book->active_sheet()), "ActiveSheet");
  };
  Ref table;
  try {
    Ref source = data_sheet.Get("Range", {Value::String("A:E")});
    active().CallNamed("PivotTableWizard", {{"SourceType", Value::Long(1)},
                                            {"SourceData", Value::Object(source.object())},
                                            {"TableDestination", Value::String("")},
                                            {"TableName", Value::String("T")}});
    table = active().Get("PivotTables", {Value::String("T")}).As("ReportPivot");
    std::vector<std::string> row_fields, column_fields;
    switch (layout) {
      case 0:
        row_fields = {region, "City", "Part"};
        break;
      case 1:
        row_fields = {"City"};
        column_fields = {region};
        break;
      case 2:
        row_fields = {region, "City"};
        column_fields = {"Part"};
        break;
      // Two bits choose the layout, so this case is layout 3 alone.
      default:
        row_fields = {"Part"};
        column_fields = {region, "City"};
        break;
    }
    std::vector<automation::Named> areas = {{"RowFields", Names(row_fields)}};
    if (!column_fields.empty()) areas.push_back({"ColumnFields", Names(column_fields)});
    table.CallNamed("AddFields", areas);
    Ref qty = table.Get("PivotFields", {Value::String("Qty")});
    qty.Set("Orientation", Value::Long(4));
    qty.Set("Function", Value::Long(-4157));  // xlSum
  } catch (const automation::AutomationError&) {
    return;  // a heading the wizard or the fields refuse: nothing to select from
  }

  try {
    table.Call("PivotSelect", {Value::String(name), Value::Long(mode)});
  } catch (const automation::AutomationError&) {
    return;
  }
  // CurrentSelection reads from an application's state, so the document is wrapped in one, as its
  // only and active document.
  auto app = std::make_shared<engine::ApplicationState>();
  app->documents = {doc};
  app->active_document = 0;
  std::string selected =
      Ref(engine::CurrentSelection(app), "Selection").GetValue("Address").AsString();
  std::string whole = table.Get("TableRange1").GetValue("Address").AsString();
  std::vector<engine::Area> bounds = Areas(whole);
  FUZZ_CHECK(bounds.size() == 1, "the table is not one area: " + whole);
  // The selection may have several areas. Each is a rectangle, so testing its first and last
  // corners against the table's one area covers all its cells.
  for (const engine::Area& a : Areas(selected)) {
    FUZZ_CHECK(
        bounds[0].Contains(a.first_row, a.first_col) && bounds[0].Contains(a.last_row, a.last_col),
        "the selection " + selected + " leaves the table " + whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The signed cast lets negative modes through: 0xFF gives -1, and the range is -128 to 127.
  int mode = static_cast<int8_t>(data[0]);
  int layout = data[1] & 3;
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string region = "Region";
  // With byte 1 = 0x06 and the text "Zone\nEast", the layout is 2, the heading "Zone" and the
  // selection name "East". Later line feeds stay in the name; with none at all, the input is
  // skipped.
  if (data[1] & 4) {
    size_t line_feed = rest.find('\n');
    if (line_feed == std::string::npos) return 0;
    region = rest.substr(0, line_feed);
    rest.erase(0, line_feed + 1);
  }
  Run(mode, layout, region, rest);
  return 0;
}
