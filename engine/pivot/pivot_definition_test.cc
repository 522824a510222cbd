// The definition the writer serializes, for one small table, field by field.
#include <gtest/gtest.h>

#include "engine/pivot/pivot_table.h"
#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

using Kind = PivotCacheItem::Kind;
using Type = PivotLine::Type;

std::string Describe(const PivotCache& cache, const PivotCacheItem& s) {
  switch (s.kind) {
    case Kind::kText:
      return "s:" + std::string(cache.Text(s));
    case Kind::kNumber:
      return "n:" + automation::FormatDouble(s.number);
    case Kind::kBool:
      return s.boolean ? "b:1" : "b:0";
    case Kind::kError:
      return "e:" + std::string(ErrorText(s.error));
    case Kind::kBlank:
      break;
  }
  return "m";
}

// Spells the type, the count of leading members shared with the line before, then the remaining
// members: "data r1 x 1" keeps one outer member and names position 1 at the next level.
std::string Describe(const PivotLine& l) {
  std::string out = l.type == Type::kGrand     ? "grand"
                    : l.type == Type::kDefault ? "default"
                                               : "data";
  out += " r" + std::to_string(l.repeat) + " x";
  for (int x : l.x) out += " " + std::to_string(x);
  return out;
}

TEST(PivotDefinition, SmallTableFieldByField) {
  Book book({"Region|Code|Kind|Qty", "West|1|b|2", "East|2|a|3", "West|3|a|", "East|4||1"});
  Ref table = book.Wizard("A:D", "Small");
  TableSetup s;
  s.rows = {"Region"};
  s.columns = {"Kind"};
  s.data = "Qty";
  s.number_format = "#,##0";
  s.hide = {{"Region", "(blank)"}, {"Code", "(blank)"}};
  s.null_string = Value::String("-");
  Apply(table, s);
  EXPECT_EQ(Joined(book.Grid()), Joined({
                                     "Sum of Qty|Kind",
                                     "Region|a|b|(blank)|Grand Total",
                                     "East|3|-|1|4",
                                     "West|-|2|-|2",
                                     "Grand Total|3|2|1|6",
                                 }));

  ASSERT_EQ(book.active().pivot_tables().size(), 1u);
  const PivotTableDefinition& d = *book.active().pivot_tables()[0];
  EXPECT_EQ(d.name, "Small");
  EXPECT_EQ(d.source_sheet, "export");
  EXPECT_EQ(d.source, (Area{1, 1, kMaxRows, 4}));  // the writer spells it A1:D1048576

  struct CacheExpect {
    const char* name;
    bool enumerated;
    std::vector<std::string> items;
    bool blank, string, number, integer;
    double min, max;
  };
  const CacheExpect cache[] = {
      {"Region", true, {"s:West", "s:East", "m"}, true, true, false, false, 0, 0},
      {"Code", false, {}, true, false, true, true, 1, 4},
      {"Kind", true, {"s:b", "s:a", "m"}, true, true, false, false, 0, 0},
      {"Qty", false, {}, true, false, true, true, 1, 3},
  };
  ASSERT_EQ(d.cache_fields().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const PivotCacheField& c = d.cache_fields()[i];
    const CacheExpect& e = cache[i];
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(d.Enumerated(i), e.enumerated) << e.name;
    std::vector<std::string> items;  // those the definition lists
    for (size_t j = 0; d.Enumerated(i) && j < c.items.size(); ++j) {
      items.push_back(Describe(*d.cache, c.items[j]));
    }
    EXPECT_EQ(items, e.items) << e.name;
    EXPECT_EQ(c.contains_blank, e.blank) << e.name;
    EXPECT_EQ(c.contains_string, e.string) << e.name;
    EXPECT_EQ(c.contains_number, e.number) << e.name;
    EXPECT_EQ(c.contains_integer, e.integer) << e.name;
    EXPECT_FALSE(c.contains_bool || c.contains_error) << e.name;
    EXPECT_EQ(c.min_value, e.min) << e.name;
    EXPECT_EQ(c.max_value, e.max) << e.name;
  }

  // Each field's items in display order (item codes), and which of them are hidden.
  struct FieldExpect {
    PivotAxis axis;
    std::vector<uint32_t> order;
    std::vector<bool> hidden;
  };
  const FieldExpect fields[] = {
      {PivotAxis::kRow, {1, 0, 2}, {false, false, true}},
      // Hidden items of a field in no area filter nothing and are not written.
      {PivotAxis::kNone, {}, {}},
      {PivotAxis::kColumn, {1, 0, 2}, {false, false, false}},
      {PivotAxis::kNone, {}, {}},
  };
  ASSERT_EQ(d.fields.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const PivotField& f = d.fields[i];
    EXPECT_EQ(f.axis, fields[i].axis) << i;
    if (f.axis == PivotAxis::kNone) continue;
    EXPECT_EQ(f.order, fields[i].order) << i;
    std::vector<bool> hidden;
    for (uint32_t code : f.order) hidden.push_back(f.Hidden(code));
    EXPECT_EQ(hidden, fields[i].hidden) << i;
    EXPECT_TRUE(f.subtotals) << i;
    EXPECT_EQ(f.sort, PivotSortOrder::kInitial) << i;
  }
  EXPECT_EQ(d.row_fields, std::vector<int>{0});
  EXPECT_EQ(d.column_fields, std::vector<int>{2});
  std::vector<std::string> rows, columns;
  for (size_t i = 0; i < d.row_items.size(); ++i) rows.push_back(Describe(d.row_items[i]));
  for (size_t i = 0; i < d.column_items.size(); ++i) {
    columns.push_back(Describe(d.column_items[i]));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"data r0 x 0", "data r0 x 1", "grand r0 x 0"}));
  EXPECT_EQ(columns, (std::vector<std::string>{"data r0 x 0", "data r0 x 1", "data r0 x 2",
                                               "grand r0 x 0"}));
  EXPECT_EQ(AreaName(d.location), "A1:E5");
  EXPECT_EQ(d.first_header_row, 1);
  EXPECT_EQ(d.first_data_row, 2);
  EXPECT_EQ(d.first_data_col, 1);
  EXPECT_EQ(d.data.source, 3);
  EXPECT_EQ(d.data.caption, "Sum of Qty");
  EXPECT_EQ(d.data.function, DataFunction::kSum);
  EXPECT_EQ(d.data.num_fmt, 3);
  EXPECT_TRUE(d.row_grand);
  EXPECT_TRUE(d.column_grand);
  EXPECT_EQ(d.missing_caption, "-");
}

