// The definition of a laid-out pivot table: the engine's cache and fields as they are,
// and the row and column lines as positions in the fields' item lists.
#include <algorithm>
#include <vector>

#include "engine/pivot/layout.h"
#include "engine/pivot/pivot_table.h"
#include "engine/pivot/release_pages.h"

namespace engine::pivot {

PivotTableDefinition Describe(const PivotTableState& t, Layout& layout, const RowsRead& rows_read) {
  PivotTableDefinition d;
  d.name = t.name;
  d.source_sheet = t.source_sheet->name();
  d.source = t.source;
  // The layout's lines and leaves go back to the system as the definition's are made
  // from them, so a table of a million lines is not held twice here.
  // `read`: told of the progress instead of giving back; `keep`: nothing given back.
  auto lines = [&](std::vector<Line>& in, const std::vector<int>& fields, Leaves& leaves,
                   PivotLines* out, const RowsRead& read, bool keep) {
    size_t members = 0;
    for (const Line& l : in) members += l.kind() == Line::kGrand ? 1 : l.size() - l.repeat();
    out->Reserve(in.size(), members);
    // For each block of lines, the first leaf whose codes a line of it or after it reads (a
    // grand total or a lone "Total" reads none).
    const uint32_t none = static_cast<uint32_t>(leaves.count);
    const std::vector<uint32_t> needed = read || keep
                                             ? std::vector<uint32_t>{}
                                             : FirstNeededPerBlock(in, none, [none](const Line& l) {
                                                 return l.repeat() < l.size() ? l.leaf() : none;
                                               });
    size_t lines_released = 0, leaves_released = 0;
    std::vector<int> x;
    constexpr size_t kAhead = 16;  // positions fetched ahead, as for the labels
    for (size_t i = 0; i < in.size(); ++i) {
      if (i % kReleaseBlock == 0 && read) {
        read(i);
      } else if (i % kReleaseBlock == 0 && !keep) {
        ReleasePages(in, i, &lines_released);
        ReleasePages(leaves.bytes(), leaves.BytesBelow(needed[i / kReleaseBlock]),
                     &leaves_released);
      }
      if (i + kAhead < in.size()) {
        const Line& ahead = in[i + kAhead];
        for (int j = ahead.repeat(); j < ahead.size(); ++j) {
          __builtin_prefetch(&t.fields[fields[j]].position[leaves.Code(ahead.leaf(), j)]);
        }
      }
      const Line& l = in[i];
      x.clear();
      PivotLine::Type type = PivotLine::Type::kData;
      switch (l.kind()) {
        case Line::kGrand:
          type = PivotLine::Type::kGrand;
          x.push_back(0);
          break;
        case Line::kTotal:
          break;
        case Line::kSubtotal:
        case Line::kLeaf:
          type = l.kind() == Line::kSubtotal ? PivotLine::Type::kDefault : PivotLine::Type::kData;
          for (int j = l.repeat(); j < l.size(); ++j) {
            x.push_back(static_cast<int>(t.fields[fields[j]].position[leaves.Code(l.leaf(), j)]));
          }
      }
      out->Add(type, l.repeat(), x);
    }
    if (read) read(in.size());
  };
  // Another step that reads the row lines meanwhile reads every column line for each of
  // them: those stay (an axis of columns has at most a sheet's width of lines).
  lines(layout.rows, t.row_fields, layout.row_leaves, &d.row_items, rows_read, false);
  lines(layout.columns, t.column_fields, layout.column_leaves, &d.column_items, {},
        static_cast<bool>(rows_read));
  // The cache's fields and items as the engine keeps them, and the fields as laid out:
  // a member that changes them later changes the table's state, not this definition.
  // Copied once the lines are made, which go back as they are read.
  d.cache = t.cache;
  d.fields.reserve(t.fields.size());
  for (const PivotField& f : t.fields) d.fields.push_back(f.WithoutPositions());
  d.row_fields = t.row_fields;
  d.column_fields = t.column_fields;
  d.location = layout.location;
  d.first_header_row = 1;
  d.first_data_row = layout.data_row - layout.location.first_row;
  d.first_data_col = layout.data_col - layout.location.first_col;
  d.data = t.data;
  d.row_grand = t.row_grand;
  d.column_grand = t.column_grand;
  d.missing_caption = t.null_string;
  return d;
}

}  // namespace engine::pivot
