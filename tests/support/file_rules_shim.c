// Preloaded into a child (testsupport::preloadFileRules), gives a local disk the rules a test asks
// for through the environment. Paths count when they lie under FILE_RULES_UNDER (every path when
// it is unset).
//   FILE_RULES_KILL_CALL=<call> FILE_RULES_KILL_AT=<N>: SIGKILL right after the Nth call of one
//     file operation (rename, renameat2, link, unlink, fsync or write; fdatasync counts as fsync,
//     pwrite as write) on a path that counts.
//   FILE_RULES_NO_LINKS: link fails (EPERM), as on a file system without hard links.
//   FILE_RULES_FAIL_UNLINK: unlink fails (EACCES).
//   FILE_RULES_NFS: an NFS home: flock emulated by byte-range locks, so an exclusive one needs a
//     descriptor open for writing (EBADF otherwise), and no rename that refuses to replace
//     (EINVAL). With FILE_RULES_NO_LOCKS the mount has no lock service (ENOLCK);
//     FILE_RULES_CLOCK_AHEAD=<seconds> sets this machine's clock that far ahead of the server's,
//     which stamps the files.
//   FILE_RULES_PAUSE_SUFFIX=<end of a name> FILE_RULES_PAUSE_FLAG=<path>: the first write into a
//     file whose name ends so waits before its first byte: it makes the flag file and goes on once
//     the file is gone.
//   FILE_RULES_LOG=<file> FILE_RULES_LOG_UNDER=<folders, separated by ':'>: every file call of the
//     main thread on a path under one of the folders is written as "<call> <path>" to the file;
//     a close by the path its descriptor has. Calls of other threads are not written.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static long calls;

// Whether the path is one of the folders (separated by ':') or lies under one.
static int inFolders(const char* path, const char* folders) {
    for (const char* p = folders; *p;) {
        const char* end = strchrnul(p, ':');
        const size_t n = (size_t)(end - p);
        if (n > 0 && strncmp(path, p, n) == 0 && (path[n] == '/' || path[n] == '\0'))
            return 1;
        p = *end ? end + 1 : end;
    }
    return 0;
}

static int under(const char* path) {
    const char* start = getenv("FILE_RULES_UNDER");
    return path && (!start || strncmp(path, start, strlen(start)) == 0);
}

// The path a descriptor has, in `path` (4096 bytes); its length, 0 when there is none.
static ssize_t fdPath(int fd, char* path) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, 4095);
    path[n > 0 ? n : 0] = '\0';
    return n > 0 ? n : 0;
}

static int fdUnder(int fd) {
    char path[4096];
    return fdPath(fd, path) > 0 && under(path);
}

static int onMainThread(void) {
    return syscall(SYS_gettid) == getpid();
}

// Writes the main thread's call down when the path is under a logged folder.
static void note(const char* call, const char* path) {
    static int logFd = -2;
    const char* folders = getenv("FILE_RULES_LOG_UNDER");
    if (!folders || !path || path[0] != '/' || !onMainThread() || !inFolders(path, folders))
        return;
    const char* log = getenv("FILE_RULES_LOG");
    if (logFd == -2)
        logFd = log ? (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    char line[4352];
    const int n = snprintf(line, sizeof line, "%s %s\n", call, path);
    if (logFd >= 0 && n > 0 && n < (int)sizeof line)
        syscall(SYS_write, logFd, line, (size_t)n);
}

// Whether calls of `name` are counted (asked before the path, which costs a system call).
static int chosen(const char* name) {
    const char* call = getenv("FILE_RULES_KILL_CALL");
    return call && strcmp(call, name) == 0;
}

// Counts a chosen call that touched the folder; kills the process at the Nth.
static void counted(void) {
    if (__atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST) ==
        atol(getenv("FILE_RULES_KILL_AT") ? getenv("FILE_RULES_KILL_AT") : "0"))
        kill(getpid(), SIGKILL);
}

