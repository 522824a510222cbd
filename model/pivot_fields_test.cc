#include "model/pivot_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

using Kind = PivotCacheItem::Kind;

PivotCacheItem Text(uint32_t id) { return {.text = id, .kind = Kind::kText}; }
PivotCacheItem Number(double v) { return {.number = v, .kind = Kind::kNumber}; }
PivotCacheItem Blank() { return {}; }

bool Same(const PivotCacheItem& a, const PivotCacheItem& b) {
  return a.kind == b.kind && a.text == b.text && a.error == b.error && a.num_fmt == b.num_fmt &&
         a.boolean == b.boolean && a.date == b.date &&
         std::bit_cast<uint64_t>(a.number) == std::bit_cast<uint64_t>(b.number);
}

// Items read back as they were added and set, whatever form they are held in: texts
// with a blank last as pool ids, anything else (a blank before a text, a number, a text
// with a format or a value beside its id, a blank set in the middle) as whole items.
TEST(PivotCacheItems, ReadBackAsAddedAndSet) {
  PivotCacheItem formatted_text = Text(4);
  formatted_text.num_fmt = 14;
  PivotCacheItem blank_with_id = Blank();
  blank_with_id.text = 3;
  PivotCacheItem negative_zero_text = Text(5);
  negative_zero_text.number = -0.0;
  struct Case {
    const char* name;
    std::vector<PivotCacheItem> added;
    std::vector<std::pair<size_t, PivotCacheItem>> set;
  } cases[] = {
      {"none", {}, {}},
      {"texts", {Text(7), Text(0), Text(9)}, {}},
      {"texts and a blank", {Text(7), Text(9), Blank()}, {}},
      {"a blank alone", {Blank()}, {}},
      {"a text after the blank", {Text(1), Blank(), Text(2)}, {}},
      {"two blanks", {Text(1), Blank(), Blank()}, {}},
      {"numbers", {Number(2.5), Number(-1)}, {}},
      {"a number among texts", {Text(1), Number(3), Text(2), Blank()}, {}},
      {"a text with a format", {Text(1), formatted_text}, {}},
      {"a blank with a pool id", {Text(1), blank_with_id}, {}},
      {"a text with -0 beside it", {negative_zero_text, Text(6)}, {}},
      {"texts set to texts", {Text(1), Text(2), Blank()}, {{1, Text(8)}, {2, Blank()}}},
      {"a blank set in the middle", {Text(1), Text(2), Text(3)}, {{1, Blank()}}},
      {"a text set on the blank", {Text(1), Blank()}, {{1, Text(2)}}},
      {"a number set", {Text(1), Text(2)}, {{0, Number(4)}, {1, Text(5)}}},
  };
  for (const Case& c : cases) {
    PivotCacheItems items;
    std::vector<PivotCacheItem> expected = c.added;
    for (const PivotCacheItem& item : c.added) items.push_back(item);
    for (const auto& [code, item] : c.set) {
      items.Set(code, item);
      expected[code] = item;
    }
    ASSERT_EQ(items.size(), expected.size()) << c.name;
    EXPECT_EQ(items.empty(), expected.empty()) << c.name;
    size_t code = 0;
    for (const PivotCacheItem& item : items) {
      ASSERT_LT(code, expected.size()) << c.name;
      EXPECT_TRUE(Same(item, expected[code])) << c.name << " item " << code;
      EXPECT_TRUE(Same(items[code], expected[code])) << c.name << " item " << code;
      ++code;
    }
    EXPECT_EQ(code, expected.size()) << c.name;
    // Items added after the form changed are kept too.
    items.push_back(Text(11));
    items.push_back(Number(12));
    ASSERT_EQ(items.size(), expected.size() + 2) << c.name;
    EXPECT_TRUE(Same(items[expected.size()], Text(11))) << c.name;
    EXPECT_TRUE(Same(items[expected.size() + 1], Number(12))) << c.name;
  }
}

}  // namespace
}  // namespace engine
