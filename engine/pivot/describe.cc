// The definition of a laid-out pivot table: its cache fields, its fields in display
// order, and the row and column lines as positions in the fields' item lists.
#include <vector>

#include "engine/pivot/layout.h"
#include "engine/pivot/pivot_table.h"
#include "parallel/ordered_parallel.h"
#include "parallel/usable_cpus.h"

namespace engine::pivot {

namespace {

// The shared items of a field, in code order; a field of a million texts copies them on
// several threads.
void SharedItems(const PivotCache& cache, const CacheField& cf, const StyleTable& styles,
                 std::vector<PivotSharedItem>* out) {
  const size_t n = cf.items.size();
  out->resize(n);
  constexpr size_t kPiece = 1 << 16;
  const int count = static_cast<int>((n + kPiece - 1) / kPiece);
  const int threads = parallel::WorkersFor(count, 8);
  parallel::RunOrdered<char>(
      count, threads, count,
      [&](int, int k, char&) {
        const size_t first = static_cast<size_t>(k) * kPiece, last = std::min(n, first + kPiece);
        for (size_t i = first; i < last; ++i) {
          const CacheItem& item = cf.items[i];
          PivotSharedItem& s = (*out)[i];
          s.kind = item.kind;
          if (item.kind == ItemKind::kError) s.text = ErrorText(item.error);
          if (item.kind == ItemKind::kText) s.text = cache.Text(item);
          s.number = item.number;
          // A number is shown as its first cell shows it.
          s.date = item.kind == ItemKind::kNumber && cf.contains_date &&
                   styles.IsDateFormat(item.num_fmt);
          s.boolean = item.boolean;
        }
      },
      [](int, char&) { return true; });
}

}  // namespace

PivotTableDefinition Describe(const PivotTableState& t, const Layout& layout,
                              const StyleTable& styles) {
  PivotTableDefinition definition;
  PivotTableDefinition* d = &definition;
  d->name = t.name;
  d->source_sheet = t.source_sheet->name();
  d->source = t.source;
  size_t nf = t.cache.fields.size();
  d->cache_fields.resize(nf);
  d->fields.resize(nf);
  for (size_t f = 0; f < nf; ++f) {
    const CacheField& cf = t.cache.fields[f];
    const FieldState& fs = t.fields[f];
    PivotCacheField& c = d->cache_fields[f];
    c.name = cf.name;
    c.contains_blank = cf.contains_blank;
    c.contains_string = cf.contains_string;
    c.contains_number = cf.contains_number;
    c.contains_integer = cf.contains_integer;
    c.contains_bool = cf.contains_bool;
    c.contains_error = cf.contains_error;
    c.min_value = cf.min_value;
    c.max_value = cf.max_value;
    c.contains_date = cf.contains_date;
    c.min_date = cf.min_date;
    c.max_date = cf.max_date;
    c.numbers_are_dates = cf.numbers_are_dates;
    if (cf.numbers_are_dates) c.num_fmt_id = cf.date_num_fmt;
    PivotFieldDefinition& p = d->fields[f];
    p.axis = fs.axis;
    p.data_field = t.data.source == static_cast<int>(f);
    p.default_subtotal = fs.subtotals;
    p.sort_ascending = fs.sort == pivot::SortOrder::kAscending;
    if (fs.axis == PivotAxis::kNone) continue;
    c.enumerated = true;
    SharedItems(t.cache, cf, styles, &c.items);
    p.has_items = true;
    const std::vector<uint32_t>& order = fs.order;
    p.items.reserve(order.size());
    p.hidden.reserve(order.size());
    for (uint32_t code : order) {
      p.items.push_back(static_cast<int>(code));
      p.hidden.push_back(code < fs.hidden.size() && fs.hidden[code]);
    }
  }
  d->row_fields = t.row_fields;
  d->column_fields = t.column_fields;
  auto lines = [&](const std::vector<Line>& in, const std::vector<int>& fields,
                   const Leaves& leaves, PivotLines* out) {
    size_t members = 0;
    for (const Line& l : in) members += l.kind == Line::kGrand ? 1 : l.size - l.repeat;
    out->Reserve(in.size(), members);
    std::vector<int> x;
    constexpr size_t kAhead = 16;  // positions fetched ahead, as for the labels
    for (size_t i = 0; i < in.size(); ++i) {
      if (i + kAhead < in.size()) {
        const Line& ahead = in[i + kAhead];
        for (int j = ahead.repeat; j < ahead.size; ++j) {
          __builtin_prefetch(&t.fields[fields[j]].position[leaves[ahead.leaf][j]]);
        }
      }
      const Line& l = in[i];
      x.clear();
      PivotLine::Type type = PivotLine::Type::kData;
      switch (l.kind) {
        case Line::kGrand:
          type = PivotLine::Type::kGrand;
          x.push_back(0);
          break;
        case Line::kTotal:
          break;
        case Line::kSubtotal:
        case Line::kLeaf:
          type = l.kind == Line::kSubtotal ? PivotLine::Type::kDefault : PivotLine::Type::kData;
          for (int j = l.repeat; j < l.size; ++j) {
            x.push_back(static_cast<int>(t.fields[fields[j]].position[leaves[l.leaf][j]]));
          }
      }
      out->Add(type, l.repeat, x);
    }
  };
  lines(layout.rows, t.row_fields, layout.row_leaves, &d->row_items);
  lines(layout.columns, t.column_fields, layout.column_leaves, &d->column_items);
  d->location = layout.location;
  d->first_header_row = 1;
  d->first_data_row = layout.data_row - layout.location.first_row;
  d->first_data_col = layout.data_col - layout.location.first_col;
  d->has_data_field = t.has_data();
  if (t.has_data()) {
    d->data_caption = t.data.caption;
    d->data_source_field = t.data.source;
    d->data_function = t.data.function;
    d->data_num_fmt_id = t.data.num_fmt;
  }
  d->row_grand = t.row_grand;
  d->column_grand = t.column_grand;
  d->missing_caption = t.null_string;
  return definition;
}

}  // namespace engine::pivot
