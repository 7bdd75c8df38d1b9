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
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static long calls;

static int under(const char* path) {
    const char* folder = getenv("FILE_RULES_UNDER");
    return path && (!folder || strncmp(path, folder, strlen(folder)) == 0);
}

static int fdUnder(int fd) {
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return under(path);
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

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

static long clockAhead(void) {
    const char* ahead = getenv("FILE_RULES_CLOCK_AHEAD");
    return getenv("FILE_RULES_NFS") && ahead ? atol(ahead) : 0;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
    const int result = REAL("clock_gettime", int (*)(clockid_t, struct timespec*))(clock, now);
    if (result == 0 && clock == CLOCK_REALTIME)
        now->tv_sec += clockAhead();
    return result;
}

int gettimeofday(struct timeval* now, void* zone) {
    const int result = REAL("gettimeofday", int (*)(struct timeval*, void*))(now, zone);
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
    return REAL("flock", int (*)(int, int))(fd, operation);
}

int rename(const char* from, const char* to) {
    const int rc = REAL("rename", int (*)(const char*, const char*))(from, to);
    if (chosen("rename") && (under(from) || under(to)))
        counted();
    return rc;
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) {
    if (getenv("FILE_RULES_NFS") && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    const int rc = REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned int))(fromDirectory, from,
                                                                                                toDirectory, to, flags);
    if (chosen("renameat2") && (under(from) || under(to)))
        counted();
    return rc;
}

int link(const char* from, const char* to) {
    if (getenv("FILE_RULES_NO_LINKS") && under(to)) {
        errno = EPERM;
        return -1;
    }
    const int rc = REAL("link", int (*)(const char*, const char*))(from, to);
    if (chosen("link") && (under(from) || under(to)))
        counted();
    return rc;
}

int unlink(const char* path) {
    if (getenv("FILE_RULES_FAIL_UNLINK") && under(path)) {
        errno = EACCES;
        return -1;
    }
    const int rc = REAL("unlink", int (*)(const char*))(path);
    if (chosen("unlink") && under(path))
        counted();
    return rc;
}

int fsync(int fd) {
    const int rc = REAL("fsync", int (*)(int))(fd);
    if (chosen("fsync") && fdUnder(fd))
        counted();
    return rc;
}

int fdatasync(int fd) {
    const int rc = REAL("fdatasync", int (*)(int))(fd);
    if (chosen("fsync") && fdUnder(fd))
        counted();
    return rc;
}

ssize_t write(int fd, const void* data, size_t size) {
    const ssize_t rc = REAL("write", ssize_t(*)(int, const void*, size_t))(fd, data, size);
    if (chosen("write") && fdUnder(fd))
        counted();
    return rc;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    const ssize_t rc = REAL("pwrite", ssize_t(*)(int, const void*, size_t, off_t))(fd, data, size, at);
    if (chosen("write") && fdUnder(fd))
        counted();
    return rc;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
    const ssize_t rc = REAL("pwrite64", ssize_t(*)(int, const void*, size_t, off_t))(fd, data, size, at);
    if (chosen("write") && fdUnder(fd))
        counted();
    return rc;
}
