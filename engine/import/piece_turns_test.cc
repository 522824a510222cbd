#include "engine/import/piece_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Pieces on as many threads as pieces, started in reverse order, each appending its
// number in its turn: the turns come in piece order whatever the threads do.
TEST(PieceTurns, ComeInPieceOrder) {
  constexpr int kPieces = 12;
  PieceTurns turns;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int k = kPieces - 1; k >= 0; --k) {
    threads.emplace_back([&, k] {
      ASSERT_TRUE(turns.WaitFor(k));
      order.push_back(k);
      turns.Finish(k);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(order.size(), static_cast<size_t>(kPieces));
  for (int k = 0; k < kPieces; ++k) EXPECT_EQ(order[static_cast<size_t>(k)], k);
}

// Ending the turns after a piece releases the pieces waiting after it, at once or later,
// and leaves the turns before it and its own as they were; ending them after -1 (the
// consumer failing) releases every piece that has not had its turn.
TEST(PieceTurns, EndingThemReleasesEveryLaterWaiter) {
  const struct {
    const char* name;
    int end_after;
    int finished;  // pieces that have had their turn when the turns end
  } cases[] = {
      {"after the piece in turn", 3, 3},
      {"after a piece still to come", 5, 3},
      {"after none", -1, 3},
  };
  for (const auto& c : cases) {
    PieceTurns turns;
    for (int k = 0; k < c.finished; ++k) {
      ASSERT_TRUE(turns.WaitFor(k)) << c.name;
      turns.Finish(k);
    }
    // A waiter past the end, blocked when the turns end or coming after.
    const int later = std::max(c.end_after, c.finished) + 2;
    std::atomic<int> blocked_result{-1};
    std::thread blocked([&] { blocked_result = turns.WaitFor(later) ? 1 : 0; });
    turns.EndAfter(c.end_after);
    blocked.join();
    EXPECT_EQ(blocked_result, 0) << c.name;
    EXPECT_FALSE(turns.WaitFor(c.end_after + 1)) << c.name;
    if (c.end_after >= c.finished) {
      EXPECT_TRUE(turns.WaitFor(c.finished)) << c.name;
    }
    for (int k = 0; k <= c.finished && k <= c.end_after; ++k) {
      EXPECT_TRUE(turns.WaitFor(k)) << c.name << " " << k;
    }
  }
}

}  // namespace
}  // namespace engine
