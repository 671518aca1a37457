/* Preloaded into the installer by the kill test: counts every call that changes a file below the
 * folders named in HYDREL_KILL_UNDER (colon-separated), and kills the process with SIGKILL just
 * before the call numbered HYDREL_KILL_AT (from 1), so that a run ends between any two of its
 * steps. Without HYDREL_KILL_AT it only counts: the number of calls so far is kept in the file
 * HYDREL_KILL_COUNT. Other programs (the web processes, the driver) are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* -1 until the first check, then 0 or 1 for the rest of the process. */
static int active = -1;
/* 0 means no kill; the first counted call is number 1. */
static long kill_at;
static char prefixes[4096];
static const char* count_file;
static atomic_long counted;
static atomic_bool tracked[4096]; /* descriptors opened for writing below a folder */

/* Decides on the first call that asks and keeps the answer, so later changes to the environment
   have no effect. Both the variable and the program's name must fit, else the calls of a program
   that inherits the preload would be counted too. */
static int watching(void) {
  if (active >= 0) return active;
  const char* name = program_invocation_short_name;
  const char* under = getenv("HYDREL_KILL_UNDER");
  active = under != NULL && (strcmp(name, "hydrel_setup") == 0 || strcmp(name, "Uninstall") == 0 ||
                             strncmp(name, "Hydrel-remove-", 14) == 0);
  if (active) {
    snprintf(prefixes, sizeof prefixes, "%s", under);
    const char* at = getenv("HYDREL_KILL_AT");
    kill_at = at ? atol(at) : 0;
    count_file = getenv("HYDREL_KILL_COUNT");
  }
  return active;
}

/* Compares text only: a relative path is put behind the current folder, but ".." and symbolic
   links are not resolved. */
