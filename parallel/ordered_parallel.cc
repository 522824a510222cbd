#include "parallel/ordered_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace parallel::internal {

namespace {

// The state the workers and the consumer share, under `mu`.
struct Schedule {
  Schedule(int count_in, int window_in)
      : count(count_in), window(window_in), ready(window_in, false), failures(window_in) {}

  const int count, window;
  std::mutex mu;
  std::condition_variable work_cv, done_cv;
  int next = 0;      // the next piece a worker takes
  int consumed = 0;  // pieces whose consume has returned
  bool stop = false;
  std::vector<bool> ready;                   // by slot: its piece is produced
  std::vector<std::exception_ptr> failures;  // by slot: what producing it threw
};

using Produce = std::function<void(int, int, const std::function<void()>&)>;

void Work(Schedule& s, int worker, const Produce& produce) {
  for (;;) {
    int k;
    {
      std::unique_lock<std::mutex> lock(s.mu);
      // Piece k may start once piece k - window, in the same slot, is consumed.
      s.work_cv.wait(lock,
                     [&] { return s.stop || s.next >= s.count || s.next < s.consumed + s.window; });
      if (s.stop || s.next >= s.count) return;
      k = s.next++;
    }
    // Marks piece k produced, once: its slot may hold a later piece soon after.
    bool handed_over = false;
    auto hand_over = [&](std::exception_ptr failure) {
      if (handed_over) return;
      handed_over = true;
      std::lock_guard<std::mutex> lock(s.mu);
      s.failures[static_cast<size_t>(k % s.window)] = std::move(failure);
      s.ready[static_cast<size_t>(k % s.window)] = true;
      s.done_cv.notify_all();
    };
    const std::function<void()> done = [&] { hand_over(nullptr); };
    std::exception_ptr failure;
    try {
      produce(worker, k, done);
    } catch (...) {
      failure = std::current_exception();
    }
    hand_over(std::move(failure));
  }
}

// Stops the workers and joins them when the consumer is done, however it leaves.
class Workers {
 public:
  explicit Workers(Schedule& s) : s_(s) {}
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(s_.mu);
      s_.stop = true;
    }
    s_.work_cv.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts up to `n` workers; returns how many started.
  int Start(int n, const Produce& produce) {
    try {
      threads_.reserve(static_cast<size_t>(n));
    } catch (...) {
      return 0;
    }
    for (int i = 0; i < n; ++i) {
      try {
        threads_.emplace_back(Work, std::ref(s_), i, std::cref(produce));
      } catch (...) {
        break;  // no thread or no memory for one: go on with those that run
      }
    }
    return static_cast<int>(threads_.size());
  }

 private:
  Schedule& s_;
  std::vector<std::thread> threads_;
};

}  // namespace

void RunOrderedSlots(int count, int threads, int window, const Produce& produce,
                     const std::function<bool(int k)>& consume) {
  threads = std::min(threads, count);
  Schedule s(count, window);
  Workers workers(s);
  if (threads < 2 || workers.Start(threads, produce) == 0) {
    const std::function<void()> nothing = [] {};
    for (int k = 0; k < count; ++k) {
      produce(0, k, nothing);
      if (!consume(k)) return;
    }
    return;
  }
  for (int k = 0; k < count; ++k) {
    const size_t slot = static_cast<size_t>(k % window);
    {
      std::unique_lock<std::mutex> lock(s.mu);
      s.done_cv.wait(lock, [&] { return s.ready[slot]; });
      if (s.failures[slot]) std::rethrow_exception(s.failures[slot]);
    }
    if (!consume(k)) return;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.ready[slot] = false;
      s.consumed = k + 1;
    }
    // One more piece may start: waking every waiting worker for it costs this thread.
    s.work_cv.notify_one();
  }
}

}  // namespace parallel::internal
