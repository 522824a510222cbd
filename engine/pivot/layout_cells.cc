// The cells of a laid-out pivot table: the data caption and field buttons, each line's
// labels, and the data cells.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/pivot/layout.h"
#include "engine/pivot/pivot_table.h"
#include "engine/pivot/release_pages.h"

namespace engine::pivot {

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;

class Writer {
 public:
  Writer(const PivotTableState& t, Workbook& book, Worksheet& ws)
      : t_(t), book_(book), ws_(ws), same_pool_(&ws_.strings() == t.cache->strings) {}

  void Text(int row, int col, std::string_view text, uint16_t style = 0) {
    ws_.SetText(row, col, text, style);
  }
  void Label(int row, int col, int field, uint32_t code) {
    const PivotCacheItem& item = t_.cache->fields[field].items[code];
    switch (item.kind) {
      case ItemKind::kNumber:
        ws_.Set(row, col, Cell::Number(item.number, NumberStyle(item.num_fmt)));
        break;
      case ItemKind::kBool:
        ws_.Set(row, col, Cell::Bool(item.boolean));
        break;
      case ItemKind::kError:
        ws_.Set(row, col, Cell::Error(item.error));
        break;
      default:
        ws_.Set(row, col, Cell::Text(CaptionId(field, code, false)));
    }
  }
  void Total(int row, int col, int field, uint32_t code) {
    ws_.Set(row, col, Cell::Text(CaptionId(field, code, true)));
  }
  void Value(int row, int col, const Aggregate& a, uint16_t style) {
    bool sum = t_.data.function == DataFunction::kSum;
    if (a.error && sum) {
      ws_.Set(row, col, Cell::Error(a.error, style));
    } else if (sum ? a.numbers > 0 : a.count > 0) {
      ws_.Set(row, col, Cell::Number(sum ? a.sum : static_cast<double>(a.count), style));
    } else if (!t_.null_string.empty()) {
      Text(row, col, t_.null_string, style);
    }
  }
  uint16_t NumberStyle(uint16_t num_fmt) {
    if (num_fmt == 0) return 0;
    return book_.styles().AddFormat(CellFormat{0, 0, num_fmt});
  }

 private:
  // The pool id of an item's caption (or of "<caption> Total"), interned once per item:
  // a long table repeats the same labels on many rows.
  uint32_t CaptionId(int field, uint32_t code, bool total) {
    // A text item's caption is a text of the source's pool, which is the sheet's too when
    // the table is in the source's workbook.
    const PivotCacheItem& item = t_.cache->fields[field].items[code];
    if (!total && item.kind == ItemKind::kText && same_pool_) return item.text;
    std::vector<uint32_t>& ids = (total ? total_ids_ : caption_ids_)[field];
    if (ids.empty()) ids.assign(t_.cache->fields[field].items.size(), kNoId);
    if (ids[code] == kNoId) {
      std::string caption =
          ItemCaption(*t_.cache, t_.cache->fields[field].items[code], book_.styles());
      ids[code] = ws_.strings().Intern(total ? caption + " Total" : caption);
    }
    return ids[code];
  }

  const PivotTableState& t_;
  Workbook& book_;
  Worksheet& ws_;
  const bool same_pool_;
  std::map<int, std::vector<uint32_t>> caption_ids_, total_ids_;  // by field, by code
};

// Where the row lines stop needing leaf rows: for each block of lines, the first leaf row
// that a line of the block or after it adds up (a subtotal, after its leaves, reaches back
// to the first of them). A grand total summed as the leaves go (`running_grand`) needs
// none.
std::vector<uint32_t> RowsNeeded(const Layout& layout, bool running_grand) {
  const uint32_t none = static_cast<uint32_t>(layout.row_leaves.count);
  return FirstNeededPerBlock(layout.rows, none, [&](const Line& l) {
    return running_grand && l.kind == Line::kGrand ? none : l.first;
  });
}

// Whether the row lines are the leaves in order, each once, with a grand total of them
// all as the last line: then the grand total can be summed as the leaves are written.
bool GrandAfterLeaves(const Layout& layout) {
  const std::vector<Line>& rows = layout.rows;
  if (rows.empty() || rows.back().kind != Line::kGrand || rows.back().first != 0 ||
      rows.back().last < layout.row_leaves.count) {
    return false;
  }
  uint32_t next = 0;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].kind == Line::kGrand) return false;
    if (rows[i].kind != Line::kLeaf) continue;
    if (rows[i].first != next || rows[i].last != next + 1) return false;
    ++next;
  }
  return next == layout.row_leaves.count;
}

}  // namespace

