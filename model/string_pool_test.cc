#include "model/string_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Texts of many lengths: empty, short, word-sized, long, and longer than a text block.
std::string TextNumber(int i) {
  switch (i % 5) {
    case 0:
      return std::to_string(i);
    case 1:
      return "P" + std::to_string(1000000 + i);
    case 2:
      return std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i);
    case 3:
      return i < 20 ? std::string(size_t{1} << 21, 'L') + std::to_string(i)
                    : "Item description " + std::to_string(i) + ", box of 100";
    default:
      return i == 4 ? std::string() : "d" + std::to_string(i);
  }
}

// Ids count up in order of first interning, equal texts share one, and every text stays
// readable and findable as the pool grows, and again after it is cleared.
TEST(StringPool, GivesIdsInOrderOfFirstUseAcrossGrowthAndClear) {
  StringPool pool;
  for (int round = 0; round < 2; ++round) {
    constexpr int kTexts = 20000;
    for (int i = 0; i < kTexts; ++i) {
      ASSERT_EQ(pool.Intern(TextNumber(i)), static_cast<uint32_t>(i)) << round << " " << i;
      ASSERT_EQ(pool.Intern(TextNumber(i / 2)), static_cast<uint32_t>(i / 2)) << i;
    }
    ASSERT_EQ(pool.size(), static_cast<size_t>(kTexts));
    for (int i = 0; i < kTexts; ++i) {
      const std::string text = TextNumber(i);
      ASSERT_EQ(pool.Get(static_cast<uint32_t>(i)), text) << i;
      ASSERT_EQ(pool.Find(text, StringPool::Hash(text)), static_cast<uint32_t>(i)) << i;
    }
    const std::string absent = "absent";
    EXPECT_EQ(pool.Find(absent, StringPool::Hash(absent)), StringPool::kNotFound);
    pool.Clear();
    EXPECT_EQ(pool.size(), 0u);
    const std::string first = TextNumber(1);
    EXPECT_EQ(pool.Find(first, StringPool::Hash(first)), StringPool::kNotFound);
  }
  StringPool moved = std::move(pool);
  EXPECT_EQ(moved.Intern("a"), 0u);
  EXPECT_EQ(moved.Get(0), "a");
}

// Recoding a few texts takes each one's slot out of the table and puts its new bytes in;
// recoding many fills the table again. Either way the other texts, those that shared a
// run of slots with a recoded one included, must stay findable.
TEST(StringPool, RecodeKeepsIdsAndFindsTheNewTextsOnly) {
  struct Case {
    const char* name;
    int every;  // recode every n-th text from `first` on
    uint32_t first;
  } cases[] = {{"every text", 1, 0},
               {"every third after 1000", 3, 1000},
               {"every hundredth after 20000", 100, 20000},
               {"none", 0, 0}};
  for (const Case& c : cases) {
    StringPool pool;
    constexpr int kTexts = 30000;
    for (int i = 0; i < kTexts; ++i) pool.Intern("t" + std::to_string(i));
    auto recoded = [&](int i) {
      return c.every > 0 && static_cast<uint32_t>(i) >= c.first && i % c.every == 0;
    };
    std::string out;
    pool.RecodeFrom(c.first, [&](std::string_view text) -> const std::string* {
      const int i = std::stoi(std::string(text.substr(1)));
      if (!recoded(i)) return nullptr;
      out = "recoded " + std::to_string(i);
      return &out;
    });
    ASSERT_EQ(pool.size(), static_cast<size_t>(kTexts)) << c.name;
    for (int i = 0; i < kTexts; ++i) {
      const std::string old_text = "t" + std::to_string(i);
      const std::string new_text = "recoded " + std::to_string(i);
      const std::string& now = recoded(i) ? new_text : old_text;
      const std::string& gone = recoded(i) ? old_text : new_text;
      ASSERT_EQ(pool.Get(static_cast<uint32_t>(i)), now) << c.name << " " << i;
      ASSERT_EQ(pool.Find(now, StringPool::Hash(now)), static_cast<uint32_t>(i)) << c.name;
      ASSERT_EQ(pool.Find(gone, StringPool::Hash(gone)), StringPool::kNotFound) << c.name;
      ASSERT_EQ(pool.Intern(now), static_cast<uint32_t>(i)) << c.name;
    }
    EXPECT_EQ(pool.Intern("new"), static_cast<uint32_t>(kTexts)) << c.name;
  }
}

// With shared reads on, readers look texts up while one thread interns more and the
// table grows under them (the tables it leaves freed whenever no reader is in one): each
// text interned before a reader started is found with its
// id, and whatever else a reader finds has the right id too.
TEST(StringPool, FindsWhileAnotherThreadInterns) {
  StringPool pool;
  constexpr int kBefore = 5000, kTexts = 300000;
  for (int i = 0; i < kBefore; ++i) pool.Intern(TextNumber(i));
  pool.set_shared_reads(true);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      for (int pass = 0; !done.load() || pass < 2; ++pass) {
        StringPool::Reading reading(pool);
        for (int i = r; i < kTexts; i += 7) {
          const std::string text = TextNumber(i);
          const uint32_t id = pool.Find(text, StringPool::Hash(text));
          if (id == StringPool::kNotFound ? i < kBefore : id != static_cast<uint32_t>(i)) {
            wrong.fetch_add(1);
          } else if (id != StringPool::kNotFound && pool.Get(id) != text) {
            wrong.fetch_add(1);
          }
        }
      }
    });
  }
  for (int i = kBefore; i < kTexts; ++i) {
    // Now and then the table grows by several doublings at once, as an import's piece
    // reserves room for its texts.
    if (i % 60000 == 0) pool.Reserve(static_cast<size_t>(i) * 3);
    pool.Intern(TextNumber(i));
    if (i % 1000 == 0) pool.FreeUnreadTables();
  }
  done.store(true);
  for (std::thread& t : readers) t.join();
  pool.set_shared_reads(false);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(pool.size(), static_cast<size_t>(kTexts));
}

}  // namespace
}  // namespace engine
