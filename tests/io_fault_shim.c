/* Test-only LD_PRELOAD library: makes read() on fd 0 and write() on fd 1
 * misbehave the way the kernel is allowed to, at random.  A call either
 * fails with EINTR before doing anything, or is passed on with its count cut
 * to a random 1..count, so the program sees short reads and partial writes.
 * The sequence is fixed by CJK_FAULT_SEED, so a failing run can be replayed.
 * With CJK_FAULT_FULL_AFTER=N, files (descriptors above 2) also behave like
 * a full disk once N bytes have gone to them: a write fails with ENOSPC.
 * With CJK_FAULT_NO_TMPFILE set, open() refuses O_TMPFILE as a file system
 * without unnamed files does (EOPNOTSUPP).  With CJK_FAULT_FSYNC set,
 * fsync() and fdatasync() fail with EIO, as on a disk that lost the data
 * written.  Nothing else is touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

typedef ssize_t (*io_fn)(int, void*, size_t);

static uint64_t next_random(void) {
    /* xorshift64*, seeded once; the tool under test is single-threaded. */
    static uint64_t s;
    if (s == 0) {
        const char* seed = getenv("CJK_FAULT_SEED");
        s = (seed ? strtoull(seed, NULL, 10) : 1) * 2685821657736338717ull + 1;
    }
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
}

/* 1 in 4 calls fails with EINTR; the rest get a random share of the count. */
static int fault(size_t* count) {
    const uint64_t r = next_random();
    if (r % 4 == 0) {
        errno = EINTR;
        return 1;
    }
    if (*count > 1)
        *count = 1 + (size_t)((r >> 8) % *count);
    return 0;
}

ssize_t read(int fd, void* buf, size_t count) {
    static io_fn real;
    if (!real)
        real = (io_fn)dlsym(RTLD_NEXT, "read");
    if (fd == 0 && count > 0 && fault(&count))
        return -1;
    return real(fd, buf, count);
}

/* Room left on the "disk" of CJK_FAULT_FULL_AFTER, or -1 without it. */
static long long disk_room(void) {
    static long long room = -2;
    if (room == -2) {
        const char* full_after = getenv("CJK_FAULT_FULL_AFTER");
        room = full_after ? strtoll(full_after, NULL, 10) : -1;
    }
    return room;
}

ssize_t write(int fd, const void* buf, size_t count) {
    static io_fn real;
    static long long written_to_files;
    if (!real)
        real = (io_fn)dlsym(RTLD_NEXT, "write");
    if (fd == 1 && count > 0 && fault(&count))
        return -1;
    if (fd > 2 && disk_room() >= 0) {
        const long long left = disk_room() - written_to_files;
        if (left <= 0) {
            errno = ENOSPC;
            return -1;
        }
        if ((long long)count > left)
            count = (size_t)left;
        const ssize_t done = real(fd, (void*)buf, count);
        if (done > 0)
            written_to_files += done;
        return done;
    }
    return real(fd, (void*)buf, count);
}

typedef int (*open_fn)(const char*, int, ...);

static int open_through(const char* symbol, const char* path, int flags, va_list modes) {
    open_fn real = (open_fn)dlsym(RTLD_NEXT, symbol);
    int mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = va_arg(modes, int);
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("CJK_FAULT_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list modes;
    va_start(modes, flags);
    const int fd = open_through("open", path, flags, modes);
    va_end(modes);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list modes;
    va_start(modes, flags);
    const int fd = open_through("open64", path, flags, modes);
    va_end(modes);
    return fd;
}

/* A disk that could not keep what was written. */
static int sync_fails(void) {
    if (!getenv("CJK_FAULT_FSYNC"))
        return 0;
    errno = EIO;
    return 1;
}

typedef int (*sync_fn)(int);

int fsync(int fd) {
    static sync_fn real;
    if (!real)
        real = (sync_fn)dlsym(RTLD_NEXT, "fsync");
    return sync_fails() ? -1 : real(fd);
}

int fdatasync(int fd) {
    static sync_fn real;
    if (!real)
        real = (sync_fn)dlsym(RTLD_NEXT, "fdatasync");
    return sync_fails() ? -1 : real(fd);
}
