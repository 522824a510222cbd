// Layout of a classic pivot table: group the records by the item codes of the axis
// fields, order the combinations that occur by the fields' display orders, add subtotal
// and grand total lines (Compute); then write labels and values into the sheet and
// describe the table for the writer.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

#include "engine/pivot/autofit.h"
#include "engine/pivot/grouping.h"
#include "engine/pivot/item_order.h"
#include "engine/pivot/layout_limits.h"
#include "engine/pivot/pivot_table.h"
#include "engine/pivot/release_pages.h"
#include "engine/progress.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine {

namespace {

// Each item's index in `order`, by item code.
void PlaceItems(const std::vector<uint32_t>& order, std::vector<uint32_t>* position) {
  position->assign(order.size(), 0);
  for (uint32_t i = 0; i < order.size(); ++i) (*position)[order[i]] = i;
}

}  // namespace

const std::vector<uint32_t>& PivotTableState::Order(int f) {
  PivotField& fs = fields[f];
  if (fs.order.size() != pivot::Encode(*cache, f).items.size()) {
    Sort(f, fs.sort != PivotSortOrder::kDescending);
  } else if (fs.position.size() != fs.order.size()) {
    PlaceItems(fs.order.codes(), &fs.position);
  }
  return fs.order.codes();
}

void PivotTableState::Sort(int f, bool ascending) {
  PivotField& fs = fields[f];
  std::vector<uint32_t> order = pivot::SortedItems(*cache, pivot::Encode(*cache, f), ascending);
  PlaceItems(order, &fs.position);
  fs.order = std::move(order);
}

std::string PivotTableState::AutomaticCaption(int f, DataFunction function) const {
  return (function == DataFunction::kCount ? "Count of " : "Sum of ") + cache->fields[f].name;
}

pivot::LayoutRefusal PivotTableState::Settle(Workbook& book) {
  if (!dirty) return {};
  pivot::LayoutRefusal refusal = pivot::LayOut(*this, book);
  dirty = !refusal.reason.empty();
  return refusal;
}

namespace pivot {

Leaves::Leaves(const std::vector<size_t>& items) : width(items.size()) {
  for (size_t n : items) {
    const uint32_t bytes = n <= 0x100 ? 1 : n <= 0x10000 ? 2 : n <= 0x1000000 ? 3 : 4;
    offset_.push_back(static_cast<uint32_t>(stride_));
    mask_.push_back(bytes == 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * bytes)) - 1);
    stride_ += bytes;
  }
}

