// The cells of a laid-out pivot table: the data caption and field buttons, each line's
// labels, and the data cells.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/pivot/layout.h"
#include "engine/pivot/pivot_table.h"
#include "engine/pivot/release_pages.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine::pivot {

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;

// The row lines are made into cells in pieces of about this many cells, on up to
// kMostWorkers threads.
constexpr size_t kCellsPerPiece = 16384;
constexpr int kMostWorkers = 8;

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
  uint16_t NumberStyle(uint16_t num_fmt) {
    if (num_fmt == 0) return 0;
    return book_.styles().AddFormat(CellFormat{0, 0, num_fmt});
  }
  uint32_t TextId(std::string_view text) { return ws_.strings().Intern(text); }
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

 private:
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
    return running_grand && l.kind() == Line::kGrand ? none : l.first();
  });
}

// Whether the row lines are the leaves in order, each once, with a grand total of them
// all as the last line: then the grand total can be summed as the leaves are written.
bool GrandAfterLeaves(const Layout& layout) {
  const std::vector<Line>& rows = layout.rows;
  if (rows.empty() || rows.back().kind() != Line::kGrand || rows.back().first() != 0 ||
      rows.back().last() < layout.row_leaves.count) {
    return false;
  }
  uint32_t next = 0;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].kind() == Line::kGrand) return false;
    if (rows[i].kind() != Line::kLeaf) continue;
    if (rows[i].first() != next || rows[i].last() != next + 1) return false;
    ++next;
  }
  return next == layout.row_leaves.count;
}

// The data cell that shows `a`: an error, a number, the table's null string (a text
// whose id the caller settles: id 0 here) or, without one, nothing.
Cell ValueCell(const PivotTableState& t, const Aggregate& a, uint16_t style) {
  const bool sum = t.data.function == DataFunction::kSum;
  if (a.error && sum) return Cell::Error(a.error, style);
  if (sum ? a.numbers > 0 : a.count > 0) {
    return Cell::Number(sum ? a.sum : static_cast<double>(a.count), style);
  }
  return t.null_string.empty() ? Cell{} : Cell::Text(0, style);
}

// The cells of a run of row lines, column by column, made on a worker thread from the
// layout alone. What needs the workbook (a caption interned, a number format added, a
// text of the table's own) is left as a note, settled on the calling thread in the order
// the cells are met, so the pool's ids and the formats' indexes come out as writing the
// cells one by one would make them.
struct RowPiece {
  enum class Note : uint8_t { kCaption, kTotal, kText, kNumberStyle, kNullText, kGrand };
  struct Noted {
    uint32_t cell;  // column * rows + row within the piece
    Note note;
    int field;      // kCaption, kTotal: the field; kText: 0 "Grand Total", 1 "Total"
    uint32_t code;  // kCaption, kTotal: the item; kNumberStyle: the number format
  };
  size_t first = 0, rows = 0;  // lines [first, first + rows)
  std::vector<CellKind> kinds;
  std::vector<uint64_t> bits;
  std::vector<uint16_t> styles;
  std::vector<Noted> notes;
  std::vector<Aggregate> line;  // SumRow's, kept for the next piece made here

  // Sets cell `cell` of the piece.
  void Put(size_t cell, const Cell& c) {
    kinds[cell] = c.kind;
    bits[cell] = PayloadBits(c);
    styles[cell] = c.style;
  }
};

// Makes pieces of the row lines: everything WriteCells' loop did but setting the cells.
class RowPieceMaker {
 public:
  // `same_pool`: the sheet's texts are the source's, as Writer's.
  RowPieceMaker(const PivotTableState& t, const Layout& layout, bool same_pool, bool running_grand,
                uint16_t data_style)
      : t_(t),
        layout_(layout),
        same_pool_(same_pool),
        running_grand_(running_grand),
        data_style_(data_style),
        width_(static_cast<size_t>(layout.location.last_col)) {}

  size_t width() const { return width_; }

