// Giving back to the system the memory of a large array's front while its back is still
// read: a table of a million lines reads its sums and lines once, in order, while it makes
// the cells and the definition from them, and need not hold both whole.
#ifndef ENGINE_PIVOT_RELEASE_PAGES_H_
#define ENGINE_PIVOT_RELEASE_PAGES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace engine::pivot {

// Gives the whole pages inside the `bytes` from `data` back to the system: what they held
// reads as zero bytes, and writing there takes fresh pages. Elsewhere than Linux nothing
// goes back before the memory is freed.
inline void ReleaseRange(void* data, size_t bytes) {
#ifdef __linux__
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t lo = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t hi = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
#else
  (void)data;
  (void)bytes;
#endif
}

// Gives the whole pages of `v`'s elements below `end` back to the system, from where the
// last call stopped (`*released`, in bytes from the start; 0 at first). Those elements
// are not to be read again: they read as zero bytes. The vector still owns the memory
// and frees it as usual. Elsewhere than Linux nothing goes back before the vector is
// freed.
template <class T>
void ReleasePages(std::vector<T>& v, size_t end, size_t* released) {
#ifdef __linux__
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(v.data());
  const uintptr_t lo = (base + *released + page - 1) & ~(page - 1);
  const uintptr_t hi = (base + end * sizeof(T)) & ~(page - 1);
  if (hi <= lo) return;
  madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
  *released = hi - base;
#else
  (void)v;
  (void)end;
  (void)released;
#endif
}

// Lines are read in blocks of this many; what no later line needs goes back at the start
// of each block.
constexpr size_t kReleaseBlock = 4096;

// For each block of kReleaseBlock of the `lines`, the lowest index of another array that
// a line of the block or after it still reads: `first_read(line)` gives a line's lowest
// index, or `none` for a line that reads none; a block that no line needs gets `none`.
template <class Line, class FirstRead>
std::vector<uint32_t> FirstNeededPerBlock(const std::vector<Line>& lines, uint32_t none,
                                          FirstRead first_read) {
  std::vector<uint32_t> needed((lines.size() + kReleaseBlock - 1) / kReleaseBlock);
  uint32_t low = none;
  for (size_t i = lines.size(); i-- > 0;) {
    low = std::min(low, first_read(lines[i]));
    if (i % kReleaseBlock == 0) needed[i / kReleaseBlock] = low;
  }
  return needed;
}

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_RELEASE_PAGES_H_
