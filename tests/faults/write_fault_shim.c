// A preloaded library that makes one chosen file-system call on the report's output folder
// fail, so that tests can check that writing the workbook is all-or-nothing.
//
// Only calls on the output folder count: a descriptor is followed when it was opened by a
// path inside REPORT_OUTPUT_DIR (after symbolic links are resolved) or relative to a
// followed folder descriptor; link and rename calls count when their folder descriptor is
// followed or their path lies inside the folder. Reading the export, printing to stdout and
// stderr are left alone.
//
// Settings (environment):
//   FAULT_CALL   open, write, fsync, close, linkat or rename (open covers open and openat,
//                rename covers rename, renameat and renameat2)
//   FAULT_AT     the 1-based number of the call of that kind to fail; 0 only counts
//   FAULT_ERRNO  EIO (default), ENOSPC, EPERM, EXDEV, ... the error the failed call reports
//   FAULT_NOLINK 1: every linkat in the folder fails with EPERM, as on a file system
//                without hard links (these refusals are not counted as linkat calls);
//                such a file system has no unnamed files either: as FAULT_NOTMPFILE
//   FAULT_NOTMPFILE 1: opening an unnamed file (O_TMPFILE) in the folder fails with
//                EOPNOTSUPP, as on a file system without them (not counted as an open)
//   FAULT_COUNT_FILE  where the counts are written at exit, one "kind count" a line
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum Kind { kOpen, kWrite, kFsync, kClose, kLinkat, kRename, kKinds };
static const char* const kKindNames[kKinds] = {"open",  "write",  "fsync",
                                               "close", "linkat", "rename"};

static char g_dir[PATH_MAX];  // the resolved output folder, "" when unknown
static size_t g_dir_len;
static int g_fault_kind = -1;
static long g_fault_at;
static int g_fault_errno = EIO;
static int g_no_link;
static int g_no_tmpfile;
static const char* g_count_file;
static long g_counts[kKinds];

// Descriptors opened in the folder. Descriptor numbers of a small program stay small.
#define kMaxFd 4096
static unsigned char g_followed[kMaxFd];

// The next definition of `name` (libc's), looked up on first use.
#define REAL(name, type)   \
  static type real_##name; \
  if (!real_##name) real_##name = (type)dlsym(RTLD_NEXT, #name)

typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef int (*FdFn)(int);
typedef int (*LinkatFn)(int, const char*, int, const char*, int);
typedef int (*Renameat2Fn)(int, const char*, int, const char*, unsigned int);
typedef int (*RenameatFn)(int, const char*, int, const char*);
typedef int (*RenameFn)(const char*, const char*);

static int ParseErrno(const char* name) {
  static const struct {
    const char* name;
    int value;
  } kErrnos[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC},        {"EDQUOT", EDQUOT},
                 {"EPERM", EPERM}, {"EXDEV", EXDEV},          {"EMLINK", EMLINK},
                 {"EFBIG", EFBIG}, {"EACCES", EACCES},        {"EROFS", EROFS},
                 {"EINTR", EINTR}, {"EOPNOTSUPP", EOPNOTSUPP}};
  for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i) {
    if (strcmp(kErrnos[i].name, name) == 0) return kErrnos[i].value;
  }
  return EIO;
}

__attribute__((constructor)) static void Init(void) {
  const char* dir = getenv("REPORT_OUTPUT_DIR");
  if (dir && *dir && realpath(dir, g_dir)) g_dir_len = strlen(g_dir);
  const char* call = getenv("FAULT_CALL");
  for (int k = 0; call && k < kKinds; ++k) {
    if (strcmp(call, kKindNames[k]) == 0) g_fault_kind = k;
  }
  const char* at = getenv("FAULT_AT");
  g_fault_at = at ? strtol(at, NULL, 10) : 0;
  const char* err = getenv("FAULT_ERRNO");
  if (err && *err) g_fault_errno = ParseErrno(err);
  const char* no_link = getenv("FAULT_NOLINK");
  g_no_link = no_link && strcmp(no_link, "1") == 0;
  const char* no_tmpfile = getenv("FAULT_NOTMPFILE");
  g_no_tmpfile = g_no_link || (no_tmpfile && strcmp(no_tmpfile, "1") == 0);
  g_count_file = getenv("FAULT_COUNT_FILE");
}

__attribute__((destructor)) static void WriteCounts(void) {
  if (!g_count_file || !*g_count_file) return;
  FILE* f = fopen(g_count_file, "w");
  if (!f) return;
  for (int k = 0; k < kKinds; ++k) fprintf(f, "%s %ld\n", kKindNames[k], g_counts[k]);
  fclose(f);
}

static int InFolder(const char* path) {
  if (!g_dir_len || !path) return 0;
  char resolved[PATH_MAX];
  const char* p = path;
  // A path that does not exist yet is judged by its folder.
  if (realpath(path, resolved)) {
    p = resolved;
  } else {
    char copy[PATH_MAX];
    snprintf(copy, sizeof copy, "%s", path);
    char* slash = strrchr(copy, '/');
    if (!slash) return 0;
    *slash = 0;
    if (!realpath(*copy ? copy : "/", resolved)) return 0;
    p = resolved;
  }
  return strncmp(p, g_dir, g_dir_len) == 0 && (p[g_dir_len] == 0 || p[g_dir_len] == '/');
}

