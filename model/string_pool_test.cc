#include "model/string_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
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

// An entry holds a length below 65,535 itself and a longer text's length before its
// bytes: texts on either side of that read back whole, and are found and recoded.
TEST(StringPool, TextsOnEitherSideOfTheLongLengthReadBackWhole) {
  const size_t lengths[] = {0, 1, 65534, 65535, 65536, 70000, size_t{1} << 21};
  StringPool pool;
  auto text = [](size_t n, char c) {
    std::string t(n, c);
    if (n > 0) t.back() = '#';
    return t;
  };
  for (size_t n : lengths) pool.Intern(text(n, 'a'));
  pool.CompactLookup();
  std::string out;
  pool.RecodeFrom(0, [&](std::string_view t) -> const std::string* {
    if (t.size() % 2 == 0) return nullptr;
    out = text(t.size() + 1, 'b');
    return &out;
  });
  for (size_t i = 0; i < std::size(lengths); ++i) {
    const size_t n = lengths[i];
    const std::string now = n % 2 == 0 ? text(n, 'a') : text(n + 1, 'b');
    const uint32_t id = static_cast<uint32_t>(i);
    EXPECT_EQ(pool.Get(id), now) << n;
    EXPECT_EQ(pool.Find(now, StringPool::Hash(now)), id) << n;
    EXPECT_EQ(pool.Intern(now), id) << n;
  }
  EXPECT_EQ(pool.size(), std::size(lengths));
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

// After the lookup table is given back, texts met later keep the ids they had, new ones
// get the next ids, and no text is ever held twice: whether later texts are held or new,
// few or many (the small table grows), absent ones looked up (some not ruled out by the
// filter), or so many held ones met that the full table is built again.
TEST(StringPool, CompactLookupKeepsIdsAndHoldsEachTextOnce) {
  constexpr int kHeld = 30000;
  auto late = [](int i) { return "late " + std::to_string(i); };
  struct Case {
    const char* name;
    std::function<void(StringPool&)> after;  // what is done once the table is given back
    // Whether the full table is built again; unset when it depends on how many new texts
    // the filter happens not to rule out.
    std::optional<bool> full;
    int late_texts;  // late(0) .. late(n - 1) interned after
  } cases[] = {
      {"held texts met again, the first, middle and last",
       [](StringPool& pool) {
         for (int i : {0, 1, 2, kHeld / 2, kHeld - 1, 0, kHeld - 1}) {
           ASSERT_EQ(pool.Intern(TextNumber(i)), static_cast<uint32_t>(i)) << i;
         }
       },
       false, 0},
      {"new texts, each twice, the first held texts between",
       [&](StringPool& pool) {
         for (int i = 0; i < 5000; ++i) {
           ASSERT_EQ(pool.Intern(late(i)), static_cast<uint32_t>(kHeld + i)) << i;
           ASSERT_EQ(pool.Intern(TextNumber(i % 50)), static_cast<uint32_t>(i % 50)) << i;
           ASSERT_EQ(pool.Intern(late(i / 2)), static_cast<uint32_t>(kHeld + i / 2)) << i;
         }
       },
       std::nullopt, 5000},
      {"absent texts looked up",
       [](StringPool& pool) {
         for (int i = 0; i < 20000; ++i) {
           const std::string absent = "absent " + std::to_string(i);
           ASSERT_EQ(pool.Find(absent, StringPool::Hash(absent)), StringPool::kNotFound) << i;
         }
       },
       false, 0},
      {"every held text met again",
       [](StringPool& pool) {
         for (int i = kHeld - 1; i >= 0; --i) {
           ASSERT_EQ(pool.Intern(TextNumber(i)), static_cast<uint32_t>(i)) << i;
         }
       },
       true, 0},
      {"given back again after new texts",
       [&](StringPool& pool) {
         for (int i = 0; i < 100; ++i) pool.Intern(late(i));
         pool.CompactLookup();
         ASSERT_TRUE(pool.compact_lookup());
         ASSERT_EQ(pool.Intern(late(99)), static_cast<uint32_t>(kHeld + 99));
         ASSERT_EQ(pool.Intern(TextNumber(7)), 7u);
         for (int i = 100; i < 200; ++i) pool.Intern(late(i));
       },
       false, 200},
      {"room reserved for many more", [](StringPool& pool) { pool.Reserve(3 * kHeld); }, true, 0},
  };
  for (const Case& c : cases) {
    StringPool pool;
    for (int i = 0; i < kHeld; ++i) pool.Intern(TextNumber(i));
    pool.CompactLookup();
    ASSERT_TRUE(pool.compact_lookup()) << c.name;
    c.after(pool);
    if (HasFatalFailure()) FAIL() << c.name;
    if (c.full) {
      EXPECT_EQ(pool.compact_lookup(), !*c.full) << c.name;
    }
    const size_t texts = static_cast<size_t>(kHeld + c.late_texts);
    ASSERT_EQ(pool.size(), texts) << c.name;
    // Every text is found with its id, by Find and Intern, and the next new one follows.
    for (size_t id = 0; id < texts; ++id) {
      const int i = static_cast<int>(id);
      const std::string text = i < kHeld ? TextNumber(i) : late(i - kHeld);
      ASSERT_EQ(pool.Get(static_cast<uint32_t>(id)), text) << c.name << " " << id;
      ASSERT_EQ(pool.Find(text, StringPool::Hash(text)), id) << c.name << " " << id;
    }
    for (size_t id = texts; id-- > 0;) {
      const int i = static_cast<int>(id);
      const std::string text = i < kHeld ? TextNumber(i) : late(i - kHeld);
      ASSERT_EQ(pool.Intern(text), id) << c.name << " " << id;
    }
    EXPECT_EQ(pool.Intern("next"), texts) << c.name;
  }
}

// A pool cleared after its table was given back is a pool like a new one, and a
// recoding after it finds the recoded texts.
TEST(StringPool, ClearAndRecodeAfterCompactLookup) {
  StringPool pool;
  for (int i = 0; i < 5000; ++i) pool.Intern("t" + std::to_string(i));
  pool.CompactLookup();
  std::string out;
  pool.RecodeFrom(4000, [&](std::string_view text) -> const std::string* {
    out = "r" + std::string(text.substr(1));
    return &out;
  });
  EXPECT_EQ(pool.Find("r4500", StringPool::Hash("r4500")), 4500u);
  EXPECT_EQ(pool.Find("t4500", StringPool::Hash("t4500")), StringPool::kNotFound);
  EXPECT_EQ(pool.Intern("t3999"), 3999u);
  pool.CompactLookup();
  pool.Clear();
  EXPECT_FALSE(pool.compact_lookup());
  EXPECT_EQ(pool.Find("t1", StringPool::Hash("t1")), StringPool::kNotFound);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(pool.Intern("u" + std::to_string(i)), uint32_t(i));
  EXPECT_EQ(pool.Intern("u5"), 5u);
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