namespace {

// Lines and groups are many in a long table: the passes over them that read and write
// each one alone run in pieces of this many on up to kMostWorkers threads.
constexpr size_t kLinePiece = size_t{1} << 13;
constexpr int kMostWorkers = 8;

// Calls work(first, last) for the pieces [first, last) of [0, n), on several threads when
// there are several; each piece is one thread's alone.
template <class Work>
void ForPieces(size_t n, const Work& work) {
  parallel::ForEachRange(n, kLinePiece, kMostWorkers,
                         [&](int, size_t first, size_t last) { work(first, last); });
}

uint32_t CodeAt(const PivotCacheField& f, uint32_t record) {
  return record == kTailRecord ? static_cast<uint32_t>(f.blank_code) : f.codes[record];
}

// Each group's leaf on one axis: its index in `of`, or, when `of` is empty, the group's
// own index (`same`: the groups are the leaves) or 0 (an axis without fields). A table of
// a million groups holds no array that says either.
struct LeafOfGroup {
  std::vector<uint32_t> of;
  bool same = false;
  uint32_t operator()(size_t g) const {
    return !of.empty() ? of[g] : same ? static_cast<uint32_t>(g) : 0;
  }
};

// The distinct item combinations of `fields` among the groups, in display order; `leaf`
// receives each group's index among them.
Leaves LeavesOf(const PivotTableState& t, const std::vector<int>& fields, const Groups& g,
                LeafOfGroup* leaf) {
  size_t count = g.record.size(), w = fields.size();
  *leaf = LeafOfGroup{};
  std::vector<size_t> item_counts;
  for (int f : fields) item_counts.push_back(t.cache->fields[f].items.size());
  Leaves leaves(item_counts);
  if (w == 0) {
    leaves.count = 1;
    return leaves;
  }
  // Groups in display order over these fields alone are the leaves themselves.
  if (g.in_display_order && w == t.row_fields.size() + t.column_fields.size()) {
    leaf->same = true;
    leaves.Resize(count);
    ForPieces(count, [&](size_t first, size_t last) {
      for (size_t j = 0; j < w; ++j) {
        const PivotCacheField& cf = t.cache->fields[fields[j]];
        constexpr size_t kAhead = 16;  // the records' codes are far apart: fetched ahead
        for (size_t i = first; i < last; ++i) {
          if (i + kAhead < last && g.record[i + kAhead] != kTailRecord) {
            cf.codes.Prefetch(g.record[i + kAhead]);
          }
          leaves.Set(i, j, CodeAt(cf, g.record[i]));
        }
      }
    });
    return leaves;
  }
  leaf->of.assign(count, 0);
  leaves.Reserve(count);
  std::vector<uint32_t> pos(count * w);
  for (size_t j = 0; j < w; ++j) {
    const PivotCacheField& cf = t.cache->fields[fields[j]];
    const std::vector<uint32_t>& position = t.fields[fields[j]].position;
    for (size_t i = 0; i < count; ++i) pos[i * w + j] = position[CodeAt(cf, g.record[i])];
  }
  std::vector<uint32_t> index(count);
  for (uint32_t i = 0; i < count; ++i) index[i] = i;
  auto less = [&](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(&pos[a * w], &pos[a * w] + w, &pos[b * w], &pos[b * w] + w);
  };
  // The positions as one number, when all of them fit into 64 bits, sort much faster.
  uint64_t radix = 1;
  bool packed = true;
  for (size_t j = 0; j < w && packed; ++j) {
    uint64_t items = std::max<uint64_t>(t.cache->fields[fields[j]].items.size(), 1);
    packed = radix <= ~uint64_t{0} / items;
    radix *= items;
  }
  if (packed) {
    std::vector<std::pair<uint64_t, uint32_t>> keyed(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t key = 0;
      for (size_t j = 0; j < w; ++j) {
        key = key * std::max<uint64_t>(t.cache->fields[fields[j]].items.size(), 1) + pos[i * w + j];
      }
      keyed[i] = {key, i};
    }
    // Groups made by sorting come in the display order of the row fields already.
    if (!std::is_sorted(keyed.begin(), keyed.end())) std::sort(keyed.begin(), keyed.end());
    for (uint32_t i = 0; i < count; ++i) index[i] = keyed[i].second;
  } else {
    std::sort(index.begin(), index.end(), less);
  }
  std::vector<uint32_t> codes(w);
  for (size_t n = 0; n < count; ++n) {
    uint32_t i = index[n];
    if (n == 0 || less(index[n - 1], i)) {
      for (size_t j = 0; j < w; ++j) codes[j] = t.fields[fields[j]].order[pos[i * w + j]];
      leaves.Append(codes.data());
    }
    leaf->of[i] = static_cast<uint32_t>(leaves.count - 1);
  }
  return leaves;
}

// The lines of one axis: leaves, subtotals after each group of a field that keeps them
// (never for the innermost field), and the grand total.
std::vector<Line> Lines(const PivotTableState& t, const std::vector<int>& fields,
                        const Leaves& leaves, bool grand) {
  std::vector<Line> lines;
  size_t w = fields.size(), n = leaves.count;
  if (w == 0) {
    if (t.has_data()) lines.push_back(Line::Total());
    return lines;
  }
  auto differ_at = [&](size_t a, size_t b) {  // the first level where two leaves differ
    size_t j = 0;
    while (j < w && leaves.Code(a, j) == leaves.Code(b, j)) ++j;
    return j;
  };
  // Reserved exactly: growing by doubling held the old and the new array at once, at
  // the program's peak of memory.
  size_t count = n + (grand && t.has_data());
  if (t.has_data() && w >= 2) {
    std::atomic<size_t> subtotals{0};
    ForPieces(n, [&](size_t first, size_t last) {
      size_t piece = 0;
      for (size_t i = first; i < last; ++i) {
        size_t next = i + 1 == n ? 0 : differ_at(i, i + 1);
        for (size_t j = 0; j + 1 < w; ++j) piece += t.fields[fields[j]].subtotals && next <= j;
      }
      subtotals += piece;
    });
    count += subtotals;
  }
  lines.reserve(count);
  std::vector<size_t> start(w, 0);
  for (size_t i = 0; i < n; ++i) {
    size_t d = i == 0 ? 0 : differ_at(i - 1, i);
    for (size_t j = d; j < w; ++j) start[j] = i;
    const uint32_t i32 = static_cast<uint32_t>(i);
    // The line before names leaf i - 1 (as its leaf line or a subtotal that closes it)
    // and has more members than the d that the two leaves share: a leaf line repeats d.
    Line leaf_line = Line::Leaf(i32, static_cast<int>(w - 1));
    leaf_line.set_repeat(static_cast<int>(std::min(d, w - 1)));
    lines.push_back(leaf_line);
    if (!t.has_data() || w < 2) continue;
    size_t next = i + 1 == n ? 0 : differ_at(i, i + 1);
    for (size_t j = w - 1; j-- > 0;) {
      if (!t.fields[fields[j]].subtotals || next > j) continue;
      lines.push_back(Line::Subtotal(static_cast<uint32_t>(start[j]), i32, static_cast<int>(j)));
    }
  }
  if (grand && t.has_data()) {
    lines.push_back(Line::Grand(static_cast<uint32_t>(n)));
  }
  return lines;
}

// The row lines and leaves that WriteCells (reader 0) and Describe (reader 1), reading
// them at once, have both passed go back to the system: the lines below the slower one's
// line, and the leaves below the first that a line of that block or after it names (both
// read only the leaves of the lines they are at, or a few lines ahead). Describe does not
// run ahead of WriteCells: the definition's lines, made from what is still held, would
// otherwise be held with all of it.
class RowsPassed {
 public:
  explicit RowsPassed(Layout& layout)
      : layout_(layout),
        needed_(FirstNeededPerBlock(
            layout.rows, static_cast<uint32_t>(layout.row_leaves.count), [&](const Line& l) {
              return l.size() > 0 ? l.leaf() : static_cast<uint32_t>(layout.row_leaves.count);
            })) {}
  // What reader `reader` tells.
  RowsRead For(int reader) {
    return [this, reader](size_t line) { Passed(reader, line); };
  }
  // Reader 0 reads no more lines (it failed): reader 1 need not wait for it.
  void Stopped() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      at_[0] = std::numeric_limits<size_t>::max();
    }
    moved_.notify_all();
  }

 private:
  void Passed(int reader, size_t line) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reader == 1 && line < layout_.rows.size()) {
      moved_.wait(lock, [&] { return at_[0] >= line; });
    }
    at_[reader] = line;
    const size_t low = std::min({at_[0], at_[1], layout_.rows.size()});
    ReleasePages(layout_.rows, low, &lines_released_);
    Leaves& leaves = layout_.row_leaves;
    const size_t leaves_end = low < layout_.rows.size()
                                  ? leaves.BytesBelow(needed_[low / kReleaseBlock])
                                  : leaves.bytes().size();
    ReleasePages(leaves.bytes(), leaves_end, &leaves_released_);
    lock.unlock();
    if (reader == 0) moved_.notify_all();
  }

  Layout& layout_;
  const std::vector<uint32_t> needed_;
  std::mutex mutex_;
  std::condition_variable moved_;  // reader 0 moved on
  size_t at_[2] = {0, 0};
  size_t lines_released_ = 0, leaves_released_ = 0;
};

