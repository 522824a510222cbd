#include "engine/import/piece_turns.h"

#include <algorithm>

namespace engine {

bool PieceTurns::WaitFor(int k) {
  std::unique_lock<std::mutex> lock(mu_);
  turn_cv_.wait(lock, [&] { return done_ >= k || k > last_; });
  return k <= last_;
}

void PieceTurns::Finish(int k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = k + 1;
  }
  turn_cv_.notify_all();
}

void PieceTurns::EndAfter(int k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    last_ = std::min(last_, k);
  }
  turn_cv_.notify_all();
}

}  // namespace engine
