/*
 * Counts the set bits of the process's affinity mask, or else asks the standard library.
 */
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "parallel/usable_cpus.h"

namespace parallel {

int UsableCpus() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  // hardware_concurrency may return 0 when the count is unknown, so 1 is the floor.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace parallel
