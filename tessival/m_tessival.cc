// Tessival: the demand duplicates report. A pivot table "Tessival" sums the fifth
// column under three nested row groupings (columns 1, 3 and 4), with the second row and
// the subtotal rows of the outer grouping highlighted.
#include "tessival/m_tessival.h"

#include <string>

#include "launcher/cell_text.h"
#include "launcher/launcher.h"
#include "launcher/report_blocks.h"

namespace tessival {
namespace {

using automation::Ref;
using automation::Value;
using launcher::DataSheet;
using launcher::ExcelApp;

}  // namespace

void BuildReport() {
  // The pivot table.
  Ref source = DataSheet.Get("Range", {Value::String("A:E")});
  ExcelApp.Get("ActiveSheet")
      .CallNamed("PivotTableWizard", {{"SourceType", Value::Long(1)},  // a list or database
                                      {"SourceData", Value::Object(source.object())},
                                      {"TableDestination", Value::String("")},
                                      {"TableName", Value::String("Tessival")}});
  Ref ReportPivot =
      ExcelApp.Get("ActiveSheet").Get("PivotTables", {Value::String("Tessival")}).As("ReportPivot");
  std::string H1 = launcher::HeadingText(1);
  std::string H3 = launcher::HeadingText(3);
  std::string H4 = launcher::HeadingText(4);
  std::string H5 = launcher::HeadingText(5);
  ReportPivot.CallNamed("AddFields",
                        {{"RowFields", Value::Array({Value::StringRef(&H1), Value::StringRef(&H3),
                                                     Value::StringRef(&H4)})}});
  {
    Ref DuplicatesField =
        ReportPivot.Get("PivotFields", {Value::StringRef(&H5)}).As("DuplicatesField");
    DuplicatesField.Set("Orientation", Value::Long(4));  // data field
    DuplicatesField.Set("Name", Value::String("Duplicate Parts in Demand For Given Year"));
    DuplicatesField.Set("Function", Value::Long(-4157));  // sum
  }
  ReportPivot.Get("PivotFields", {Value::StringRef(&H3)}).Set("Subtotals", launcher::NoSubtotals());
  ReportPivot.Get("PivotFields", {Value::StringRef(&H4)}).Set("Subtotals", launcher::NoSubtotals());
  ReportPivot.Get("PivotFields", {Value::String("Duplicate Parts in Demand For Given Year")})
      .Set("NumberFormat", Value::String("#,##0"));
  for (const Ref& field : ReportPivot.Get("PivotFields").ForEach()) {
    field.Get("PivotItems", {Value::String("(blank)")}).Set("Visible", Value::Bool(false));
  }

  // Its layout and formatting, on the pivot sheet (the active sheet).
  ExcelApp.Get("Columns", {Value::String("A:A")}).Set("ColumnWidth", Value::Short(17));
  ExcelApp.Get("Columns", {Value::String("B:B")}).Set("ColumnWidth", Value::Short(20));
  ExcelApp.Get("Columns", {Value::String("C:C")}).Set("ColumnWidth", Value::Short(55));
  ExcelApp.Get("Columns", {Value::String("E:E")}).Set("ColumnWidth", Value::Short(20));
  launcher::SetBoldArialFont(ExcelApp.Get("Rows", {Value::String("1:1")}).Get("Font"), 12);
  launcher::SetHighlightFill(ExcelApp.Get("Rows", {Value::String("2:2")}).Get("Interior"));
  // UseStandardName (the third argument) true: "All" and "Total" are read in English,
  // whatever the application's language.
  std::string TotalSelector = "'" + H1 + "'" + "[All;Total]";
  ReportPivot.Call("PivotSelect", {Value::StringRef(&TotalSelector), Value::Long(0),
                                   Value::Bool(true)});  // data and labels
  launcher::SetHighlightFill(ExcelApp.Get("Selection").Get("Interior"));
  ReportPivot.Call("PivotSelect",
                   {Value::String(""), Value::Long(3), Value::Bool(true)});  // the origin
  ReportPivot.Call("PivotSelect",
                   {Value::String(""), Value::Long(0), Value::Bool(true)});  // the whole table
  // Counted in 32 bits: a table may have more rows than a short holds.
  int32_t TableRowCount = ExcelApp.Get("Selection").Get("Rows").GetValue("Count").AsLong();
  launcher::SetBoldArialFont(ExcelApp.Get("Rows", {Value::LongRef(&TableRowCount)}).Get("Font"),
                             12);
  ReportPivot.Call("PivotSelect",
                   {Value::String(""), Value::Long(3), Value::Bool(true)});  // the origin
}

}  // namespace tessival
