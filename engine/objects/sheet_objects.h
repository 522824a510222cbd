// Worksheet and chart-sheet objects, and the Sheets collection of a workbook.
#ifndef ENGINE_OBJECTS_SHEET_OBJECTS_H_
#define ENGINE_OBJECTS_SHEET_OBJECTS_H_

#include <memory>

#include "automation/object.h"
#include "engine/objects/document.h"

namespace engine {

// The automation object for a sheet: a Worksheet answers Name, Cells, Range, Columns,
// Rows, Select, Activate, Index, PivotTableWizard and PivotTables.
automation::ObjectPtr MakeSheetObject(std::shared_ptr<Document> doc, Sheet* sheet);
// Sheets (all sheets), Worksheets or Charts style collections by index or name.
automation::ObjectPtr MakeSheetsCollection(std::shared_ptr<Document> doc);
// Makes `sheet` the active sheet of its workbook.
void ActivateSheet(Document& doc, Sheet* sheet);

}  // namespace engine

#endif  // ENGINE_OBJECTS_SHEET_OBJECTS_H_
