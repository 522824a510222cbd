// Corvane: the inventory duplicates report. A pivot table "Corvane" sums the fifth
// column under three nested row groupings (columns 1, 3 and 4); the subtotal rows of the
// outer grouping are highlighted, the first and last rows set in bold Arial.
#include "corvane/duplicate_parts_module.h"

#include <string>

#include "launcher/cell_text.h"
#include "launcher/excel_global.h"
#include "launcher/launcher.h"
#include "launcher/report_blocks.h"

namespace corvane {
namespace {

using automation::Ref;
using automation::Value;
using launcher::DataSheet;
using launcher::ExcelApp;

// The application's global object, created on its first use and kept to the end of the
// run; the launcher releases it then, so that a next run connects to its own application.
automation::ObjectPtr ExcelGlobal;
const launcher::ReleasedWithTheRun kExcelGlobalHeldForTheRun(&ExcelGlobal);

}  // namespace

void BuildReport() {
  // The pivot table.
  Ref source = DataSheet.Get("Range", {Value::String("A:E")});
  ExcelApp.Get("ActiveSheet")
      .CallNamed("PivotTableWizard", {{"SourceType", Value::Long(1)},  // a list or database
                                      {"SourceData", Value::Object(source.object())},
                                      {"TableDestination", Value::String("")},
                                      {"TableName", Value::String("Corvane")}});
  Ref ReportPivot =
      ExcelApp.Get("ActiveSheet").Get("PivotTables", {Value::String("Corvane")}).As("ReportPivot");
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
    DuplicatesField.Set("Name", Value::String("Duplicate Parts in Inventory"));
    DuplicatesField.Set("Function", Value::Long(-4157));  // sum
  }
  ReportPivot.Get("PivotFields", {Value::StringRef(&H3)}).Set("Subtotals", launcher::NoSubtotals());
  ReportPivot.Get("PivotFields", {Value::StringRef(&H4)}).Set("Subtotals", launcher::NoSubtotals());
  ReportPivot.Get("PivotFields", {Value::StringRef(&H5)}).Set("Subtotals", launcher::NoSubtotals());
  ReportPivot.Get("PivotFields", {Value::String("Duplicate Parts in Inventory")})
      .Set("NumberFormat", Value::String("#,##0"));
  for (const Ref& field : ReportPivot.Get("PivotFields").ForEach()) {
    field.Get("PivotItems", {Value::String("(blank)")}).Set("Visible", Value::Bool(false));
  }
  ReportPivot.Set("NullString", Value::Short(0));

  // Its layout and formatting, on the pivot sheet (the active sheet).
  ExcelApp.Get("Columns", {Value::String("A:A")}).Set("ColumnWidth", Value::Short(18));
  ExcelApp.Get("Columns", {Value::String("B:B")}).Set("ColumnWidth", Value::Short(20));
  ExcelApp.Get("Columns", {Value::String("C:C")}).Set("ColumnWidth", Value::Short(50));
  ExcelApp.Get("Columns", {Value::String("D:D")}).Set("ColumnWidth", Value::Short(15));
  // UseStandardName (the third argument) true: "All" and "Total" are read in English,
  // whatever the application's language.
  std::string TotalSelector = "'" + H1 + "'" + "[All;Total]";
  ReportPivot.Call("PivotSelect", {Value::StringRef(&TotalSelector), Value::Long(0),
                                   Value::Bool(true)});  // data and labels
  launcher::SetHighlightFill(ExcelApp.Get("Selection").Get("Interior"));
  if (!ExcelGlobal) {
    ExcelGlobal =
        automation::CreateObjectByClassId(launcher::kGlobalClassId, launcher::kGlobalInterfaceId);
  }
  launcher::SetBoldArialFont(
      automation::GlobalSelection(ExcelGlobal, "ExcelGlobal", 1033).Get("Font"), 10);
  launcher::SetBoldArialFont(ExcelApp.Get("Rows", {Value::String("1:1")}).Get("Font"), 12);
  ReportPivot.Call("PivotSelect",
                   {Value::String(""), Value::Long(0), Value::Bool(true)});  // the whole table
  // Counted in 32 bits: a table may have more rows than a short holds.
  int32_t TableRowCount = ExcelApp.Get("Selection").Get("Rows").GetValue("Count").AsLong();
  launcher::SetBoldArialFont(ExcelApp.Get("Rows", {Value::LongRef(&TableRowCount)}).Get("Font"),
                             12);
  ReportPivot.Call("PivotSelect",
                   {Value::String(""), Value::Long(3), Value::Bool(true)});  // the origin
}

}  // namespace corvane
