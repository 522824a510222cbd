#include "engine/pivot/layout_limits.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "model/cell.h"
#include "model/workbook.h"

namespace engine::pivot {

namespace {

constexpr double kMaxDataCells = 50e6;

// Leaf and line counts no smaller than those of an axis of `fields`: the item
// combinations that occur are at most the product of the visible items and at most the
// records; each subtotal level has at most as many lines as the combinations above it.
AxisLines AxisBound(PivotTableState& t, const std::vector<int>& fields, bool grand,
                    double records) {
  AxisLines axis;
  if (fields.empty()) {
    axis.leaves = 1;
    axis.lines = t.has_data() ? 1 : 0;
    return axis;
  }
  double combinations = 1;
  for (size_t j = 0; j < fields.size(); ++j) {
    const int f = fields[j];
    const std::vector<bool>& hidden = t.fields[f].hidden;
    double visible = static_cast<double>(Encode(*t.cache, static_cast<size_t>(f)).items.size()) -
                     static_cast<double>(std::count(hidden.begin(), hidden.end(), true));
    combinations = std::min(combinations * visible, records);
    bool subtotals = t.has_data() && j + 1 < fields.size() && t.fields[f].subtotals;
    if (subtotals) axis.subtotals += combinations;
  }
  axis.leaves = combinations;
  axis.lines = axis.subtotals + combinations + (grand && t.has_data());
  return axis;
}

// Why an axis needs the lines it does, when subtotals are among them: the application
// lays a table out after each change, and a field shows its automatic subtotals from
// the moment it is added until the report sets its Subtotals.
std::string SubtotalsPart(double subtotals, const char* lines, const char* field) {
  if (subtotals <= 0) return "";
  return "; " + std::to_string(static_cast<int64_t>(subtotals)) + " of the " + lines +
         " are subtotals: while its fields are added, each " + field +
         " shows its automatic subtotals until its Subtotals are set";
}

constexpr char kTotalSuffix[] = " Total";
constexpr size_t kShownCharacters = 20;  // of an item too long to quote whole

// The first characters of a long text, for a message.
std::string Shortened(std::string_view text) {
  size_t end = 0;
  for (size_t chars = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && chars++ == kShownCharacters) {
      break;
    }
  }
  return end < text.size() ? std::string(text.substr(0, end)) + "..." : std::string(text);
}

}  // namespace

std::string LabelRefusal(PivotTableState& t) {
  if (!t.has_data()) return "";
  for (const std::vector<int>* axis : {&t.row_fields, &t.column_fields}) {
    // The innermost field of an axis shows no subtotals.
    for (size_t j = 0; j + 1 < axis->size(); ++j) {
      const int f = (*axis)[j];
      if (!t.fields[f].subtotals) continue;
      const PivotCacheField& field = Encode(*t.cache, static_cast<size_t>(f));
      const std::vector<bool>& hidden = t.fields[f].hidden;
      for (size_t code = 0; code < field.items.size(); ++code) {
        const PivotCacheItem& item = field.items[code];
        if (item.kind != ItemKind::kText || (code < hidden.size() && hidden[code])) continue;
        const std::string_view text = t.cache->Text(item);
        constexpr size_t kSuffix = sizeof kTotalSuffix - 1;
        if (text.size() + kSuffix <= static_cast<size_t>(kMaxCellText)) continue;  // bytes >= units
        const size_t units = base::Utf16Units(text) + kSuffix;
        if (units <= static_cast<size_t>(kMaxCellText)) continue;
        const size_t chars = base::CodePoints(text), item_units = units - kSuffix;
        return "the subtotal of the item " + QuotedSheetName(Shortened(text)) + " (" +
               std::to_string(chars) + " characters" +
               (chars == item_units ? "" : " that count as " + std::to_string(item_units)) +
               ") of the field " + QuotedSheetName(field.name) + " would be labelled \"<item>" +
               kTotalSuffix + "\" in one cell, " + std::to_string(units) +
               " characters, more than the " + std::to_string(kMaxCellText) + " a cell holds";
      }
    }
  }
  return "";
}

TableSize SizeOf(int row_fields, int column_fields, const AxisLines& rows,
                 const AxisLines& columns) {
  const int label_cols = std::max(row_fields, 1), data_row = 2 + std::max(column_fields, 1);
  TableSize size;
  size.last_row = data_row - 1 + static_cast<int64_t>(rows.lines);
  size.last_col = label_cols + static_cast<int64_t>(columns.lines);
  size.leaf_rows = rows.leaves;
  size.leaf_columns = columns.leaves;
  size.row_lines = rows.lines;
  size.column_lines = columns.lines;
  size.row_subtotals = rows.subtotals;
  size.column_subtotals = columns.subtotals;
  return size;
}

std::string LimitRefusal(const std::string& name, const TableSize& size) {
  if (size.last_row > kMaxRows || size.last_col > kMaxColumns) {
    return "the pivot table \"" + name + "\" would need " + std::to_string(size.last_row) +
           " rows and " + std::to_string(size.last_col) + " columns, more than a sheet holds (" +
           std::to_string(kMaxRows) + " by " + std::to_string(kMaxColumns) + ")" +
           (size.last_row > kMaxRows
                ? SubtotalsPart(size.row_subtotals, "rows", "row field")
                : SubtotalsPart(size.column_subtotals, "columns", "column field"));
  }
  if (size.leaf_rows * size.leaf_columns > kMaxDataCells ||
      size.row_lines * size.column_lines > kMaxDataCells) {
    return "the pivot table \"" + name + "\" would have " +
           std::to_string(static_cast<int64_t>(size.leaf_rows)) + " by " +
           std::to_string(static_cast<int64_t>(size.leaf_columns)) +
           " data cells, too many to lay out";
  }
  return "";
}

TableSize SizeBound(PivotTableState& t) {
  const double records =
      static_cast<double>(t.cache->record_count) + (t.cache->tail_count > 0 ? 1 : 0);
  return SizeOf(static_cast<int>(t.row_fields.size()), static_cast<int>(t.column_fields.size()),
                AxisBound(t, t.row_fields, t.column_grand, records),
                AxisBound(t, t.column_fields, t.row_grand, records));
}

}  // namespace engine::pivot
