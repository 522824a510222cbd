// The order and identity of a field's items: each table lists a field's cells in source
// order and its items as the table shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/pivot/item_text.h"
#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

// The labels of the one row field of a table on `cells`, after AutoSort `order`
// (0: none).
std::vector<std::string> Labels(const std::vector<std::string>& cells, int order = 0) {
  std::vector<std::string> rows = {"Item|Qty"};
  for (const std::string& c : cells) rows.push_back(c + "|1");
  Book book(rows);
  Ref table = book.Wizard("A1:B" + std::to_string(rows.size()));
  TableSetup s;
  s.rows = {"Item"};
  s.data = "Qty";
  if (order) s.sort = {{"Item", order}};
  Apply(table, s);
  std::vector<std::string> grid = book.Grid();
  std::vector<std::string> labels;
  for (size_t r = 2; r + 1 < grid.size(); ++r) labels.push_back(SplitPipes(grid[r])[0]);
  return labels;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> cells;  // source order
  std::vector<std::string> shown;  // ascending
};

const OrderCase kOrderCases[] = {
    {"accented letters with their base letter, the plain one first",
     {"Zürich", "Évry", "Evry", "Zug", "eve", "Ávila", "Eure"},
     {"Ávila", "Eure", "eve", "Evry", "Évry", "Zug", "Zürich"}},
    {"case merged in every script with case, the first spelling kept",
     {"ΩMEGA", "école", "Яблоко", "ωmega", "ÉCOLE", "яблоко", "ΟΔΟΣ", "οδος", "Ēriks", "ĒRIKS",
      "Աշոտ", "ԱՇՈՏ"},
     {"école", "Ēriks", "ΟΔΟΣ", "ΩMEGA", "Яблоко", "Աշոտ"}},
    {"hyphens and apostrophes ignored but for a tie, which the text without them wins",
     {"Arles", "AB-2", "co-op", "AB1", "coop", "O'Neil", "ONeil", "Oneida", "AB2", "-x"},
     {"AB1", "AB2", "AB-2", "Arles", "coop", "co-op", "Oneida", "ONeil", "O'Neil", "-x"}},
    {"character by character: digits, then space and punctuation, then letters",
     {"xay", "x~y", "x y", "x9y", "x", "x!y", "x>y", "x0y", "x_y", "x10", "x2", "X$Y", "x+y"},
     {"x", "x0y", "x10", "x2", "x9y", "x y", "x!y", "X$Y", "x_y", "x~y", "x+y", "x>y", "xay"}},
    {"numbers, then texts, then FALSE, TRUE, errors and the blank",
     {"b", "10", "9", "'10", "TRUE", "#N/A", "", "FALSE", "a", "-1.5", "'9"},
     {"-1.5", "9", "10", "'10", "'9", "a", "b", "FALSE", "TRUE", "#N/A", "(blank)"}},
    {"weekday and month names in calendar order ahead of other texts",
     {"Zebra", "Mar", "march", "Sunday", "FEB", "Apple", "Mon"},
     {"Sunday", "Mon", "FEB", "Mar", "march", "Apple", "Zebra"}},
};

TEST(ItemOrder, InitialOrderAndAutoSort) {
  for (const OrderCase& c : kOrderCases) {
    EXPECT_EQ(Joined(Labels(c.cells)), Joined(c.shown)) << c.name;
    EXPECT_EQ(Joined(Labels(c.cells, 1)), Joined(c.shown)) << c.name << " (AutoSort ascending)";
    std::vector<std::string> descending(c.shown.rbegin(), c.shown.rend());
    if (descending.front() == "(blank)")
      descending.push_back("(blank)"), descending.erase(descending.begin());
    EXPECT_EQ(Joined(Labels(c.cells, 2)), Joined(descending)) << c.name << " (AutoSort descending)";
  }
}

// PivotItems finds an item by any spelling that folds as its caption does, whatever
// the spelling's length in bytes (the Kelvin sign is three, "K" one).
TEST(ItemOrder, ItemsAreFoundWithoutRegardToCase) {
  Book book({"Item|Qty", "ΩMEGA|1", "Kelvin|2", "Straße|3"});
  Ref field = book.Wizard("A1:B4").Get("PivotFields", {Value::String("Item")});
  const struct {
    const char* asked;
    const char* found;  // "" for none
  } cases[] = {{"ωmega", "ΩMEGA"}, {"\u212Aelvin", "Kelvin"}, {"STRASSE", ""}, {"strasse", ""}};
  for (const auto& c : cases) {
    std::string found;
    std::string refusal = Refusal([&] {
      found = field.Get("PivotItems", {Value::String(c.asked)}).GetValue("Name").AsString();
    });
    EXPECT_EQ(found, c.found) << c.asked << ": " << refusal;
  }
}