static int below(const char* path) {
  if (path == NULL) return 0;
  char absolute[PATH_MAX];
  if (path[0] != '/') {
    if (getcwd(absolute, sizeof absolute) == NULL) return 0;
    strncat(absolute, "/", sizeof absolute - strlen(absolute) - 1);
    strncat(absolute, path, sizeof absolute - strlen(absolute) - 1);
    path = absolute;
  }
  for (const char* p = prefixes; *p;) {
    const char* end = strchr(p, ':');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    /* The character after the prefix must end a path component: the folder /tmp/a covers /tmp/a
       and /tmp/a/x but not /tmp/ab. Folders must therefore be listed without a trailing slash. */
    if (n > 0 && strncmp(path, p, n) == 0 && (path[n] == '/' || path[n] == '\0')) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

/* One more step: record it, or die before it. */
static void step(void) {
  /* The atomic add gives each thread its own number. With HYDREL_KILL_AT=3, calls 1 and 2 are
     carried out and the third dies here, before its real function runs, so the count file still
     says 2. */
  long n = atomic_fetch_add(&counted, 1) + 1;
  if (kill_at > 0 && n >= kill_at) raise(SIGKILL);
  if (count_file) {
    static int (*real_open)(const char*, int, ...);
    /* The real open leaves this descriptor untracked, so the write and close below can pass
       through this library's wrappers without counting as a step, which would recurse without end. */
    if (!real_open) real_open = dlsym(RTLD_NEXT, "open");
    int fd = real_open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[32];
      int len = snprintf(text, sizeof text, "%ld\n", n);
      ssize_t ignored = write(fd, text, (size_t)len);
      (void)ignored;
      close(fd);
    }
  }
}

static int path_step(const char* path) {
  if (watching() && below(path)) {
    step();
    /* The result tells an open to track its descriptor, and a rename not to count a second time. */
    return 1;
  }
  return 0;
}

/* A name relative to a folder held open, as a path. */
static int at_step(int dir, const char* path) {
  /* These paths do not depend on the folder's descriptor. */
  if (path == NULL || path[0] == '/' || dir == AT_FDCWD) return path_step(path);
  char link[64], full[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  ssize_t n = readlink(link, full, sizeof full - 1);
  if (n < 0) return 0;
  /* readlink adds no terminator; one byte of the buffer was kept back for it. */
  full[n] = '\0';
  strncat(full, "/", sizeof full - strlen(full) - 1);
  strncat(full, path, sizeof full - strlen(full) - 1);
  return path_step(full);
}

static void fd_step(int fd) {
  if (watching() && fd >= 0 && fd < 4096 && atomic_load(&tracked[fd])) step();
}

static void track(int fd, int yes) {
  if (fd >= 0 && fd < 4096) atomic_store(&tracked[fd], yes);
}

/* RTLD_NEXT finds the function behind the wrapper; calling it by its plain name would enter the
   wrapper again. Each wrapper looks its function up once and keeps the pointer. */
#define REAL(name) static __typeof__(name)* real; if (!real) real = dlsym(RTLD_NEXT, #name)

/* O_RDONLY is 0, so an open that only reads is neither counted nor tracked. */
static int changes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

static int opened(int fd, const char* path, int flags, int stepped) {
  /* An open that was not counted clears the mark, since descriptor numbers are reused. */
  if (fd >= 0) track(fd, stepped);
  return fd;
}

/* The mode argument of an open that creates. */
#define MODE_ARG(flags, last)                 \
  ({                                          \
    mode_t mode_ = 0;                         \
    if ((flags) & (O_CREAT | O_TMPFILE)) {    \
      va_list ap;                             \
      va_start(ap, last);                     \
      mode_ = (mode_t)va_arg(ap, int);        \
      va_end(ap);                             \
    }                                         \
    mode_;                                    \
  })

int open(const char* path, int flags, ...) {
  REAL(open);
  mode_t mode = MODE_ARG(flags, flags);
  /* Counted before the real open, so a kill here leaves the file neither created nor truncated. An
     open that then fails has still used up a number. */
  int stepped = changes(flags) && path_step(path);
  return opened(real(path, flags, mode), path, flags, stepped);
}

int open64(const char* path, int flags, ...) {
  REAL(open64);
  mode_t mode = MODE_ARG(flags, flags);
  int stepped = changes(flags) && path_step(path);
  return opened(real(path, flags, mode), path, flags, stepped);
}

int openat(int dir, const char* path, int flags, ...) {
  REAL(openat);
  mode_t mode = MODE_ARG(flags, flags);
  int stepped = changes(flags) && at_step(dir, path);
  return opened(real(dir, path, flags, mode), path, flags, stepped);
}

int close(int fd) {
  REAL(close);
  /* Cleared before the real close: once the number is free, another thread may open a file under
     it, and a later clear would wipe that file's mark. */
  track(fd, 0);
  return real(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write);
  /* Each write is a step of its own, so a file written in two pieces can be cut off between them. */
  fd_step(fd);
  return real(fd, buf, n);
}

int fsync(int fd) {
  REAL(fsync);
  fd_step(fd);
  return real(fd);
}

int fchmod(int fd, mode_t mode) {
  REAL(fchmod);
  fd_step(fd);
  return real(fd, mode);
}

int chmod(const char* path, mode_t mode) {
  REAL(chmod);
  path_step(path);
  return real(path, mode);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  /* The source is looked at only when the target did not count, so a move within the folders is
     one step, and a move out of them is still counted. */
  if (!path_step(to)) path_step(from);
  return real(from, to);
}

int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned flags) {
  REAL(renameat2);
  if (!at_step(fd2, to)) at_step(fd1, from);
  return real(fd1, from, fd2, to, flags);
}

int renameat(int fd1, const char* from, int fd2, const char* to) {
  REAL(renameat);
  if (!at_step(fd2, to)) at_step(fd1, from);
  return real(fd1, from, fd2, to);
}

int linkat(int fd1, const char* from, int fd2, const char* to, int flags) {
  REAL(linkat);
  /* Only the new name counts, as the source keeps its place. */
  at_step(fd2, to);
  return real(fd1, from, fd2, to, flags);
}

int unlinkat(int dir, const char* path, int flags) {
  REAL(unlinkat);
  /* Covers files and, with AT_REMOVEDIR, folders. */
  at_step(dir, path);
  return real(dir, path, flags);
}

int fchmodat(int dir, const char* path, mode_t mode, int flags) {
  REAL(fchmodat);
  at_step(dir, path);
  return real(dir, path, mode, flags);
}

int link(const char* from, const char* to) {
  REAL(link);
  path_step(to);
  return real(from, to);
}

int unlink(const char* path) {
  REAL(unlink);
  path_step(path);
  return real(path);
}

int remove(const char* path) {
  REAL(remove);
  path_step(path);
  return real(path);
}

int rmdir(const char* path) {
  REAL(rmdir);
  path_step(path);
  return real(path);
}

int mkdir(const char* path, mode_t mode) {
  REAL(mkdir);
  /* A folder that already exists still uses up a number: calls are counted, not their effects. */
  path_step(path);
  return real(path, mode);
}
