// What the pivot objects share (engine/objects/pivot_objects.cc, the table and its
// collection; pivot_field_objects.cc, the fields and items; pivot_selection.cc, what
// PivotSelect selects): fields found by name, the checks after a member changes the
// table, and the field objects.
#ifndef ENGINE_OBJECTS_PIVOT_OBJECT_SUPPORT_H_
#define ENGINE_OBJECTS_PIVOT_OBJECT_SUPPORT_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"
#include "engine/objects/document.h"
#include "engine/pivot/pivot_table.h"
#include "model/area.h"

namespace engine::pivot_objects {

using State = std::shared_ptr<PivotTableState>;

// `s` in double quotes, for messages.
std::string Quote(std::string_view s);

// The source field named `name` (without regard to case), -1 when there is none.
int FindSourceField(const PivotTableState& t, std::string_view name);
// Whether `name` is the data field's caption.
bool IsDataCaption(const PivotTableState& t, std::string_view name);
// Refuses the call: `t` has no field named `name`.
[[noreturn]] void NoSuchField(const PivotTableState& t, std::string_view name);
// A source field by name, refusing the data caption and unknown names.
int RequireSourceField(const PivotTableState& t, std::string_view name);

// A member changed what the table shows: as the application lays a table out after
// each change, the member is refused when the table no longer fits on its sheet.
void Reshaped(PivotTableState& t, Workbook& book);
// Lays out a table that changed, for a member that reads the laid-out table.
void Settled(PivotTableState& t, Workbook& book);
// Moves source field `f` to the end of `axis` (or off both axes for kNone).
void Place(PivotTableState& t, int f, PivotAxis axis);

// PivotFields of `t`: the collection of its source fields.
automation::ObjectPtr MakeFields(const std::shared_ptr<Document>& doc, const State& t);
// A source field by 1-based index or by name, or the data field by its caption.
automation::ObjectPtr FindField(const std::shared_ptr<Document>& doc, const State& t,
                                const automation::Value& arg);

// What PivotSelect(name, mode) selects on the laid-out table `t`: the areas, and for the
// subtotal lines of a field the pivot area they are (whose formats the table keeps).
struct PivotSelectArea {
  std::vector<Area> areas;
  std::optional<PivotSelection> pivot;
};
PivotSelectArea SelectInTable(const State& t, const std::string& name, int mode);

}  // namespace engine::pivot_objects

#endif  // ENGINE_OBJECTS_PIVOT_OBJECT_SUPPORT_H_
