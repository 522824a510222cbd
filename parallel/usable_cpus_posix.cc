/*
 * Counts the CPUs the calling thread may use, else the hardware threads.
 */
#include <sched.h>

#include <algorithm>
#include <thread>

#include "parallel/usable_cpus.h"

namespace parallel {

int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // hardware_concurrency() may return 0 for unknown, hence the floor of 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace parallel
