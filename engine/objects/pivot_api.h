// The pivot members a worksheet answers (PivotTableWizard and PivotTables) and a range's
// PivotCell.
#ifndef ENGINE_OBJECTS_PIVOT_API_H_
#define ENGINE_OBJECTS_PIVOT_API_H_

#include <memory>

#include "automation/object.h"
#include "engine/objects/document.h"

namespace engine {

// Worksheet.PivotTableWizard, called on the active sheet of `doc`; the table goes to a
// new sheet, so the calling sheet itself plays no part.
automation::Value PivotTableWizard(const std::shared_ptr<Document>& doc,
                                   const automation::Invocation& call);
// Worksheet.PivotTables: with an index or name, that table; without, the collection.
automation::Value PivotTables(const std::shared_ptr<Document>& doc, Worksheet& sheet,
                              const automation::Invocation& call);

// Range.PivotCell: the cell at `row`, `col` of `sheet` as a part of the pivot table that
// covers it (a value, an item's label, a subtotal's or grand total's, a button, a
// structural blank); refused for a cell outside every table.
automation::Value PivotCell(const std::shared_ptr<Document>& doc, Worksheet& sheet, int row,
                            int col);

}  // namespace engine

#endif  // ENGINE_OBJECTS_PIVOT_API_H_