static int Followed(int fd) {
  return fd >= 0 && fd < kMaxFd && __atomic_load_n(&g_followed[fd], __ATOMIC_SEQ_CST);
}

static int AtFolder(int dirfd, const char* path) {
  if (path && path[0] == '/') return InFolder(path);
  if (dirfd == AT_FDCWD) return InFolder(path);
  return Followed(dirfd);
}

static void Follow(int fd, int in_folder) {
  if (fd >= 0 && fd < kMaxFd) __atomic_store_n(&g_followed[fd], in_folder != 0, __ATOMIC_SEQ_CST);
}

// Counts a call of `kind`; true when this one is to fail. The writer may call from more
// than one thread.
static int Strike(int kind) {
  long n = __atomic_add_fetch(&g_counts[kind], 1, __ATOMIC_SEQ_CST);
  return kind == g_fault_kind && g_fault_at > 0 && n == g_fault_at;
}

// An unnamed file refused as FAULT_NOTMPFILE asks.
static int RefuseTmpfile(int flags) {
  if (!g_no_tmpfile || (flags & __O_TMPFILE) != __O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

static mode_t ModeOf(int flags, va_list ap) {
  if (flags & (O_CREAT | __O_TMPFILE)) return (mode_t)va_arg(ap, int);
  return 0;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenatFn)(int, const char*, int, ...);

int open(const char* path, int flags, ...) {
  REAL(open, OpenFn);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  int in_folder = InFolder(path);
  if (in_folder && RefuseTmpfile(flags)) return -1;
  if (in_folder && Strike(kOpen)) {
    errno = g_fault_errno;
    return -1;
  }
  int fd = real_open(path, flags, mode);
  Follow(fd, in_folder);
  return fd;
}

int open64(const char* path, int flags, ...) {
  REAL(open64, OpenFn);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  int in_folder = InFolder(path);
  if (in_folder && RefuseTmpfile(flags)) return -1;
  if (in_folder && Strike(kOpen)) {
    errno = g_fault_errno;
    return -1;
  }
  int fd = real_open64(path, flags, mode);
  Follow(fd, in_folder);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  REAL(openat, OpenatFn);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  int in_folder = AtFolder(dirfd, path);
  if (in_folder && RefuseTmpfile(flags)) return -1;
  if (in_folder && Strike(kOpen)) {
    errno = g_fault_errno;
    return -1;
  }
  int fd = real_openat(dirfd, path, flags, mode);
  Follow(fd, in_folder);
  return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
  REAL(openat64, OpenatFn);
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  int in_folder = AtFolder(dirfd, path);
  if (in_folder && RefuseTmpfile(flags)) return -1;
  if (in_folder && Strike(kOpen)) {
    errno = g_fault_errno;
    return -1;
  }
  int fd = real_openat64(dirfd, path, flags, mode);
  Follow(fd, in_folder);
  return fd;
}

// The checking forms that _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dirfd, const char* path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char* path, int flags) { return openat64(dirfd, path, flags); }

ssize_t write(int fd, const void* data, size_t size) {
  REAL(write, WriteFn);
  if (Followed(fd) && Strike(kWrite)) {
    errno = g_fault_errno;
    return -1;
  }
  return real_write(fd, data, size);
}

int fsync(int fd) {
  REAL(fsync, FdFn);
  if (Followed(fd) && Strike(kFsync)) {
    errno = g_fault_errno;
    return -1;
  }
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync, FdFn);
  if (Followed(fd) && Strike(kFsync)) {
    errno = g_fault_errno;
    return -1;
  }
  return real_fdatasync(fd);
}

int close(int fd) {
  REAL(close, FdFn);
  int followed = Followed(fd);
  Follow(fd, 0);
  // As on Linux, the descriptor is released even when close reports an error.
  int rc = real_close(fd);
  if (followed && Strike(kClose)) {
    errno = g_fault_errno;
    return -1;
  }
  return rc;
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  REAL(linkat, LinkatFn);
  if (AtFolder(newdirfd, newpath) || AtFolder(olddirfd, oldpath)) {
    if (g_no_link) {
      errno = EPERM;
      return -1;
    }
    if (Strike(kLinkat)) {
      errno = g_fault_errno;
      return -1;
    }
  }
  return real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

int link(const char* oldpath, const char* newpath) {
  return linkat(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
  REAL(renameat2, Renameat2Fn);
  if ((AtFolder(newdirfd, newpath) || AtFolder(olddirfd, oldpath)) && Strike(kRename)) {
    errno = g_fault_errno;
    return -1;
  }
  return real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  REAL(renameat, RenameatFn);
  if ((AtFolder(newdirfd, newpath) || AtFolder(olddirfd, oldpath)) && Strike(kRename)) {
    errno = g_fault_errno;
    return -1;
  }
  return real_renameat(olddirfd, oldpath, newdirfd, newpath);
}

int rename(const char* oldpath, const char* newpath) {
  REAL(rename, RenameFn);
  if ((InFolder(newpath) || InFolder(oldpath)) && Strike(kRename)) {
    errno = g_fault_errno;
    return -1;
  }
  return real_rename(oldpath, newpath);
}
