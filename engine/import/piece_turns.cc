/*
 * Runs turns one at a time on threads calling Ready, with one mutex guarding the state but
 * released during each turn.
 */
#include "engine/import/piece_turns.h"

#include <utility>

namespace engine {

PieceTurns::PieceTurns(int window, std::function<bool(int k)> turn)
    : window_(window), turn_(std::move(turn)), ready_(static_cast<size_t>(window), 0) {}

void PieceTurns::Ready(int k) {
  std::unique_lock<std::mutex> lock(mu_);
  ready_[static_cast<size_t>(k % window_)] = 1;
  if (taking_ || ended_ || done_ != k) return;
  taking_ = true;
  for (int next = k;;) {
    ready_[static_cast<size_t>(next % window_)] = 0;
    lock.unlock();
    const bool taken = turn_(next);
    lock.lock();
    // A refused piece counts too: if 3 is refused, WaitFor(3) is true, WaitFor(4) false.
    done_ = next + 1;
    if (!taken) ended_ = true;
    done_cv_.notify_all();
    next = done_;
    // The lock stays held until taking_ clears, so a piece readied meanwhile is taken here or by
    // its own thread.
    if (ended_ || !ready_[static_cast<size_t>(next % window_)]) break;
  }
  taking_ = false;
}

bool PieceTurns::WaitFor(int k) {
  std::unique_lock<std::mutex> lock(mu_);
  done_cv_.wait(lock, [&] { return done_ > k || ended_; });
  return done_ > k;
}

void PieceTurns::End() {
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  done_cv_.notify_all();
}

}  // namespace engine
