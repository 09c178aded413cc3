/* A stand-in for a hung network mount, for benchmarks: loaded with
 * LD_PRELOAD, it makes every read() of a file whose path contains
 * $STALL_PATH block for $STALL_SECONDS (default: an hour), as a read from a
 * server that stopped answering does. Nothing else changes. Linux only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FD 65536
static volatile unsigned char stalled[MAX_FD];

static int matches(const char *path)
{
    const char *pattern = getenv("STALL_PATH");
    return pattern && *pattern && path && strstr(path, pattern);
}

static void note(int fd, const char *path)
{
    if (fd >= 0 && fd < MAX_FD)
        stalled[fd] = (unsigned char)matches(path);
}

/* Opens through the real call named `name`, noting whether reads of the file
 * are to stall. */
static int open_through(const char *name, const char *path, int flags, mode_t mode)
{
    int (*real)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, name);
    const int fd = real(path, flags, mode);
    note(fd, path);
    return fd;
}

static mode_t mode_of(int flags, va_list ap)
{
    return (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_through("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_through("open64", path, flags, mode);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    static ssize_t (*real)(int, void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    if (fd >= 0 && fd < MAX_FD && stalled[fd]) {
        const char *s = getenv("STALL_SECONDS");
        sleep(s ? (unsigned)atoi(s) : 3600u);
    }
    return real(fd, buffer, count);
}
