#include "engine/pivot/icu_memory.h"

#include <malloc.h>  // the size of a heap block: malloc_usable_size, or _msize on Windows
#include <unicode/uclean.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace engine::pivot {

namespace {

// More than ICU allocates in a whole run (the root collation's entry, the locale cache,
// the item tailoring and its settings: some tens of kilobytes).
constexpr size_t kReserveSize = 256 * 1024;
constexpr size_t kAlign = alignof(std::max_align_t);

// Each block of the reserve: its size, then the block. Blocks are never reused: the
// reserve only bridges a shortage, it is no allocator of its own.
struct alignas(kAlign) BlockHeader {
  size_t size;
};

alignas(kAlign) unsigned char g_reserve[kReserveSize];
std::atomic<size_t> g_reserve_used{0};

bool InReserve(const void* p) {
  auto* byte = static_cast<const unsigned char*>(p);
  return byte >= g_reserve && byte < g_reserve + kReserveSize;
}

void* FromReserve(size_t size) {
  const size_t need = sizeof(BlockHeader) + (size + kAlign - 1) / kAlign * kAlign;
  size_t used = g_reserve_used.load();
  do {
    if (need > kReserveSize - used) return nullptr;
  } while (!g_reserve_used.compare_exchange_weak(used, used + need));
  auto* header = reinterpret_cast<BlockHeader*>(g_reserve + used);
  header->size = size;
  return header + 1;
}

size_t SizeOf(void* p) {
  if (InReserve(p)) return (static_cast<BlockHeader*>(p) - 1)->size;
#ifdef _WIN32
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

void* Allocate(const void*, size_t size) {
  void* p = std::malloc(size);
  return p ? p : FromReserve(size);
}

void Free(const void*, void* p) {
  if (!InReserve(p)) std::free(p);
}

void* Reallocate(const void* context, void* p, size_t size) {
  if (!p) return Allocate(context, size);  // nothing to move (and _msize refuses null)
  if (!InReserve(p)) {
    if (void* grown = std::realloc(p, size)) return grown;
  }
  // Moved into a new block (from the heap or the reserve), the old one given back.
  void* moved = Allocate(context, size);
  if (!moved) return nullptr;
  std::memcpy(moved, p, std::min(SizeOf(p), size));
  Free(context, p);
  return moved;
}

bool Install() {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, Allocate, Reallocate, Free, &status);
  return U_SUCCESS(status);
}

}  // namespace

void UseIcuMemoryReserve() { [[maybe_unused]] static const bool installed = Install(); }

}  // namespace engine::pivot
