// A preloaded library that makes one large allocation find no memory, so that tests can
// check that a run then fails cleanly (tests/resources_test.cc). It calls the C library's
// allocator directly, so it cannot be used with a sanitizer's allocator.
//
// Settings (environment):
//   FAULT_ALLOC_AT    the 1-based number of the large allocation to fail (malloc, calloc or
//                     realloc returning NULL with ENOMEM)
//   FAULT_ALLOC_MIN   what counts as large, in bytes (default 1 MiB)
//   FAULT_COUNT_FILE  where the count is added at exit: "allocations N"
// A setting that is absent or 0 fails nothing; the calls are counted all the same.
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);

static long g_alloc_at;
static size_t g_alloc_min = 1 << 20;
static const char* g_count_file;
static long g_allocations;

__attribute__((constructor)) static void Init(void) {
  const char* at = getenv("FAULT_ALLOC_AT");
  g_alloc_at = at ? strtol(at, NULL, 10) : 0;
  const char* min = getenv("FAULT_ALLOC_MIN");
  if (min && strtol(min, NULL, 10) > 0) g_alloc_min = (size_t)strtol(min, NULL, 10);
  g_count_file = getenv("FAULT_COUNT_FILE");
}

__attribute__((destructor)) static void WriteCount(void) {
  if (!g_count_file || !*g_count_file) return;
  FILE* f = fopen(g_count_file, "a");
  if (!f) return;
  fprintf(f, "allocations %ld\n", __atomic_load_n(&g_allocations, __ATOMIC_SEQ_CST));
  fclose(f);
}

// True when this allocation of `size` bytes is the one to fail.
static int Strike(size_t size) {
  if (size < g_alloc_min) return 0;
  long n = __atomic_add_fetch(&g_allocations, 1, __ATOMIC_SEQ_CST);
  if (g_alloc_at <= 0 || n != g_alloc_at) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return Strike(size) ? NULL : __libc_malloc(size); }

void* calloc(size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) total = (size_t)-1;
  return Strike(total) ? NULL : __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) { return Strike(size) ? NULL : __libc_realloc(p, size); }