void ClearArea(Worksheet& ws, const Area& a) {
  for (int c = a.first_col; c <= std::min(a.last_col, ws.max_col()); ++c) {
    int last = std::min(a.last_row, ws.column(c)->size());
    for (int r = a.first_row; r <= last; ++r) ws.Set(r, c, Cell{});
  }
}

}  // namespace

Layout Compute(PivotTableState& t) {
  std::vector<int> axis = t.row_fields;
  axis.insert(axis.end(), t.column_fields.begin(), t.column_fields.end());
  for (int f : axis) {
    Encode(*t.cache, static_cast<size_t>(f));
    t.Order(f);  // the positions the records are grouped by
  }
  Groups groups = Group(t, axis);
  LeafOfGroup row_leaf, col_leaf;
  Layout layout;
  layout.row_leaves = LeavesOf(t, t.row_fields, groups, &row_leaf);
  layout.column_leaves = LeavesOf(t, t.column_fields, groups, &col_leaf);
  std::vector<uint32_t>().swap(groups.record);  // read for the leaves alone
  layout.rows = Lines(t, t.row_fields, layout.row_leaves, t.column_grand);
  layout.columns = Lines(t, t.column_fields, layout.column_leaves, t.row_grand);
  int k = static_cast<int>(t.row_fields.size()), m = static_cast<int>(t.column_fields.size());
  int label_cols = std::max(k, 1);
  layout.data_row = 2 + std::max(m, 1);
  layout.data_col = label_cols + 1;
  size_t nr = layout.row_leaves.count, nc = layout.column_leaves.count;
  auto axis_lines = [](const std::vector<Line>& lines, size_t leaves) {
    AxisLines counts;
    counts.lines = static_cast<double>(lines.size());
    counts.leaves = static_cast<double>(leaves);
    counts.subtotals = static_cast<double>(std::count_if(
        lines.begin(), lines.end(), [](const Line& l) { return l.kind() == Line::kSubtotal; }));
    return counts;
  };
  const TableSize size = SizeOf(k, m, axis_lines(layout.rows, nr), axis_lines(layout.columns, nc));
  if (std::string refusal = LimitRefusal(t.name, size); !refusal.empty()) {
    Layout refused;
    refused.refusal = std::move(refusal);
    return refused;
  }
  const int last_row = static_cast<int>(size.last_row), last_col = static_cast<int>(size.last_col);
  layout.location = Area{1, 1, last_row, last_col};
  layout.valid = true;

  // The leaf matrix, which each row line sums over its leaf rows and each column line
  // over its leaf columns.
  // Each leaf cell has at most one group, so a table of one column whose groups are its
  // leaf rows in order takes the groups' aggregates as they are (adding one to a zero
  // aggregate changes no bit of it) and needs no second copy.
  bool leaf_order = nc == 1 && groups.aggs.size() == nr;
  for (size_t g = 0; g < groups.aggs.size() && leaf_order && !row_leaf.same; ++g) {
    leaf_order = row_leaf(g) == g;
  }
  if (leaf_order) {
    layout.sums = std::move(groups.aggs);
  } else {
    layout.sums.resize(nr * nc);
    for (size_t g = 0; g < groups.aggs.size(); ++g) {
      layout.sums[size_t{row_leaf(g)} * nc + col_leaf(g)].Add(groups.aggs[g]);
    }
  }
  // The groups, summed up, go as the layout is returned: before the sheet's cells are
  // made.
  return layout;
}