static void pauseBefore(int fd) {
    static int paused;
    const char* suffix = getenv("FILE_RULES_PAUSE_SUFFIX");
    const char* flag = getenv("FILE_RULES_PAUSE_FLAG");
    if (!suffix || !flag)
        return;
    char path[4096];
    const ssize_t n = fdPath(fd, path);
    const size_t length = strlen(suffix);
    if (n <= (ssize_t)length || memcmp(path + n - length, suffix, length) != 0 ||
        __atomic_exchange_n(&paused, 1, __ATOMIC_SEQ_CST))
        return;
    close(open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    while (access(flag, F_OK) == 0)
        usleep(1000);
}

static long clockAhead(void) {
    const char* ahead = getenv("FILE_RULES_CLOCK_AHEAD");
    return getenv("FILE_RULES_NFS") && ahead ? atol(ahead) : 0;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
    const int result = REAL(clock_gettime)(clock, now);
    if (result == 0 && clock == CLOCK_REALTIME)
        now->tv_sec += clockAhead();
    return result;
}

int gettimeofday(struct timeval* now, void* zone) {
    const int result = REAL(gettimeofday)(now, zone);
    if (result == 0)
        now->tv_sec += clockAhead();
    return result;
}

int flock(int fd, int operation) {
    if (getenv("FILE_RULES_NFS")) {
        if (getenv("FILE_RULES_NO_LOCKS")) {
            errno = ENOLCK;
            return -1;
        }
        const int mode = fcntl(fd, F_GETFL);
        if ((operation & LOCK_EX) && mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return REAL(flock)(fd, operation);
}

int rename(const char* from, const char* to) {
    const int rc = REAL(rename)(from, to);
    if (chosen("rename") && (under(from) || under(to)))
        counted();
    return rc;
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) {
    if (getenv("FILE_RULES_NFS") && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    const int rc = REAL(renameat2)(fromDirectory, from, toDirectory, to, flags);
    if (chosen("renameat2") && (under(from) || under(to)))
        counted();
    return rc;
}

int link(const char* from, const char* to) {
    if (getenv("FILE_RULES_NO_LINKS") && under(to)) {
        errno = EPERM;
        return -1;
    }
    const int rc = REAL(link)(from, to);
    if (chosen("link") && (under(from) || under(to)))
        counted();
    return rc;
}

int unlink(const char* path) {
    note("unlink", path);
    if (getenv("FILE_RULES_FAIL_UNLINK") && under(path)) {
        errno = EACCES;
        return -1;
    }
    const int rc = REAL(unlink)(path);
    if (chosen("unlink") && under(path))
        counted();
    return rc;
}

// A call on a descriptor, counted as `kind`.
#define COUNTED_ON_FD(type, name, kind, params, args) \
    type name params {                                \
        const type rc = REAL(name) args;              \
        if (chosen(kind) && fdUnder(fd))              \
            counted();                                \
        return rc;                                    \
    }
COUNTED_ON_FD(int, fsync, "fsync", (int fd), (fd))
COUNTED_ON_FD(int, fdatasync, "fsync", (int fd), (fd))
COUNTED_ON_FD(ssize_t, pwrite, "write", (int fd, const void* data, size_t size, off_t at), (fd, data, size, at))
COUNTED_ON_FD(ssize_t, pwrite64, "write", (int fd, const void* data, size_t size, off_t at), (fd, data, size, at))

ssize_t write(int fd, const void* data, size_t size) {
    pauseBefore(fd);
    const ssize_t rc = REAL(write)(fd, data, size);
    if (chosen("write") && fdUnder(fd))
        counted();
    return rc;
}

ssize_t sendfile(int to, int from, off_t* at, size_t size) {
    pauseBefore(to);
    return REAL(sendfile)(to, from, at, size);
}

// The main thread's file calls, written down (FILE_RULES_LOG): a call whose path is its first
// argument.
#define LOGGED(type, name, ...)                    \
    type name(const char* path, __VA_ARGS__ arg) { \
        note(#name, path);                         \
        return REAL(name)(path, arg);              \
    }
LOGGED(int, stat, struct stat*)
LOGGED(int, stat64, struct stat64*)
LOGGED(int, lstat, struct stat*)
LOGGED(int, lstat64, struct stat64*)
LOGGED(int, access, int)
LOGGED(int, __open_2, int)
LOGGED(int, __open64_2, int)

DIR* opendir(const char* path) {
    note("opendir", path);
    return REAL(opendir)(path);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* st) {
    note("statx", path);
    return REAL(statx)(dir, path, flags, mask, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    note("fstatat", path);
    return REAL(fstatat)(dir, path, st, flags);
}

#define LOGGED_OPEN(name, ...)                                                                                \
    int name(__VA_ARGS__ const char* path, int flags, ...) {                                                  \
        va_list args;                                                                                         \
        va_start(args, flags);                                                                                \
        const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0; \
        va_end(args);                                                                                         \
        note(#name, path);                                                                                    \
        return REAL(name)(DIR_ARG path, flags, mode);                                                         \
    }
#define DIR_ARG
LOGGED_OPEN(open, )
LOGGED_OPEN(open64, )
#undef DIR_ARG
#define DIR_ARG dir,
LOGGED_OPEN(openat, int dir, )
LOGGED_OPEN(openat64, int dir, )

int close(int fd) {
    // A close may wait as long as any call (a network file system writes back then).
    char path[4096];
    if (getenv("FILE_RULES_LOG_UNDER") && onMainThread() && fdPath(fd, path) > 0)
        note("close", path);
    return REAL(close)(fd);
}
