// Pieces of work produced on a few threads and consumed in order on the calling thread.
//
// RunOrdered<Piece>(count, threads, window, produce, consume) calls
// produce(worker, k, piece) for every k in 0..count-1 on up to `threads` worker threads,
// and consume(k, piece) for each k in increasing order on the calling thread. Piece k
// starts only once consume has returned for piece k - window: at most `window` pieces
// exist at a time, the one being consumed included, so memory stays bounded whatever
// `count` is, and consume(k) may prepare what piece k + window needs. consume returns
// false to stop: no later piece is consumed, and pieces already in flight are dropped.
//
// Pieces live in `window` slots that are used again: produce(worker, k, piece) receives
// what consume left in piece k - window (buffers to reuse, or a default Piece), and must
// fill it wholly. `worker` is below `threads`: per-thread state can live in an array
// indexed by it, and only one thread uses an index at a time.
//
// A worker thread that cannot start (no threads left, no memory for its stack) means
// fewer workers; when none starts, the calling thread produces each piece itself just
// before consuming it. The pieces consumed are the same whatever the number of threads.
//
// An exception thrown by produce for piece k is thrown on the calling thread when piece
// k's turn to be consumed comes (so a failure after a stop is never seen). An exception
// from produce or consume stops the workers, which are joined before it propagates.
//
// RunOrderedEarly is the same with produce(worker, k, piece, done): calling done() hands
// the piece over to be consumed before produce returns, so that produce may go on with
// other work (on other pieces' behalf, say) without holding its consumption up. After
// done(), consume may come to the piece at any time: produce changes it no more, unless
// under a lock of its own that consume waits on, and throws nothing.
#ifndef PARALLEL_ORDERED_PARALLEL_H_
#define PARALLEL_ORDERED_PARALLEL_H_

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "parallel/usable_cpus.h"

namespace parallel {

namespace internal {

// The scheduling, apart from the piece type: produce(worker, k) fills slot k % window,
// consume(k) uses it.
// produce(worker, k, done) may call done() to hand piece k over before it returns.
void RunOrderedSlots(
    int count, int threads, int window,
    const std::function<void(int worker, int k, const std::function<void()>& done)>& produce,
    const std::function<bool(int k)>& consume);

}  // namespace internal

template <typename Piece, typename Produce, typename Consume>
void RunOrderedEarly(int count, int threads, int window, Produce&& produce, Consume&& consume) {
  if (count <= 0) return;
  if (window < 1) window = 1;
  std::vector<Piece> slots(static_cast<size_t>(window));
  internal::RunOrderedSlots(
      count, threads, window,
      [&](int worker, int k, const std::function<void()>& done) {
        produce(worker, k, slots[static_cast<size_t>(k % window)], done);
      },
      [&](int k) { return consume(k, slots[static_cast<size_t>(k % window)]); });
}

// RunOrdered is RunOrderedEarly whose pieces are handed over when produce returns.
template <typename Piece, typename Produce, typename Consume>
void RunOrdered(int count, int threads, int window, Produce&& produce, Consume&& consume) {
  RunOrderedEarly<Piece>(
      count, threads, window,
      [&](int worker, int k, Piece& piece, const std::function<void()>&) {
        produce(worker, k, piece);
      },
      std::forward<Consume>(consume));
}

// Calls work(k) for every k in 0..count-1 on up to `threads` threads, with nothing
// consumed: each piece writes only what is its own. Pieces start in increasing k, so with
// one thread piece k is done before piece k + 1 begins.
template <typename Work>
void ForEachPiece(int count, int threads, const Work& work) {
  RunOrdered<char>(
      count, threads, count, [&](int, int k, char&) { work(k); }, [](int, char&) { return true; });
}

// Calls work(k, first, last) for the pieces [first, last) of [0, n), `piece` long (the
// last one shorter), as ForEachPiece does, on at most `most_threads` threads.
template <typename Work>
void ForEachRange(size_t n, size_t piece, int most_threads, const Work& work) {
  const int count = static_cast<int>((n + piece - 1) / piece);
  ForEachPiece(count, WorkersFor(count, most_threads), [&](int k) {
    const size_t first = static_cast<size_t>(k) * piece;
    work(k, first, std::min(n, first + piece));
  });
}

}  // namespace parallel

#endif  // PARALLEL_ORDERED_PARALLEL_H_
