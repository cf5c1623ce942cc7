/* Tests only, loaded with LD_PRELOAD: appends one line per fsync and rename to the file named by
   MORV_CALL_TRACE ("fsync PATH" with the descriptor's path, "rename FROM TO"), then makes the
   real call. With MORV_FAIL_FOLDER_FSYNC set, fsync of a folder fails with EIO. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void trace(const char* a, const char* b, const char* c) {
    const char* out = getenv("MORV_CALL_TRACE");
    if (!out)
        return;
    int fd = open(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[8192];
    int n = snprintf(line, sizeof line, "%s %s%s%s\n", a, b, c ? " " : "", c ? c : "");
    if (n > 0)
        (void)!write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    close(fd);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    trace("fsync", path, NULL);
    struct stat st;
    if (getenv("MORV_FAIL_FOLDER_FSYNC") && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    trace("rename", from, to);
    return real(from, to);
}
