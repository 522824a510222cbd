// Tables too large for their sheet, or of too many data cells: the member whose change
// makes the table too large is refused, with the limit in words, and not whatever call
// comes next.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

// "Item|Qty" and one line for each of `n` items.
std::vector<std::string> Items(int n) {
  std::vector<std::string> rows = {"Item|Qty"};
  for (int i = 1; i <= n; ++i) rows.push_back("i" + std::to_string(i) + "|1");
  return rows;
}

// "Outer|Inner|Qty": `outer` outer items, each with `inner` inner items of its own.
std::vector<std::string> Nested(int outer, int inner) {
  std::vector<std::string> rows = {"Outer|Inner|Qty"};
  for (int o = 1; o <= outer; ++o) {
    for (int i = 1; i <= inner; ++i) {
      rows.push_back("o" + std::to_string(o) + "|n" + std::to_string(o) + "." + std::to_string(i) +
                     "|1");
    }
  }
  return rows;
}

std::string Bounded(const std::vector<std::string>& rows, char last_column) {
  return std::string("A1:") + last_column + std::to_string(rows.size());
}

Ref Field(const Ref& table, const std::string& name) {
  return table.Get("PivotFields", {Value::String(name)});
}

void Across(const Ref& t, const std::vector<std::string>& fields) {
  t.CallNamed("AddFields", {{"ColumnFields", Names(fields)}});
}

std::string TooWide(int rows, int columns) {
  return "the pivot table \"T\" would need " + std::to_string(rows) + " rows and " +
         std::to_string(columns) + " columns, more than a sheet holds (1048576 by 16384)";
}

// The refusal of a table over the sheet's rows or columns, `subtotals` of which are the
// automatic subtotals of its row or column fields.
std::string TooWideWithSubtotals(int rows, int columns, int subtotals, bool rows_over) {
  const std::string axis = rows_over ? "row" : "column";
  return TooWide(rows, columns) + "; " + std::to_string(subtotals) + " of the " + axis +
         "s are subtotals: while its fields are added, each " + axis +
         " field shows its automatic subtotals until its Subtotals are set";
}

struct LimitCase {
  const char* name;
  std::vector<std::string> data;
  char last_column;  // the source is A1 to this column of the last data line
  std::function<void(const Ref&)> calls;
  std::string member, reason;  // the refused member and why; "" when every call is taken
};

TEST(LayoutLimits, TheMemberThatMakesTheTableTooLargeIsRefused) {
  const std::vector<LimitCase> cases = {
      {"AddFields places 16,400 items across", Items(16400), 'B',
       [](const Ref& t) { Across(t, {"Item"}); }, "AddFields", TooWide(2, 16401)},
      {"Orientation places them across", Items(16400), 'B',
       [](const Ref& t) { Field(t, "Item").Set("Orientation", Value::Long(2)); }, "Orientation",
       TooWide(2, 16401)},
      {"the data field brings the grand total column", Items(16383), 'B',
       [](const Ref& t) {
         Across(t, {"Item"});
         Field(t, "Qty").Set("Orientation", Value::Long(4));
       },
       "Orientation", TooWide(3, 16385)},
      {"RowGrand brings it back", Items(16383), 'B',
       [](const Ref& t) {
         t.Set("RowGrand", Value::Bool(false));
         Across(t, {"Item"});
         Field(t, "Qty").Set("Orientation", Value::Long(4));
         t.Set("RowGrand", Value::Bool(true));
       },
       "RowGrand", TooWide(3, 16385)},
      {"an item shown again", Items(16384), 'B',
       [](const Ref& t) {
         Ref item = Field(t, "Item").Get("PivotItems", {Value::String("i7")});
         item.Set("Visible", Value::Bool(false));
         Across(t, {"Item"});
         item.Set("Visible", Value::Bool(true));
       },
       "Visible", TooWide(2, 16385)},
      {"subtotals switched on", Nested(2, 8191), 'C',
       [](const Ref& t) {
         t.Set("RowGrand", Value::Bool(false));
         Across(t, {"Outer", "Inner"});
         Field(t, "Outer").Set("Subtotals", NoSubtotals());
         Field(t, "Qty").Set("Orientation", Value::Long(4));
         std::vector<Value> automatic(12, Value::Bool(false));
         automatic[0] = Value::Bool(true);
         Field(t, "Outer").Set("Subtotals", Value::Array(automatic));
       },
       "Subtotals", TooWideWithSubtotals(4, 16385, 2, false)},
      {"5,001 rows by 10,001 columns of data cells",
       [] {
         std::vector<std::string> rows = {"Row|Column|Qty"};
         for (int i = 0; i < 10001; ++i) {
           rows.push_back("r" + std::to_string(i % 5001) + "|c" + std::to_string(i) + "|1");
         }
         return rows;
       }(),
       'C',
       [](const Ref& t) {
         t.CallNamed("AddFields", {{"RowFields", Value::String("Row")},
                                   {"ColumnFields", Value::String("Column")}});
       },
       "AddFields",
       "the pivot table \"T\" would have 5001 by 10001 data cells, too many to lay out"},
      // 100 by 200 items could make 20,000 columns, but only 200 combinations occur: the
      // bound from the item counts is over the sheet's width, the layout is not.
      {"many possible combinations, few that occur",
       [] {
         std::vector<std::string> rows = {"Outer|Inner|Qty"};
         for (int i = 0; i < 1000; ++i) {
           rows.push_back("o" + std::to_string(i % 100) + "|n" + std::to_string(i % 200) + "|1");
         }
         return rows;
       }(),
       'C',
       [](const Ref& t) {
         Across(t, {"Outer", "Inner"});
         Field(t, "Qty").Set("Orientation", Value::Long(4));
         EXPECT_EQ(t.Get("TableRange1").Get("Columns").GetValue("Count").AsLong(),
                   1 + 200 + 100 + 1);  // labels, leaves, subtotals, grand total
       },
       "", ""},
  };
  for (const LimitCase& c : cases) {
    Book book(c.data);
    Ref table = book.Wizard(Bounded(c.data, c.last_column));
    std::string member, reason;
    try {
      c.calls(table);
    } catch (const automation::AutomationError& e) {
      member = e.member();
      reason = e.reason();
    }
    EXPECT_EQ(member, c.member) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

// A row axis of 524,287 outer items, each with its subtotal, and the grand total: the
// data field makes 1,048,575 lines below the two header rows, one more than a sheet holds,
// and the refusal says that half of them are the outer field's automatic subtotals.
TEST(LayoutLimits, RowsBeyondTheSheetAreRefused) {
  constexpr int kItems = 524287;
  std::vector<std::string> rows = {"Outer|Inner|Qty"};
  rows.reserve(kItems + 1);
  for (int i = 0; i < kItems; ++i) rows.push_back("o" + std::to_string(i) + "|n|1");
  Book book(rows);
  Ref table = book.Wizard(Bounded(rows, 'C'));
  table.CallNamed("AddFields", {{"RowFields", Names({"Outer", "Inner"})}});
  std::string member, reason;
  try {
    Field(table, "Qty").Set("Orientation", Value::Long(4));
  } catch (const automation::AutomationError& e) {
    member = e.member();
    reason = e.reason();
  }
  EXPECT_EQ(member, "Orientation");
  EXPECT_EQ(reason, TooWideWithSubtotals(1048577, 3, kItems, true));
}

}  // namespace
}  // namespace engine::pivot_testing
