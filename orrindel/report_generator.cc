// Orrindel: the site spend report. A pivot table "Orrindel" sums the cost (column 5) by
// site (column 1) down the side and by geography (columns 4 and 3) across, keeping the
// application's blank items, subtotals and grand totals; a 3-D column chart sheet
// compares the first two outer items over four sites.
#include "orrindel/report_generator.h"

#include <string>

#include "launcher/cell_text.h"
#include "launcher/launcher.h"
#include "launcher/spend_chart_cells.h"

namespace orrindel {
namespace {

using automation::Ref;
using automation::Value;
using launcher::DataSheet;
using launcher::ExcelApp;

// Reads one cell through the application; row comes before column and both count from 1, so (2, 7)
// is G2.
Value CellValue(const Ref& sheet, int16_t row, int16_t column) {
  return sheet.Get("Cells", {Value::Short(row), Value::Short(column)}).GetValue("Value");
}

// Fields are addressed by the heading texts of the data columns. Those strings are passed by
// address through StringRef, so they stay locals that outlive every call here.
void BuildPivotTable() {
  std::string H3 = launcher::HeadingText(3);
  std::string H4 = launcher::HeadingText(4);
  std::string H1 = launcher::HeadingText(1);
  std::string H5 = launcher::HeadingText(5);

  // Excel selects cells only on the active sheet, so DataSheet has to be active here; the
  // ActiveSheet read below then means the data sheet.
  DataSheet.Get("Columns", {Value::String("A:G")}).Call("Select");
  // Whole columns take in the empty rows under the data, which is where the table's blank items
  // come from.
  Ref source = DataSheet.Get("Range", {Value::String("A:E")});
  Ref active_sheet = ExcelApp.Get("ActiveSheet");
  active_sheet.CallNamed("PivotTableWizard",
                         {{"SourceType", Value::Long(1)},  // a list or database
                          {"SourceData", Value::Object(source.object())},
                          {"TableDestination", Value::String("")},  // a new worksheet
                          {"TableName", Value::String("Orrindel")}});
  // ActiveSheet is read afresh because the wizard has put the table on a new sheet, while
  // active_sheet still refers to the earlier one.
  Ref ReportPivot =
      ExcelApp.Get("ActiveSheet").Get("PivotTables", {Value::String("Orrindel")}).As("ReportPivot");
  ReportPivot.CallNamed(
      "AddFields",
      {{"RowFields", Value::StringRef(&H1)},
       {"ColumnFields", Value::Array({Value::StringRef(&H4), Value::StringRef(&H3)})}});
  {
    Ref CostField = ReportPivot.Get("PivotFields", {Value::StringRef(&H5)}).As("CostField");
    CostField.Set("Orientation", Value::Long(4));  // data field
    CostField.Set("Name", Value::String("Sum of Total Cost"));
    // Excel counts instead of summing by default when a field holds blank cells, as whole-column
    // data does, so the function is set explicitly.
    CostField.Set("Function", Value::Long(-4157));  // sum
  }
  // This order decides which two outer items come first, and so which ones the chart compares.
  ReportPivot.Get("PivotFields", {Value::StringRef(&H4)})
      .Call("AutoSort", {Value::Long(1), Value::StringRef(&H4)});  // ascending, by its own labels
}

void BuildChart() {
  Ref PivotSheet = ExcelApp.Get("Sheets", {Value::String("Sheet1")}).As("PivotSheet");
  Value FirstOuterCell = CellValue(PivotSheet, 2, 2);
  // With four inner items, the first outer item fills B to E and its subtotal F, so the second
  // starts in column 7, G.
  Value SecondOuterCell = CellValue(PivotSheet, 2, 7);
  std::string FirstOuterItem = launcher::OuterItemText(FirstOuterCell, PivotSheet, 2, 2);
  std::string SecondOuterItem = launcher::OuterItemText(SecondOuterCell, PivotSheet, 2, 7);
  // The steps' fixed cells; on any other layout of the table, its actual cells.
  launcher::SpendChartCells Cells{
      .sheet = PivotSheet,
      .first_outer_item = FirstOuterItem,
      .second_outer_item = SecondOuterItem,
      .source = "B2:K7",
      .categories = "=(Sheet1!R3C2:R3C5,Sheet1!R2C6,Sheet1!R3C7:R3C10,Sheet1!R2C11)",
      .series_names = {"=Sheet1!R4C1", "=Sheet1!R5C1", "=Sheet1!R6C1", "=Sheet1!R7C1"},
      .outer_items_are_labels = !FirstOuterCell.IsNumeric() && !SecondOuterCell.IsNumeric()};
  // The fallback replaces the whole struct, item texts included, so the names below are built only
  // after this choice. Either way series_names must hold four entries.
  if (!launcher::FitsFixedCells(Cells, "Orrindel")) Cells = launcher::CellsOfTable("Orrindel", 4);
  std::string ChartSheetName = Cells.first_outer_item + " Vs. " + Cells.second_outer_item;
  // The colon can stand in the title but not in an Excel sheet name, so the two strings are kept
  // apart. Items East and West give the sheet "East Vs. West".
  std::string ChartTitleText = ChartSheetName + " : Spend By Site Geography";

  ExcelApp.Get("ActiveWorkbook").Get("Charts").Call("Add");
  Ref ReportChart = ExcelApp.Get("ActiveWorkbook").Get("ActiveChart").As("ReportChart");
  ReportChart.Set("ChartType", Value::Long(-4100));  // 3-D column
  Ref source = Cells.sheet.Get("Range", {Value::String(Cells.source)});
  ReportChart.CallNamed("SetSourceData", {{"Source", Value::Object(source.object())},
                                          {"PlotBy", Value::Long(1)}});  // series in rows
  // In the fixed layout the four site series are rows 4 to 7, named from A4 to A7. The series
  // ahead of them comes from the heading rows; deleting it first renumbers the rest, so index 1
  // below is row 4.
  ReportChart.Get("SeriesCollection", {Value::Short(1)}).Call("Delete");
  // The fixed categories are ten cells, one for each column B to K: four inner labels and a
  // subtotal label for each outer item. Every series gets the same list.
  ReportChart.Get("SeriesCollection", {Value::Short(1)})
      .Set("XValues", Value::String(Cells.categories));
  ReportChart.Get("SeriesCollection", {Value::Short(1)})
      .Set("Name", Value::String(Cells.series_names[0]));
  ReportChart.Get("SeriesCollection", {Value::Short(2)})
      .Set("XValues", Value::String(Cells.categories));
  ReportChart.Get("SeriesCollection", {Value::Short(2)})
      .Set("Name", Value::String(Cells.series_names[1]));
  ReportChart.Get("SeriesCollection", {Value::Short(3)})
      .Set("XValues", Value::String(Cells.categories));
  ReportChart.Get("SeriesCollection", {Value::Short(3)})
      .Set("Name", Value::String(Cells.series_names[2]));
  ReportChart.Get("SeriesCollection", {Value::Short(4)})
      .Set("XValues", Value::String(Cells.categories));
  ReportChart.Get("SeriesCollection", {Value::Short(4)})
      .Set("Name", Value::String(Cells.series_names[3]));

  // Excel limits a sheet name to 31 characters; " Vs. " uses five, leaving 26 for both items.
  ReportChart.CallNamed("Location", {{"Where", Value::Long(1)},  // as a new sheet
                                     {"Name", Value::StringRef(&ChartSheetName)}});
  ReportChart.SetIndexed("HasAxis", {Value::Long(1)}, Value::Bool(true));   // category axis
  ReportChart.SetIndexed("HasAxis", {Value::Long(3)}, Value::Bool(false));  // series axis
  ReportChart.SetIndexed("HasAxis", {Value::Long(2)}, Value::Bool(true));   // value axis
  // The title object exists only once HasTitle is true, so this precedes setting its text; the
  // value axis title and the legend follow the same order.
  ReportChart.Set("HasTitle", Value::Bool(true));
  ReportChart.Get("ChartTitle").Get("Characters").Set("Text", Value::String(ChartTitleText));
  ReportChart.Get("Axes", {Value::Long(3)}).Set("HasTitle", Value::Bool(false));
  ReportChart.Get("Axes", {Value::Long(2)}).Set("HasTitle", Value::Bool(true));
  ReportChart.Get("Axes", {Value::Long(2)})
      .Get("AxisTitle")
      .Get("Characters")
      .Set("Text", Value::String("$$$"));
  // Affects the axis labels only: 12345.6 shows as 12,346.
  ReportChart.Get("Axes", {Value::Long(2)})
      .Get("TickLabels")
      .Set("NumberFormat", Value::String("#,##0"));
  ReportChart.Set("HasLegend", Value::Bool(true));
  ReportChart.Get("Legend").Set("Position", Value::Long(-4107));  // bottom
  ReportChart.Set("RightAngleAxes", Value::Bool(true));
  ReportChart.Set("HeightPercent", Value::Short(100));
  // Excel applies AutoScaling only while RightAngleAxes is true, so that is set beforehand.
  ReportChart.Set("AutoScaling", Value::Bool(true));
  ReportChart.Set("HasDataTable", Value::Bool(false));
  ReportChart.Call("Select");
  ReportChart.Call("Deselect");

  ExcelApp.Get("ActiveWindow").Set("Zoom", Value::Short(74));
}

}  // namespace

// The table must come first: the chart takes its item names, categories and values from the
// table's cells.
void BuildReport() {
  BuildPivotTable();
  BuildChart();
}

}  // namespace orrindel
