#include "parallel/ordered_parallel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Thread starts fail from the n-th call on while this is above 0, as when a process
// reaches its limit of threads.
std::atomic<int> g_fail_thread_from{0};
std::atomic<int> g_thread_starts{0};

}  // namespace

// Stands in front of the C library's pthread_create, which std::thread calls.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const int from = g_fail_thread_from.load();
  if (from > 0 && ++g_thread_starts >= from) return EAGAIN;
  return real(thread, attr, start, arg);
}

namespace parallel {
namespace {

struct Piece {
  int value = -1;
  int leftover = -1;  // what consume left in the slot
};

int Value(int k) { return k * 7 + 3; }

// What one run saw: the values consumed in order, and the produce calls.
struct Seen {
  std::vector<int> consumed;
  std::vector<int> produced_per_piece;
  bool all_on_caller = true;
};

Seen RunPieces(int count, int threads, int window, int stop_after = -1) {
  Seen seen;
  seen.produced_per_piece.assign(static_cast<size_t>(count), 0);
  std::mutex mu;
  const std::thread::id caller = std::this_thread::get_id();
  RunOrdered<Piece>(
      count, threads, window,
      [&](int worker, int k, Piece& piece) {
        EXPECT_GE(worker, 0);
        EXPECT_LT(worker, std::max(threads, 1));
        piece.value = Value(k);
        std::lock_guard<std::mutex> lock(mu);
        ++seen.produced_per_piece[static_cast<size_t>(k)];
        if (std::this_thread::get_id() != caller) seen.all_on_caller = false;
      },
      [&](int k, Piece& piece) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(piece.value, Value(k)) << "piece " << k;
        seen.consumed.push_back(piece.value);
        return k != stop_after;
      });
  return seen;
}

std::vector<int> Expected(int count) {
  std::vector<int> v;
  for (int k = 0; k < count; ++k) v.push_back(Value(k));
  return v;
}

TEST(OrderedParallelTest, ConsumesEveryPieceOnceInOrder) {
  struct {
    int count, threads, window;
  } cases[] = {{0, 4, 4},  {1, 4, 8},   {5, 1, 1}, {5, 0, 3},    {64, 2, 1},
               {64, 4, 2}, {64, 8, 16}, {3, 8, 8}, {200, 6, 12}, {200, 3, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", threads " + std::to_string(c.threads) +
                 ", window " + std::to_string(c.window));
    Seen seen = RunPieces(c.count, c.threads, c.window);
    EXPECT_EQ(seen.consumed, Expected(c.count));
    EXPECT_EQ(seen.produced_per_piece, std::vector<int>(static_cast<size_t>(c.count), 1));
    if (c.threads <= 1) {
      EXPECT_TRUE(seen.all_on_caller);
    }
  }
}

// At most `window` pieces exist at once, the one being consumed included, however fast
// the workers.
TEST(OrderedParallelTest, KeepsAtMostWindowPiecesAhead) {
  for (int window : {1, 2, 5}) {
    std::atomic<int> alive{0}, most{0};
    RunOrdered<Piece>(
        100, 8, window,
        [&](int, int, Piece&) {
          int now = ++alive;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
        },
        [&](int k, Piece&) {
          if (k % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          --alive;
          return true;
        });
    EXPECT_LE(most.load(), window) << "window " << window;
    EXPECT_GE(most.load(), 1);
  }
}

// produce finds in its slot what consume left in piece k - window, at any thread count.
TEST(OrderedParallelTest, HandsBackWhatConsumeLeft) {
  constexpr int kWindow = 3;
  for (int threads : {1, 4}) {
    std::vector<int> leftovers(40, -2);
    RunOrdered<Piece>(
        40, threads, kWindow,
        [&](int, int k, Piece& piece) {
          leftovers[static_cast<size_t>(k)] = piece.leftover;
          piece.value = Value(k);
        },
        [&](int k, Piece& piece) {
          piece.leftover = k;
          return true;
        });
    for (int k = 0; k < 40; ++k) {
      int expected = k < kWindow ? -1 : k - kWindow;
      EXPECT_EQ(leftovers[static_cast<size_t>(k)], expected)
          << "threads " << threads << ", piece " << k;
    }
  }
}

TEST(OrderedParallelTest, StopsWhenConsumeSaysSo) {
  for (int threads : {1, 2, 8}) {
    Seen seen = RunPieces(100, threads, 4, /*stop_after=*/5);
    EXPECT_EQ(seen.consumed, Expected(6)) << "threads " << threads;
    // Pieces in flight may be produced and dropped, but never beyond the window.
    for (size_t k = 5 + 4; k < seen.produced_per_piece.size(); ++k) {
      EXPECT_EQ(seen.produced_per_piece[k], 0) << "threads " << threads << ", piece " << k;
    }
  }
}

// A failure in piece k surfaces when k's turn comes, after pieces 0..k-1 are consumed; a
// failure in a piece past a stop is never seen.
TEST(OrderedParallelTest, ThrowsAProduceFailureInItsTurn) {
  struct {
    int threads, throw_at, stop_after;
    bool throws;
    int consumed;
  } cases[] = {{1, 7, -1, true, 7}, {4, 7, -1, true, 7}, {4, 0, -1, true, 0},
               {1, 9, 6, false, 7}, {4, 9, 6, false, 7}, {4, 8, 6, false, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", throw at " +
                 std::to_string(c.throw_at));
    std::vector<int> consumed;
    bool thrown = false;
    try {
      RunOrdered<Piece>(
          50, c.threads, 4,
          [&](int, int k, Piece& piece) {
            if (k == c.throw_at) throw std::runtime_error("piece " + std::to_string(k));
            piece.value = k;
          },
          [&](int k, Piece&) {
            consumed.push_back(k);
            return k != c.stop_after;
          });
    } catch (const std::runtime_error& e) {
      thrown = true;
      EXPECT_EQ(std::string(e.what()), "piece " + std::to_string(c.throw_at));
    }
    EXPECT_EQ(thrown, c.throws);
    EXPECT_EQ(consumed.size(), static_cast<size_t>(c.consumed));
  }
}

TEST(OrderedParallelTest, AConsumeFailureStopsTheWorkers) {
  std::atomic<int> produced{0};
  EXPECT_THROW(RunOrdered<Piece>(
                   1000, 4, 4, [&](int, int, Piece&) { ++produced; },
                   [&](int k, Piece&) -> bool {
                     if (k == 3) throw std::bad_alloc();
                     return true;
                   }),
               std::bad_alloc);
  EXPECT_LE(produced.load(), 3 + 4);
}

// Threads that cannot start mean fewer workers, down to none: the calling thread then
// produces every piece, and the pieces are the same.
TEST(OrderedParallelTest, RunsWithTheThreadsThatStart) {
  struct {
    int fail_from;  // the first thread start that fails
    bool all_on_caller;
  } cases[] = {{1, true}, {2, false}, {4, false}};
  for (const auto& c : cases) {
    g_thread_starts = 0;
    g_fail_thread_from = c.fail_from;
    Seen seen = RunPieces(120, 6, 8);
    g_fail_thread_from = 0;
    EXPECT_EQ(seen.consumed, Expected(120)) << "failing from start " << c.fail_from;
    EXPECT_EQ(seen.produced_per_piece, std::vector<int>(120, 1));
    EXPECT_EQ(seen.all_on_caller, c.all_on_caller) << "failing from start " << c.fail_from;
    EXPECT_GE(g_thread_starts.load(), c.fail_from) << "the shim saw no thread start";
  }
}

// A piece handed over early is consumed while its producer goes on: each producer here
// waits, after done(), until its own piece has been consumed, which without the hand-over
// would never come (the wait gives up after ten seconds rather than hang the test).
TEST(OrderedParallelTest, AHandedOverPieceIsConsumedWhileItsProducerGoesOn) {
  constexpr int kCount = 40;
  std::atomic<int> consumed{0};
  std::atomic<int> gave_up{0};
  std::vector<int> values;
  RunOrderedEarly<Piece>(
      kCount, 4, 5,
      [&](int, int k, Piece& piece, const std::function<void()>& done) {
        piece.value = Value(k);
        done();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (consumed.load() <= k) {
          if (std::chrono::steady_clock::now() > limit) {
            gave_up.fetch_add(1);
            return;
          }
          std::this_thread::yield();
        }
      },
      [&](int k, Piece& piece) {
        values.push_back(piece.value);
        consumed.store(k + 1);
        return true;
      });
  EXPECT_EQ(gave_up.load(), 0);
  EXPECT_EQ(values, Expected(kCount));
}

}  // namespace
}  // namespace parallel
