// A preloaded library that makes thread starts fail, as when a process reaches its limit
// of threads, so that tests can check that a run still writes the same workbook with
// fewer threads (tests/resources_test.cc).
//
// Settings (environment):
//   FAULT_THREAD_AT    the 1-based number of the pthread_create call to fail (EAGAIN)
//   FAULT_THREAD_FROM  every pthread_create from this 1-based number on fails
//   FAULT_COUNT_FILE   where the counts are added at exit: "threads N" started (or
//                      refused) and "running N", those whose start routine has not
//                      returned, which a run must have joined by then
// A setting that is absent or 0 fails nothing; the calls are counted all the same.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static long g_thread_at, g_thread_from;
static const char* g_count_file;
static long g_threads;
static long g_running;

static long Setting(const char* name) {
  const char* v = getenv(name);
  return v ? strtol(v, NULL, 10) : 0;
}

__attribute__((constructor)) static void Init(void) {
  g_thread_at = Setting("FAULT_THREAD_AT");
  g_thread_from = Setting("FAULT_THREAD_FROM");
  g_count_file = getenv("FAULT_COUNT_FILE");
}

__attribute__((destructor)) static void WriteCount(void) {
  if (!g_count_file || !*g_count_file) return;
  FILE* f = fopen(g_count_file, "a");
  if (!f) return;
  fprintf(f, "threads %ld\nrunning %ld\n", __atomic_load_n(&g_threads, __ATOMIC_SEQ_CST),
          __atomic_load_n(&g_running, __ATOMIC_SEQ_CST));
  fclose(f);
}

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// A started thread's routine, run between the counts of running threads.
struct Start {
  void* (*start)(void*);
  void* arg;
};

static void* Counted(void* p) {
  struct Start s = *(struct Start*)p;
  free(p);
  void* result = s.start(s.arg);
  __atomic_sub_fetch(&g_running, 1, __ATOMIC_SEQ_CST);
  return result;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  static CreateFn real;
  if (!real) real = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
  long n = __atomic_add_fetch(&g_threads, 1, __ATOMIC_SEQ_CST);
  if ((g_thread_at > 0 && n == g_thread_at) || (g_thread_from > 0 && n >= g_thread_from)) {
    return EAGAIN;
  }
  struct Start* s = malloc(sizeof *s);
  if (!s) return EAGAIN;
  s->start = start;
  s->arg = arg;
  __atomic_add_fetch(&g_running, 1, __ATOMIC_SEQ_CST);
  int rc = real(thread, attr, Counted, s);
  if (rc != 0) {
    __atomic_sub_fetch(&g_running, 1, __ATOMIC_SEQ_CST);
    free(s);
  }
  return rc;
}
