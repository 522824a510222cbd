// What PivotSelect selects in a laid-out pivot table: the whole table or its origin, or
// the subtotal lines of a field named as "'Field'[All;Total]", in whole or their labels
// or data alone.
#include <algorithm>

#include "automation/value.h"
#include "engine/objects/application_constants.h"
#include "engine/objects/members.h"
#include "engine/objects/pivot_object_support.h"

namespace engine::pivot_objects {

namespace {

using automation::EqualsIgnoreCase;

// "'Field'[All;Total]" or "Field[All;Total]": the field's name, or nullopt when `name`
// has another form. Between the quotes the name is taken as it stands.
std::optional<std::string> SubtotalSelector(std::string_view name) {
  // The suffix is matched without regard to case. A name no longer than the suffix has no room for
  // a field, and turning it away here also guarantees that `field.front()` below has a character
  // to read.
  constexpr std::string_view kSuffix = "[All;Total]";
  if (name.size() <= kSuffix.size()) return std::nullopt;
  std::string_view suffix = name.substr(name.size() - kSuffix.size());
  if (!EqualsIgnoreCase(suffix, kSuffix)) return std::nullopt;
  std::string_view field = name.substr(0, name.size() - kSuffix.size());
  if (field.front() == '\'') {
    // A lone quote would otherwise count as both the opening and the closing one. From "'Net
    // Sales'[All;Total]" the result is Net Sales.
    if (field.size() < 2 || field.back() != '\'') return std::nullopt;
    field = field.substr(1, field.size() - 2);
  }
  if (field.empty()) return std::nullopt;
  return std::string(field);
}

}  // namespace

// Expects a settled table and returns at least one area or throws; PivotSelect relies on both.
// Only a subtotal selection fills in `pivot`, while the whole table and its origin are plain
// areas.
PivotSelectArea SelectInTable(const State& t, const std::string& name, int mode) {
  const pivot::Layout& layout = t->layout;
  const Area& table = layout.location;
  PivotSelectArea out;
  if (name.empty()) {
    if (mode == xl::kDataAndLabelSelection) {
      out.areas.push_back(table);
    } else if (mode == xl::kOrigin) {
      out.areas.push_back(Area{table.first_row, table.first_col, table.first_row, table.first_col});
    } else {
      throw CallRefused("PivotSelect mode " + std::to_string(mode) +
                        " is not supported for the whole table (data and labels 0, origin 3)");
    }
  } else {
    std::optional<std::string> field = SubtotalSelector(name);
    if (!field) {
      throw CallRefused("the pivot selection " + Quote(name) +
                        " is not supported: use \"\" (the whole table) or "
                        "\"'<field>'[All;Total]\" (the subtotals of a field)");
    }
    // The origin mode applies to the whole table alone, so it is refused here.
    if (mode != xl::kDataAndLabelSelection && mode != xl::kLabelOnly && mode != xl::kDataOnly) {
      throw CallRefused("PivotSelect mode " + std::to_string(mode) +
                        " is not supported for subtotals (data and labels 0, labels 1, data 2)");
    }
    int f = FindSourceField(*t, *field);
    if (f < 0) NoSuchField(*t, *field);
    PivotAxis axis = t->fields[f].axis;
    if (axis == PivotAxis::kNone) {
      throw CallRefused("nothing to select: the field " + Quote(*field) +
                        " is not in the rows or columns of the pivot table " + Quote(t->name));
    }
    bool rows = axis == PivotAxis::kRow;
    const std::vector<int>& fields = rows ? t->row_fields : t->column_fields;
    // The field's place on its axis, 0 for the outermost. It is compared with the level of each
    // line below.
    int level = static_cast<int>(std::find(fields.begin(), fields.end(), f) - fields.begin());
    // The laid-out lines, as the definition keeps them: a subtotal line's members
    // end at its field's level.
    static const PivotLines kNoLines;
    const PivotTableDefinition* d = t->definition.get();
    const PivotLines& lines = !d ? kNoLines : rows ? d->row_items : d->column_items;
    for (size_t i = 0; i < lines.size(); ++i) {
      const PivotLine line = lines[i];
      // A subtotal belongs to the field at level repeat + members - 1: with repeat 1 and one
      // member it is that of the second field, level 1.
      if (line.type != PivotLine::Type::kDefault ||
          line.repeat + static_cast<int>(line.x.size()) - 1 != level) {
        continue;
      }
      if (rows) {
        int r = layout.data_row + static_cast<int>(i);
        int from = mode == xl::kDataOnly ? layout.data_col : table.first_col;
        int to = mode == xl::kLabelOnly ? layout.data_col - 1 : table.last_col;
        out.areas.push_back(Area{r, from, r, to});
      } else {
        int c = layout.data_col + static_cast<int>(i);
        // The table starts in row 1 with the buttons, so the labels of level 0 begin in row 2 and
        // those of level 1 in row 3.
        int from = mode == xl::kDataOnly ? layout.data_row : 2 + level;
        int to = mode == xl::kLabelOnly ? layout.data_row - 1 : table.last_row;
        if (from <= to) out.areas.push_back(Area{from, c, to, c});
      }
    }
    if (out.areas.empty()) {
      throw CallRefused("nothing to select: the field " + Quote(*field) +
                        " shows no subtotal lines in the pivot table " + Quote(t->name));
    }
    SelectionPart part = mode == xl::kLabelOnly  ? SelectionPart::kLabels
                         : mode == xl::kDataOnly ? SelectionPart::kData
                                                 : SelectionPart::kDataAndLabels;
    // Records field, level and part beside the bare cells, so that later formatting can tell a
    // subtotal selection from the same cells selected as a range.
    out.pivot = PivotSelection{t->definition, PivotArea{f, level, part}};
  }
  return out;
}

}  // namespace engine::pivot_objects
