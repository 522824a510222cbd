/* Bytes and single-thread CPU time of one XML part at each libdeflate level, compressed in
 * the writer's pieces of 512 KB (each compressed on its own, as xlsx/raw_deflate.cc does).
 *
 *   L=${XDG_CACHE_HOME:-$HOME/.cache}/export-reports/libdeflate-1.14-1-crc32-linux
 *   cc -O2 bench/deflate_levels.c -I"$L/include" "$L/lib/libdeflate.a" -o deflate_levels
 *   unzip -o -q report.xlsx -d parts && ./deflate_levels parts/xl/worksheets/sheet1.xml
 */
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kPieceBytes = 512 * 1024, kMaxLevel = 6 };

static double CpuSeconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: deflate_levels PART.xml\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* in = malloc((size_t)size + 1);
  unsigned char* out = malloc(2 * kPieceBytes);
  if (!in || !out || fread(in, 1, (size_t)size, f) != (size_t)size) {
    fprintf(stderr, "deflate_levels: cannot read %s\n", argv[1]);
    return 1;
  }
  fclose(f);
  printf("%s: %ld bytes\n", argv[1], size);
  for (int level = 1; level <= kMaxLevel; ++level) {
    struct libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) return 1;
    size_t total = 0;
    double start = CpuSeconds();
    for (long at = 0; at < size; at += kPieceBytes) {
      size_t n = size - at < kPieceBytes ? (size_t)(size - at) : kPieceBytes;
      total += libdeflate_deflate_compress(c, in + at, n, out, 2 * kPieceBytes);
    }
    printf("level %d: %zu bytes, %.3f s\n", level, total, CpuSeconds() - start);
    libdeflate_free_compressor(c);
  }
  free(in);
  free(out);
  return 0;
}
