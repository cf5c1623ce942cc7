/* Tests only, loaded with LD_PRELOAD. Three services, each switched on by the environment:

   MORV_CALL_TRACE=FILE   appends one line per fsync and rename to FILE ("fsync PATH" with the
                          descriptor's path, "rename FROM TO"), then makes the real call. With
                          MORV_FAIL_FOLDER_FSYNC set, fsync of a folder fails with EIO.

   MORV_CRASH_UNDER=DIR   counts the writes, fsyncs, renames, unlinks and mkdirs on paths below
                          DIR (a descriptor's path for write and fsync); with MORV_CRASH_AT=K the
                          process ends with _exit(86) just before the K-th of them, as a crash
                          would leave the files (a write crashes after half its bytes).

   MORV_POWER_LOG=LOGDIR  (with MORV_CRASH_UNDER) records what a power cut after each counted
                          call would keep. Every call appends "op SEQ NAME" to LOGDIR/log. At an
                          fsync of a folder, after the real call, its entries follow as
                          "dir SEQ INO BTIME" and one "e INO BTIME TYPE NAME" line each, then
                          "end"; at an fsync of a file, "file SEQ INO BTIME" and its bytes are
                          copied to LOGDIR/SEQ.data. A file is known by its inode and birth time,
                          so that a reused inode number is never mistaken for the old file. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define CRASH_STATUS 86

/* The shim's own output goes through the system calls themselves, never through the functions
   it replaces. */
