#include "engine/objects/pivot_object_support.h"

#include <algorithm>

#include "engine/objects/members.h"
#include "engine/pivot/layout_limits.h"

namespace engine::pivot_objects {

using automation::EqualsIgnoreCase;

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

int FindSourceField(const PivotTableState& t, std::string_view name) {
  for (size_t f = 0; f < t.cache->fields.size(); ++f) {
    if (EqualsIgnoreCase(t.cache->fields[f].name, name)) return static_cast<int>(f);
  }
  return -1;
}

bool IsDataCaption(const PivotTableState& t, std::string_view name) {
  return t.has_data() && EqualsIgnoreCase(t.data.caption, name);
}

[[noreturn]] void NoSuchField(const PivotTableState& t, std::string_view name) {
  throw CallRefused("there is no field named " + Quote(name) + " in the pivot table " +
                    Quote(t.name));
}

// A source field by name, refusing the data caption and unknown names.
int RequireSourceField(const PivotTableState& t, std::string_view name) {
  int f = FindSourceField(t, name);
  if (f >= 0) return f;
  if (IsDataCaption(t, name)) {
    throw CallRefused(Quote(name) +
                      " is the data field: only source fields can be placed in the rows or "
                      "columns");
  }
  NoSuchField(t, name);
}

// A member changed what the table shows: as the application lays a table out after
// each change, the member is refused when the table no longer fits on its sheet. A
// bound from the counts of its items and records clears most tables without a layout.
void Reshaped(PivotTableState& t, Workbook& book) {
  t.dirty = true;
  if (std::string refusal = pivot::LabelRefusal(t); !refusal.empty()) throw CallRefused(refusal);
  if (pivot::LimitRefusal(t.name, pivot::SizeBound(t)).empty()) return;
  if (pivot::LayoutRefusal refusal = t.Settle(book); !refusal.reason.empty()) {
    throw CallRefused(refusal.reason);
  }
}

// Lays out a table that changed, for a member that reads the laid-out table.
void Settled(PivotTableState& t, Workbook& book) {
  if (pivot::LayoutRefusal refusal = t.Settle(book); !refusal.reason.empty()) {
    throw CallRefused(refusal.reason);
  }
}

// Moves source field `f` to the end of `axis` (or off both axes for kNone).
void Place(PivotTableState& t, int f, PivotAxis axis) {
  for (auto* list : {&t.row_fields, &t.column_fields}) {
    list->erase(std::remove(list->begin(), list->end(), f), list->end());
  }
  t.fields[f].axis = axis;
  if (axis == PivotAxis::kRow) t.row_fields.push_back(f);
  if (axis == PivotAxis::kColumn) t.column_fields.push_back(f);
  t.dirty = true;
}

}  // namespace engine::pivot_objects