  void Make(size_t first, size_t last, RowPiece& p) const {
    const size_t rows = last - first, cells = rows * width_;
    p.first = first;
    p.rows = rows;
    p.kinds.assign(cells, CellKind::kEmpty);
    p.bits.assign(cells, 0);
    p.styles.assign(cells, 0);
    p.notes.clear();
    const int k = static_cast<int>(t_.row_fields.size());
    constexpr size_t kAhead = 16;  // labels fetched ahead, as the items are far apart
    for (size_t i = first; i < last; ++i) {
      if (i + kAhead < layout_.rows.size()) {
        const Line& ahead = layout_.rows[i + kAhead];
        if (ahead.kind() == Line::kLeaf) {
          for (int j = ahead.repeat(); j < k; ++j) {
            t_.cache->fields[t_.row_fields[j]].items.Prefetch(layout_.RowMember(ahead, j));
          }
        }
      }
      const Line& l = layout_.rows[i];
      const size_t r = i - first;
      auto at = [&](int col) { return static_cast<size_t>(col - 1) * rows + r; };
      switch (l.kind()) {
        case Line::kLeaf:
          for (int j = l.repeat(); j < k; ++j)
            Label(p, at(j + 1), t_.row_fields[j], layout_.RowMember(l, j));
          break;
        case Line::kSubtotal:
          p.Put(at(l.level() + 1), Cell::Text(0));
          p.notes.push_back({static_cast<uint32_t>(at(l.level() + 1)), RowPiece::Note::kTotal,
                             t_.row_fields[l.level()], layout_.RowMember(l, l.level())});
          break;
        case Line::kGrand:
        case Line::kTotal:
          p.Put(at(1), Cell::Text(0));
          p.notes.push_back({static_cast<uint32_t>(at(1)), RowPiece::Note::kText,
                             l.kind() == Line::kGrand ? 0 : 1, 0});
          break;
      }
      if (!t_.has_data()) continue;
      if (l.kind() == Line::kGrand && running_grand_) {
        // Summed leaf by leaf as the pieces are set, in order.
        p.notes.push_back(
            {static_cast<uint32_t>(at(layout_.data_col)), RowPiece::Note::kGrand, 0, 0});
        continue;
      }
      layout_.SumRow(l, &p.line);
      for (size_t c = 0; c < layout_.columns.size(); ++c) {
        const size_t cell = at(layout_.data_col + static_cast<int>(c));
        const Cell v = ValueCell(t_, Layout::SumColumns(p.line, layout_.columns[c]), data_style_);
        p.Put(cell, v);
        if (v.kind == CellKind::kText) {
          p.notes.push_back({static_cast<uint32_t>(cell), RowPiece::Note::kNullText, 0, 0});
        }
      }
    }
  }

 private:
  // Writer::Label's cell, with what needs the workbook noted.
  void Label(RowPiece& p, size_t cell, int field, uint32_t code) const {
    const PivotCacheItem& item = t_.cache->fields[field].items[code];
    switch (item.kind) {
      case ItemKind::kNumber:
        p.Put(cell, Cell::Number(item.number));
        if (item.num_fmt != 0) {
          p.notes.push_back(
              {static_cast<uint32_t>(cell), RowPiece::Note::kNumberStyle, field, item.num_fmt});
        }
        break;
      case ItemKind::kBool:
        p.Put(cell, Cell::Bool(item.boolean));
        break;
      case ItemKind::kError:
        p.Put(cell, Cell::Error(item.error));
        break;
      case ItemKind::kText:
        if (same_pool_) {  // Writer::CaptionId's own shortcut
          p.Put(cell, Cell::Text(item.text));
          break;
        }
        [[fallthrough]];
      default:
        p.Put(cell, Cell::Text(0));
        p.notes.push_back({static_cast<uint32_t>(cell), RowPiece::Note::kCaption, field, code});
    }
  }

  const PivotTableState& t_;
  const Layout& layout_;
  const bool same_pool_;
  const bool running_grand_;
  const uint16_t data_style_;
  const size_t width_;
};

}  // namespace

void Layout::SumRow(const Line& row, std::vector<Aggregate>* by_column) const {
  const size_t nr = row_leaves.count, nc = column_leaves.count;
  by_column->assign(nc, Aggregate{});
  for (size_t r = row.first(); r < row.last() && r < nr; ++r) {
    for (size_t c = 0; c < nc; ++c) (*by_column)[c].Add(sums[r * nc + c]);
  }
}