// The documented order of the characters, checked pair by pair on the sort keys.
TEST(ItemOrder, CharacterOrderOfTheApplication) {
  const std::string order = "0123456789 !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>aBcDeFgHiJkLmNoPqRsTuVwXyZ";
  auto key = [](const std::string& text) {
    std::string k;
    pivot::AppendSortKey(text, &k);
    return k;
  };
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    std::string a(1, order[i]), b(1, order[i + 1]);
    EXPECT_LT(key("x" + a + "z"), key("x" + b + "a")) << "'" << a << "' before '" << b << "'";
  }
  // Case is ignored, and so are hyphen and apostrophe but for the final tie.
  EXPECT_EQ(key("Abc").substr(0, key("abc").size()), key("abc"));
  EXPECT_LT(key("a-b"), key("ab-"));
  EXPECT_LT(key("ab"), key("a'b"));
}

TEST(ItemOrder, FoldingIsSimpleAndKeepsOtherBytes) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"ABC xyz", "abc xyz"},
      {"ÉCOLE", "école"},
      {"ΩΜΈΓΑ ΟΔΟΣ", "ωμέγα οδοσ"},
      {"ЯБЛОКО", "яблоко"},
      {"STRASSE", "strasse"},
      {"Straße", "straße"},
      {"\xff\xfe"
       "A",
       "\xff\xfe"
       "a"},
      {"\xe2\x84\xaa", "k"},  // KELVIN SIGN
  };
  for (const auto& c : cases) EXPECT_EQ(pivot::FoldCase(c.text), c.folded) << c.text;
}

// FoldsTo(a, FoldCase(b)) says whether a and b fold alike, for texts that fold to other
// lengths, prefixes of each other and bytes that are not UTF-8.
TEST(ItemOrder, FoldsToAgreesWithFoldCase) {
  const std::vector<std::string> texts = {"",
                                          "abc",
                                          "ABC",
                                          "ab",
                                          "abcd",
                                          "\u212Aelvin",
                                          "kelvin",
                                          "KELVIN",
                                          "Straße",
                                          "STRASSE",
                                          "straße",
                                          "\xff\xfe"
                                          "A",
                                          "\xff\xfe"
                                          "a",
                                          "ÉCOLE",
                                          "école",
                                          "Ecole",
                                          "x\xe9",
                                          "X\xc9"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const std::string folded = pivot::FoldCase(b);
      EXPECT_EQ(pivot::FoldsTo(a, folded), pivot::FoldCase(a) == folded) << a << " / " << b;
    }
  }
}

// A field of many items is keyed and sorted in runs on several threads: its order is
// still the keys' order, the calendar names ahead, wherever the runs begin and end.
TEST(ItemOrder, LargeFieldInKeyOrder) {
  const char* const stems[] = {"école", "Ecole", "zeta", "Ávila", "co-op", "coop", "x y", "X9"};
  std::vector<std::string> cells;
  std::vector<std::pair<std::string, std::string>> keyed;  // key, text
  for (int i = 0; i < 60000; ++i) {
    cells.push_back(std::string(stems[i % 8]) + " " + std::to_string(i * 7919 % 60013));
    std::string key;
    pivot::AppendSortKey(cells.back(), &key);
    keyed.push_back({key + '\0' + cells.back(), cells.back()});  // ties: by the bytes
  }
  // Calendar names late in the source, so that they fall in the last run.
  for (const char* name : {"MAR", "jan", "Feb"}) cells.push_back(name);
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> shown = {"jan", "Feb", "MAR"};
  for (const auto& [key, text] : keyed) shown.push_back(text);
  const std::vector<std::string> labels = Labels(cells);
  ASSERT_EQ(labels.size(), shown.size());
  // The first label out of place, rather than a diff of 60,000 lines.
  const size_t wrong = static_cast<size_t>(
      std::mismatch(labels.begin(), labels.end(), shown.begin()).first - labels.begin());
  EXPECT_EQ(wrong, labels.size()) << "line " << wrong << " shows \"" << labels[wrong]
                                  << "\", not \"" << shown[wrong] << "\"";
}

}  // namespace
}  // namespace engine::pivot_testing
