#include "engine/import/piece_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Pieces made ready on as many threads as pieces, started in reverse order: the turns
// come in piece order whatever the threads do, each once, and no thread waits for one.
TEST(PieceTurns, ComeInPieceOrderOnWhicheverThread) {
  constexpr int kPieces = 12;
  std::vector<int> order;
  PieceTurns turns(kPieces, [&](int k) {
    order.push_back(k);
    return true;
  });
  std::vector<std::thread> threads;
  for (int k = kPieces - 1; k >= 0; --k) {
    threads.emplace_back([&, k] { turns.Ready(k); });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kPieces; ++k) EXPECT_TRUE(turns.WaitFor(k));
  ASSERT_EQ(order.size(), static_cast<size_t>(kPieces));
  for (int k = 0; k < kPieces; ++k) EXPECT_EQ(order[static_cast<size_t>(k)], k);
}

// A refused piece, or the turns ended from outside, stops every later turn, even of a
// piece already ready, and releases whoever waits for one; the turns before are kept.
TEST(PieceTurns, ARefusalOrAnEndStopsTheLaterTurns) {
  const struct {
    const char* name;
    int refused;     // the piece whose turn refuses it, -1: none
    int end_before;  // End() before this piece is made ready, -1: never
    int had;         // turns had
  } cases[] = {
      {"piece 3 refused", 3, -1, 4},
      {"the first piece refused", 0, -1, 1},
      {"ended before piece 2 is ready", -1, 2, 2},
  };
  for (const auto& c : cases) {
    constexpr int kPieces = 8;
    std::atomic<int> had{0};
    PieceTurns turns(kPieces, [&](int k) {
      had.fetch_add(1);
      return k != c.refused;
    });
    // Waiting, from before the turns stop, for a turn that never comes.
    std::atomic<int> waited{-1};
    std::thread waiter([&] { waited = turns.WaitFor(kPieces - 1) ? 1 : 0; });
    // Piece 6 is ready early: its turn must not run once the turns stop.
    turns.Ready(6);
    for (int k = 0; k < kPieces; ++k) {
      if (k == c.end_before) turns.End();
      if (k != 6) turns.Ready(k);
    }
    waiter.join();
    EXPECT_EQ(waited, 0) << c.name;
    EXPECT_EQ(had, c.had) << c.name;
    for (int k = 0; k < kPieces; ++k) {
      EXPECT_EQ(turns.WaitFor(k), k < c.had) << c.name << " " << k;
    }
  }
}

}  // namespace
}  // namespace engine
