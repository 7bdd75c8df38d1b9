// Preloaded into a program by a test: every file call of the program's main thread on a path
// under one of the folders in TAVVEL_FILE_CALLS_WATCH (separated by ':') is written as
// "<call> <path>" to the file TAVVEL_FILE_CALLS_LOG. Calls of other threads are not written.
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

static const char* watched;
static int logFd = -1;

__attribute__((constructor)) static void openLog(void) {
    watched = getenv("TAVVEL_FILE_CALLS_WATCH");
    const char* log = getenv("TAVVEL_FILE_CALLS_LOG");
    if (log)
        logFd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

static int isWatched(const char* path) {
    if (!watched || !path || path[0] != '/')
        return 0;
    for (const char* p = watched; *p;) {
        const char* end = strchr(p, ':');
        const size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n > 0 && strncmp(path, p, n) == 0 && (path[n] == '/' || path[n] == '\0'))
            return 1;
        if (!end)
            break;
        p = end + 1;
    }
    return 0;
}

static void note(const char* call, const char* path) {
    if (logFd < 0 || syscall(SYS_gettid) != getpid() || !isWatched(path))
        return;
    char line[4352];
    const int n = snprintf(line, sizeof line, "%s %s\n", call, path);
    if (n > 0)
        syscall(SYS_write, logFd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    note("open", path);
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    note("open", path);
    return NEXT(open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    note("openat", path);
    return NEXT(openat)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    note("openat", path);
    return NEXT(openat64)(dir, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    note("open", path);
    return NEXT(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags) {
    note("open", path);
    return NEXT(__open64_2)(path, flags);
}

int stat(const char* path, struct stat* st) {
    note("stat", path);
    return NEXT(stat)(path, st);
}

int stat64(const char* path, struct stat64* st) {
    note("stat", path);
    return NEXT(stat64)(path, st);
}

int lstat(const char* path, struct stat* st) {
    note("lstat", path);
    return NEXT(lstat)(path, st);
}

int lstat64(const char* path, struct stat64* st) {
    note("lstat", path);
    return NEXT(lstat64)(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    note("fstatat", path);
    return NEXT(fstatat)(dir, path, st, flags);
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
    note("fstatat", path);
    return NEXT(fstatat64)(dir, path, st, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* st) {
    note("statx", path);
    return NEXT(statx)(dir, path, flags, mask, st);
}

int access(const char* path, int mode) {
    note("access", path);
    return NEXT(access)(path, mode);
}

int faccessat(int dir, const char* path, int mode, int flags) {
    note("faccessat", path);
    return NEXT(faccessat)(dir, path, mode, flags);
}

DIR* opendir(const char* path) {
    note("opendir", path);
    return NEXT(opendir)(path);
}
