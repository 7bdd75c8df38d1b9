// Preloaded into a program by a test: every file call of the program's main thread on a path
// under one of the folders in TAVVEL_FILE_CALLS_WATCH (separated by ':') is written as
// "<call> <path>" to the file TAVVEL_FILE_CALLS_LOG; a close by the path its descriptor has.
// Calls of other threads are not written.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int isWatched(const char* path) {
    const char* watched = getenv("TAVVEL_FILE_CALLS_WATCH");
    if (!watched || !path || path[0] != '/')
        return 0;
    for (const char* p = watched; *p;) {
        const char* end = strchrnul(p, ':');
        const size_t n = (size_t)(end - p);
        if (n > 0 && strncmp(path, p, n) == 0 && (path[n] == '/' || path[n] == '\0'))
            return 1;
        p = *end ? end + 1 : end;
    }
    return 0;
}

static void note(const char* call, const char* path) {
    static int logFd = -2;
    if (syscall(SYS_gettid) != getpid() || !isWatched(path))
        return;
    const char* log = getenv("TAVVEL_FILE_CALLS_LOG");
    if (logFd == -2)
        logFd = log ? (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    char line[4352];
    const int n = snprintf(line, sizeof line, "%s %s\n", call, path);
    if (logFd >= 0 && n > 0 && n < (int)sizeof line)
        syscall(SYS_write, logFd, line, (size_t)n);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))
// A call whose path is its first argument, or its second after a folder's descriptor.
#define WATCH1(type, name, ...)                    \
    type name(const char* path, __VA_ARGS__ arg) { \
        note(#name, path);                         \
        return NEXT(name)(path, arg);              \
    }
WATCH1(int, stat, struct stat*)
WATCH1(int, stat64, struct stat64*)
WATCH1(int, lstat, struct stat*)
WATCH1(int, lstat64, struct stat64*)
WATCH1(int, access, int)
WATCH1(int, __open_2, int)
WATCH1(int, __open64_2, int)

DIR* opendir(const char* path) {
    note("opendir", path);
    return NEXT(opendir)(path);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* st) {
    note("statx", path);
    return NEXT(statx)(dir, path, flags, mask, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    note("fstatat", path);
    return NEXT(fstatat)(dir, path, st, flags);
}

#define WATCH_OPEN(name, ...)                                                                                 \
    int name(__VA_ARGS__ const char* path, int flags, ...) {                                                  \
        va_list args;                                                                                         \
        va_start(args, flags);                                                                                \
        const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0; \
        va_end(args);                                                                                         \
        note(#name, path);                                                                                    \
        return NEXT(name)(DIR_ARG path, flags, mode);                                                         \
    }
#define DIR_ARG
WATCH_OPEN(open, )
WATCH_OPEN(open64, )
#undef DIR_ARG
#define DIR_ARG dir,
WATCH_OPEN(openat, int dir, )
WATCH_OPEN(openat64, int dir, )

int unlink(const char* path) {
    note("unlink", path);
    return NEXT(unlink)(path);
}

int close(int fd) {
    // A close may wait as long as any call (a network file system writes back then).
    if (syscall(SYS_gettid) == getpid()) {
        char link[64], path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            note("close", path);
        }
    }
    return NEXT(close)(fd);
}