Aggregate Layout::SumColumns(const std::vector<Aggregate>& by_column, const Line& column) {
  Aggregate a;
  for (size_t x = column.first(); x < column.last() && x < by_column.size(); ++x) {
    a.Add(by_column[x]);
  }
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
    switch (l.kind()) {
      case Line::kLeaf:
        for (int j = l.repeat(); j < m; ++j) {
          out.Label(2 + j, col, t.column_fields[j], layout.ColumnMember(l, j));
        }
        break;
      case Line::kSubtotal:
        out.Total(2 + l.level(), col, t.column_fields[l.level()],
                  layout.ColumnMember(l, l.level()));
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
  // The grand total, summed leaf by leaf in the order SumRow would add them, so that the
  // leaves' sums can go as their rows are written.
  const size_t nc = layout.column_leaves.count;
  const bool running_grand = t.has_data() && GrandAfterLeaves(layout);
  std::vector<Aggregate> grand(running_grand ? nc : 0);
  const std::vector<uint32_t> needed =
      t.has_data() ? RowsNeeded(layout, running_grand) : std::vector<uint32_t>{};
  size_t released = 0;
  // The row lines in pieces of about kCellsPerPiece cells, made on several threads and
  // set into the sheet in order here.
  const RowPieceMaker maker(t, layout, &ws.strings() == t.cache->strings, running_grand,
                            data_style);
  const size_t lines = layout.rows.size();
  const size_t per_piece = std::max<size_t>(1, kCellsPerPiece / maker.width());
  const int pieces = static_cast<int>((lines + per_piece - 1) / per_piece);
  const int workers = parallel::WorkersFor(pieces, kMostWorkers);
  parallel::RunOrdered<RowPiece>(
      pieces, workers, 2 * workers,
      [&](int, int index, RowPiece& piece) {
        const size_t first = static_cast<size_t>(index) * per_piece;
        maker.Make(first, std::min(lines, first + per_piece), piece);
      },
      [&](int, RowPiece& p) {
        if (rows_read) rows_read(p.first);
        if (t.has_data()) {
          ReleasePages(layout.sums, needed[p.first / kReleaseBlock] * nc, &released);
        }
        if (running_grand) {
          for (size_t i = p.first; i < p.first + p.rows; ++i) {
            const Line& l = layout.rows[i];
            if (l.kind() != Line::kLeaf) continue;
            const Aggregate* leaf = layout.sums.data() + size_t{l.first()} * nc;
            for (size_t c = 0; c < nc; ++c) grand[c].Add(leaf[c]);
          }
        }
        for (const RowPiece::Noted& n : p.notes) {
          switch (n.note) {
            case RowPiece::Note::kCaption:
              p.bits[n.cell] = out.CaptionId(n.field, n.code, false);
              break;
            case RowPiece::Note::kTotal:
              p.bits[n.cell] = out.CaptionId(n.field, n.code, true);
              break;
            case RowPiece::Note::kText:
              p.bits[n.cell] = out.TextId(n.field == 0 ? "Grand Total" : "Total");
              break;
            case RowPiece::Note::kNumberStyle:
              p.styles[n.cell] = out.NumberStyle(static_cast<uint16_t>(n.code));
              break;
            case RowPiece::Note::kNullText:
              p.bits[n.cell] = out.TextId(t.null_string);
              break;
            case RowPiece::Note::kGrand:
              // The grand total's values, from the leaves' sums added in order.
              for (size_t c = 0; c < layout.columns.size(); ++c) {
                Cell v = ValueCell(t, Layout::SumColumns(grand, layout.columns[c]), data_style);
                if (v.kind == CellKind::kText) v.text = out.TextId(t.null_string);
                p.Put(n.cell + c * p.rows, v);
              }
              break;
          }
        }
        // Each column's run, up to its last cell.
        const int first_row = layout.data_row + static_cast<int>(p.first);
        for (size_t col = 0; col < maker.width(); ++col) {
          const size_t from = col * p.rows;
          size_t n = p.rows;
          while (n > 0 && p.kinds[from + n - 1] == CellKind::kEmpty) --n;
          if (n == 0) continue;
          ws.SetRun(static_cast<int>(col) + 1, first_row, n, p.kinds.data() + from,
                    p.bits.data() + from, p.styles.data() + from);
        }
        return true;
      });
  if (rows_read) rows_read(layout.rows.size());
}

}  // namespace engine::pivot