// Nested lines repeat the members they share with the line before; subtotal lines name
// the outer item, and fields without subtotals write no default item.
TEST(PivotDefinition, NestedLinesAndSorting) {
  Book book({"Region|Bin|City|Part|Qty", "East|b1|Boston|P1|5", "East|b2|Boston|P2|3",
             "East|b3|Albany|P1|2", "West|b4|Denver|P1|7"});
  Ref table = book.Wizard();
  TableSetup s;
  s.rows = {"Region", "City"};
  s.columns = {"Part"};
  s.data = "Qty";
  s.no_subtotals = {"City"};
  s.hide_blank_everywhere = true;
  s.sort = {{"Region", 1}};
  Apply(table, s);
  book.Grid();
  const PivotTableDefinition& d = *book.active().pivot_tables()[0];
  std::vector<std::string> rows, columns;
  for (size_t i = 0; i < d.row_items.size(); ++i) rows.push_back(Describe(d.row_items[i]));
  for (size_t i = 0; i < d.column_items.size(); ++i) {
    columns.push_back(Describe(d.column_items[i]));
  }
  // Region items: East, West, (blank); City items: Albany, Boston, Denver, (blank).
  EXPECT_EQ(rows, (std::vector<std::string>{"data r0 x 0 0", "data r1 x 1", "default r0 x 0",
                                            "data r0 x 1 2", "default r0 x 1", "grand r0 x 0"}));
  EXPECT_EQ(columns, (std::vector<std::string>{"data r0 x 0", "data r0 x 1", "grand r0 x 0"}));
  EXPECT_EQ(d.fields[0].sort, PivotSortOrder::kAscending);
  EXPECT_FALSE(d.fields[2].subtotals);
  EXPECT_EQ(d.first_data_row, 2);
  EXPECT_EQ(d.first_data_col, 2);
  EXPECT_EQ(AreaName(d.location), "A1:E8");
}

// The definition is the last layout's: it shares the table's cache (no copy of its
// items), and a member that changes a field changes the table, not the definition, until
// the next layout, which the sheet's definition then describes.
TEST(PivotDefinition, DescribesTheLastLayoutAlone) {
  Book book({"Region|Qty", "East|1", "West|2", "East|3"});
  Ref table = book.Wizard("A1:B4");
  TableSetup s;
  s.rows = {"Region"};
  s.data = "Qty";
  Apply(table, s);
  book.Grid();
  const PivotTableState& state = *book.doc()->pivots.at(0);
  const PivotTableDefinition& d = *book.active().pivot_tables().at(0);
  EXPECT_EQ(d.cache.get(), state.cache.get());
  auto rows = [&] {
    std::vector<std::string> out;
    for (size_t i = 0; i < d.row_items.size(); ++i) out.push_back(Describe(d.row_items[i]));
    return out;
  };
  const std::vector<std::string> both = {"data r0 x 0", "data r0 x 1", "grand r0 x 0"};
  EXPECT_EQ(rows(), both);

  Ref region = table.Get("PivotFields", {Value::String("Region")});
  region.Get("PivotItems", {Value::String("West")}).Set("Visible", Value::Bool(false));
  region.Set("Subtotals", NoSubtotals());
  ASSERT_TRUE(state.dirty);
  EXPECT_FALSE(d.fields[0].Hidden(1)) << "West is code 1";
  EXPECT_TRUE(d.fields[0].subtotals);
  EXPECT_EQ(rows(), both);

  book.Grid();
  EXPECT_TRUE(d.fields[0].Hidden(1));
  EXPECT_FALSE(d.fields[0].subtotals);
  EXPECT_EQ(rows(), (std::vector<std::string>{"data r0 x 0", "grand r0 x 0"}));
}

