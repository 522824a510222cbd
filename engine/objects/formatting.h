// Font and Interior: formatting objects over a range. Each property set is merged into
// the cell format of every cell of the range (and of whole rows, the row's own format),
// as the application applies a format to a selection. On a selection that PivotSelect
// made, each property set is also recorded in the pivot table's format for that area,
// as the application keeps formats that a refresh of the table must not lose.
#ifndef ENGINE_OBJECTS_FORMATTING_H_
#define ENGINE_OBJECTS_FORMATTING_H_

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/objects/document.h"
#include "engine/objects/members.h"
#include "model/workbook.h"

namespace engine {

// Applies `edit` to the format of every cell in `areas` of `sheet`. Whole rows also take
// it as their row format; whole columns apply to the cells in use.
void EditFormats(Workbook& book, Worksheet& sheet, const std::vector<Area>& areas,
                 const std::function<void(CellFormat&)>& edit);

// Adds `note` to the format of the pivot area `pivot` selects (a new format, the last,
// when the table has none for it yet). Nothing when the table is gone.
void RecordPivotFormat(const PivotSelection& pivot,
                       const std::function<void(DifferentialFormat&)>& note);

automation::ObjectPtr MakeFont(std::shared_ptr<Document> doc, Worksheet* sheet,
                               std::vector<Area> areas,
                               std::optional<PivotSelection> pivot = std::nullopt);
automation::ObjectPtr MakeInterior(std::shared_ptr<Document> doc, Worksheet* sheet,
                                   std::vector<Area> areas,
                                   std::optional<PivotSelection> pivot = std::nullopt);

}  // namespace engine

#endif  // ENGINE_OBJECTS_FORMATTING_H_