static void raw_append(const char* file, const char* text, size_t n) {
    int fd = (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    while (n > 0) {
        ssize_t w = syscall(SYS_write, fd, text, n);
        if (w <= 0)
            break;
        text += w;
        n -= (size_t)w;
    }
    syscall(SYS_close, fd);
}

static void trace(const char* a, const char* b, const char* c) {
    const char* out = getenv("MORV_CALL_TRACE");
    if (!out)
        return;
    char line[8192];
    int n = snprintf(line, sizeof line, "%s %s%s%s\n", a, b, c ? " " : "", c ? c : "");
    if (n > 0)
        raw_append(out, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static void fd_path(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

static int below(const char* path) {
    const char* dir = getenv("MORV_CRASH_UNDER");
    if (!dir || !*dir || !path)
        return 0;
    size_t n = strlen(dir);
    return strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

static long op_count;

/* Counts one call below the folder; ends the process when it is the one to crash at, after
   `torn` has run (a write crashes half done). The sequence number of the call, or 0 when it does
   not count. */
static long count_op_torn(const char* name, const char* path, void (*torn)(void*), void* torn_arg) {
    if (!below(path))
        return 0;
    long seq = __atomic_add_fetch(&op_count, 1, __ATOMIC_SEQ_CST);
    const char* at = getenv("MORV_CRASH_AT");
    if (at && atol(at) == seq) {
        if (torn)
            torn(torn_arg);
        _exit(CRASH_STATUS);
    }
    const char* log = getenv("MORV_POWER_LOG");
    if (log) {
        char file[4096], line[4200];
        snprintf(file, sizeof file, "%s/log", log);
        int n = snprintf(line, sizeof line, "op %ld %s\n", seq, name);
        raw_append(file, line, (size_t)n);
    }
    return seq;
}

static long count_op(const char* name, const char* path) { return count_op_torn(name, path, NULL, NULL); }

struct TornWrite {
    int fd;
    const void* data;
    size_t size;
};

static void write_half(void* raw) {
    struct TornWrite* w = (struct TornWrite*)raw;
    if (w->size > 1)
        syscall(SYS_write, w->fd, w->data, w->size / 2);
}

static void identity(const struct statx* st, unsigned long long* ino, long long* btime) {
    *ino = st->stx_ino;
    *btime = (st->stx_mask & STATX_BTIME)
                 ? (long long)st->stx_btime.tv_sec * 1000000000LL + st->stx_btime.tv_nsec
                 : 0;
}

static void record_folder(const char* log, long seq, int fd) {
    char file[4096], line[8192];
    snprintf(file, sizeof file, "%s/log", log);
    struct statx self;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &self) != 0)
        return;
    unsigned long long ino;
    long long btime;
    identity(&self, &ino, &btime);
    int n = snprintf(line, sizeof line, "dir %ld %llu %lld\n", seq, ino, btime);
    raw_append(file, line, (size_t)n);
    int copy = (int)syscall(SYS_openat, fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = copy >= 0 ? fdopendir(copy) : NULL;
    if (listing) {
        struct dirent* entry;
        while ((entry = readdir(listing)) != NULL) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            struct statx st;
            if (statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME | STATX_TYPE, &st) != 0)
                continue;
            identity(&st, &ino, &btime);
            char type = S_ISDIR(st.stx_mode) ? 'd' : S_ISREG(st.stx_mode) ? 'f' : S_ISLNK(st.stx_mode) ? 'l' : 'o';
            n = snprintf(line, sizeof line, "e %llu %lld %c %s\n", ino, btime, type, entry->d_name);
            raw_append(file, line, (size_t)n);
        }
        closedir(listing);
    } else if (copy >= 0) {
        syscall(SYS_close, copy);
    }
    raw_append(file, "end\n", 4);
}

static void record_file(const char* log, long seq, int fd) {
    char file[4096], line[256];
    struct statx self;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &self) != 0)
        return;
    unsigned long long ino;
    long long btime;
    identity(&self, &ino, &btime);
    snprintf(file, sizeof file, "%s/%ld.data", log, seq);
    int out = (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    /* The descriptor may be open for writing only: read the file through a descriptor of its own. */
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    int in = (int)syscall(SYS_openat, AT_FDCWD, link, O_RDONLY | O_CLOEXEC);
    char buf[65536];
    for (;;) {
        ssize_t r = in < 0 ? -1 : syscall(SYS_read, in, buf, sizeof buf);
        if (r <= 0)
            break;
        syscall(SYS_write, out, buf, (size_t)r);
    }
    if (in >= 0)
        syscall(SYS_close, in);
    syscall(SYS_close, out);
    snprintf(file, sizeof file, "%s/log", log);
    int n = snprintf(line, sizeof line, "file %ld %llu %lld\n", seq, ino, btime);
    raw_append(file, line, (size_t)n);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    char path[4096];
    fd_path(fd, path, sizeof path);
    trace("fsync", path, NULL);
    long seq = count_op("fsync", path);
    struct stat st;
    int is_dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (getenv("MORV_FAIL_FOLDER_FSYNC") && is_dir) {
        errno = EIO;
        return -1;
    }
    int r = real(fd);
    const char* log = getenv("MORV_POWER_LOG");
    if (r == 0 && seq > 0 && log) {
        int saved = errno;
        if (is_dir)
            record_folder(log, seq, fd);
        else
            record_file(log, seq, fd);
        errno = saved;
    }
    return r;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    trace("rename", from, to);
    count_op("rename", below(to) ? to : from);
    return real(from, to);
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (getenv("MORV_CRASH_UNDER")) {
        char path[4096];
        fd_path(fd, path, sizeof path);
        struct TornWrite torn = {fd, data, size};
        count_op_torn("write", path, write_half, &torn);
    }
    return real(fd, data, size);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (!real)
        real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    count_op("unlink", path);
    return real(path);
}

int unlinkat(int dirfd, const char* name, int flags) {
    static int (*real)(int, const char*, int);
    if (!real)
        real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
    if (getenv("MORV_CRASH_UNDER")) {
        char path[8192];
        if (name[0] == '/' || dirfd == AT_FDCWD) {
            snprintf(path, sizeof path, "%s", name);
        } else {
            char dir[4096];
            fd_path(dirfd, dir, sizeof dir);
            snprintf(path, sizeof path, "%s/%s", dir, name);
        }
        count_op("unlink", path);
    }
    return real(dirfd, name, flags);
}

int mkdir(const char* path, mode_t mode) {
    static int (*real)(const char*, mode_t);
    if (!real)
        real = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
    count_op("mkdir", path);
    return real(path, mode);
}