LayoutRefusal LayOut(PivotTableState& t, Workbook& book) {
  Phase phase("pivot layout");
  if (std::string refusal = LabelRefusal(t); !refusal.empty()) return LayoutRefusal{refusal};
  Layout layout = Compute(t);
  if (!layout.valid) return LayoutRefusal{std::move(layout.refusal)};

  Worksheet& ws = *t.sheet;
  if (t.layout.valid) ClearArea(ws, t.layout.location);
  if (!t.definition) t.definition = std::make_shared<PivotTableDefinition>();
  // The formats outlast the layout; the old lines go before the new ones are made.
  std::vector<PivotFormat> formats = std::move(t.definition->formats);
  *t.definition = PivotTableDefinition{};
  // The cells (then the columns fitted to them) and the definition are made at once, on
  // two threads, from the same lines: each gives back what it alone reads as it goes,
  // and what both read goes once both have passed it.
  RowsPassed passed(layout);
  PivotTableDefinition described;
  parallel::ForEachPiece(2, parallel::WorkersFor(2, 2), [&](int k) {
    if (k == 1) {
      described = Describe(t, layout, passed.For(1));
      return;
    }
    try {
      WriteCells(t, layout, book, ws, passed.For(0));
    } catch (...) {
      passed.Stopped();
      throw;
    }
    // The sums are in the cells: their memory goes before the columns are fitted.
    std::vector<Aggregate>().swap(layout.sums);
    t.fitted_widths.clear();
    if (t.autoformat) t.fitted_widths = AutofitColumns(layout.location, ws, book);
  });
  *t.definition = std::move(described);
  t.definition->formats = std::move(formats);
  // The definition holds the lines from here on: the layout keeps only where the table
  // lies, and a table of a million lines is not held twice.
  t.layout = Layout{};
  t.layout.valid = true;
  t.layout.location = layout.location;
  t.layout.data_row = layout.data_row;
  t.layout.data_col = layout.data_col;
  // The definition lists the fields' orders, which it shares: the positions, read by a
  // layout alone, go (4 MB for a field of a million items) until a field is next ordered.
  for (PivotField& f : t.fields) std::vector<uint32_t>().swap(f.position);
  return {};
}

}  // namespace pivot

}  // namespace engine