void Layout::SumRow(const Line& row, std::vector<Aggregate>* by_column) const {
  const size_t nr = row_leaves.count, nc = column_leaves.count;
  by_column->assign(nc, Aggregate{});
  for (size_t r = row.first; r < row.last && r < nr; ++r) {
    for (size_t c = 0; c < nc; ++c) (*by_column)[c].Add(sums[r * nc + c]);
  }
}

Aggregate Layout::SumColumns(const std::vector<Aggregate>& by_column, const Line& column) {
  Aggregate a;
  for (size_t x = column.first; x < column.last && x < by_column.size(); ++x) a.Add(by_column[x]);
  return a;
}

void WriteCells(const PivotTableState& t, Layout& layout, Workbook& book, Worksheet& ws,
                const RowsRead& rows_read) {
  Writer out(t, book, ws);
  const int k = static_cast<int>(t.row_fields.size()), m = static_cast<int>(t.column_fields.size());

  // Headers: the data caption, the field buttons, "Total" over a lone data column.
  if (t.has_data()) out.Text(1, 1, t.data.caption);
  int names_row = m == 0 ? 2 : m + 1;
  for (int j = 0; j < k; ++j) out.Text(names_row, j + 1, t.FieldName(t.row_fields[j]));
  for (int j = 0; j < m; ++j) out.Text(1, layout.data_col + j, t.FieldName(t.column_fields[j]));

  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const Line& l = layout.columns[c];
    int col = layout.data_col + static_cast<int>(c);
    switch (l.kind) {
      case Line::kLeaf:
        for (int j = l.repeat; j < m; ++j) {
          out.Label(2 + j, col, t.column_fields[j], layout.ColumnMember(l, j));
        }
        break;
      case Line::kSubtotal:
        out.Total(2 + l.level, col, t.column_fields[l.level], layout.ColumnMember(l, l.level));
        break;
      case Line::kGrand:
        out.Text(2, col, "Grand Total");
        break;
      case Line::kTotal:
        out.Text(2, col, "Total");
        break;
    }
  }

  // Room for every row of the table in each column the headers started.
  ws.ReserveRows(layout.location.last_row);

  uint16_t data_style = t.has_data() ? out.NumberStyle(t.data.num_fmt) : 0;
  std::vector<Aggregate> line;
  // The grand total, summed leaf by leaf in the order SumRow would add them, so that the
  // leaves' sums can go as their rows are written.
  const size_t nc = layout.column_leaves.count;
  const bool running_grand = t.has_data() && GrandAfterLeaves(layout);
  std::vector<Aggregate> grand(running_grand ? nc : 0);
  const std::vector<uint32_t> needed =
      t.has_data() ? RowsNeeded(layout, running_grand) : std::vector<uint32_t>{};
  size_t released = 0;
  // The items of a long row field are met in display order, far from their code order:
  // the labels of a later line are fetched ahead, or each label waits on memory.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < layout.rows.size(); ++i) {
    if (rows_read && i % kReleaseBlock == 0) rows_read(i);
    if (i + kAhead < layout.rows.size()) {
      const Line& ahead = layout.rows[i + kAhead];
      if (ahead.kind == Line::kLeaf) {
        for (int j = ahead.repeat; j < k; ++j) {
          t.cache->fields[t.row_fields[j]].items.Prefetch(layout.RowMember(ahead, j));
        }
      }
    }
    const Line& l = layout.rows[i];
    int row = layout.data_row + static_cast<int>(i);
    switch (l.kind) {
      case Line::kLeaf:
        for (int j = l.repeat; j < k; ++j)
          out.Label(row, j + 1, t.row_fields[j], layout.RowMember(l, j));
        break;
      case Line::kSubtotal:
        out.Total(row, l.level + 1, t.row_fields[l.level], layout.RowMember(l, l.level));
        break;
      case Line::kGrand:
        out.Text(row, 1, "Grand Total");
        break;
      case Line::kTotal:
        out.Text(row, 1, "Total");
        break;
    }
    if (!t.has_data()) continue;
    if (i % kReleaseBlock == 0) {
      ReleasePages(layout.sums, needed[i / kReleaseBlock] * nc, &released);
    }
    if (l.kind == Line::kGrand && running_grand) {
      line = grand;
    } else {
      layout.SumRow(l, &line);
    }
    if (l.kind == Line::kLeaf && running_grand) {
      const Aggregate* leaf = layout.sums.data() + size_t{l.first} * nc;
      for (size_t c = 0; c < nc; ++c) grand[c].Add(leaf[c]);
    }
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      out.Value(row, layout.data_col + static_cast<int>(c),
                Layout::SumColumns(line, layout.columns[c]), data_style);
    }
  }
  if (rows_read) rows_read(layout.rows.size());
}

}  // namespace engine::pivot