// A column whose numbers are all shown as dates is marked as dates with the first
// date's number format, on an axis or not; one plain number among them makes the column
// numbers again, with its dates marked as dates among them, item by item.
TEST(PivotDefinition, ColumnsOfDatesAreMarked) {
  Book book({"Day|Mixed|Plain|Later|Qty", "d:38354|d:38354|1|d:38400|1", "d:38355|7|2||2",
             "|d:38356|3|d:38401|3"});
  Ref table = book.Wizard("A:E", "Dated");
  TableSetup s;
  s.rows = {"Day", "Mixed"};
  s.columns = {"Plain"};
  s.data = "Qty";
  Apply(table, s);
  book.Grid();
  const PivotTableDefinition& d = *book.active().pivot_tables().at(0);
  struct {
    const char* name;
    bool dates;
    int first_date_format;
    double min, max;
    bool some_dates;
    double min_date, max_date;
  } cases[] = {
      {"Day", true, 14, 38354, 38355, true, 38354, 38355},
      {"Mixed", false, 14, 7, 38356, true, 38354, 38356},
      {"Plain", false, 0, 1, 3, false, 0, 0},
      {"Later", true, 14, 38400, 38401, true, 38400, 38401},  // in no area: flags only
      {"Qty", false, 0, 1, 3, false, 0, 0},
  };
  ASSERT_EQ(d.cache_fields().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PivotCacheField& c = d.cache_fields()[i];
    EXPECT_EQ(c.name, cases[i].name);
    EXPECT_EQ(c.numbers_are_dates, cases[i].dates) << c.name;
    EXPECT_EQ(c.date_num_fmt, cases[i].first_date_format) << c.name;
    EXPECT_EQ(c.min_value, cases[i].min) << c.name;
    EXPECT_EQ(c.max_value, cases[i].max) << c.name;
    EXPECT_EQ(c.contains_date, cases[i].some_dates) << c.name;
    EXPECT_EQ(c.min_date, cases[i].min_date) << c.name;
    EXPECT_EQ(c.max_date, cases[i].max_date) << c.name;
  }
  auto dated = [&](const PivotCacheField& c) {
    std::vector<std::string> out;
    for (const PivotCacheItem& item : c.items)
      out.push_back((item.date ? "d:" : "") + Describe(*d.cache, item));
    return out;
  };
  EXPECT_EQ(dated(d.cache_fields()[0]), (std::vector<std::string>{"d:n:38354", "d:n:38355", "m"}));
  EXPECT_EQ(dated(d.cache_fields()[1]),
            (std::vector<std::string>{"d:n:38354", "n:7", "d:n:38356", "m"}));
  EXPECT_EQ(dated(d.cache_fields()[2]), (std::vector<std::string>{"n:1", "n:2", "n:3", "m"}));
  EXPECT_TRUE(d.Enumerated(0));
  EXPECT_FALSE(d.Enumerated(3));
}

// A field of more items than one piece of copying holds: its shared items are the
// cache's, in first-seen order, of every kind, wherever a piece boundary falls.
TEST(PivotDefinition, LargeFieldSharesEveryItemInCodeOrder) {
  std::vector<std::string> rows = {"Part|Qty"}, want;
  for (int i = 0; i < 140000; ++i) {
    std::string cell = i % 5000 == 17  ? std::to_string(i)  // numbers among the texts
                       : i % 7000 == 3 ? "#N/A"
                                       : "P" + std::to_string(i * 7919 % 140009);
    rows.push_back(cell + "|1");
    if (cell == "#N/A") {
      if (i == 3) want.push_back("e:#N/A");
    } else {
      want.push_back((cell[0] == 'P' ? "s:" : "n:") + cell);
    }
  }
  Book book(rows);
  Ref table = book.Wizard("A:B");
  TableSetup s;
  s.rows = {"Part"};
  s.data = "Qty";
  Apply(table, s);
  book.Grid();
  want.push_back("m");  // the blank rows below the data
  const PivotTableDefinition& d = *book.active().pivot_tables()[0];
  std::vector<std::string> got;
  for (const PivotCacheItem& item : d.cache_fields()[0].items) {
    got.push_back(Describe(*d.cache, item));
  }
  EXPECT_EQ(Joined(got), Joined(want));
}

}  // namespace
}  // namespace engine::pivot_testing
