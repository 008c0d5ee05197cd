/* Preloaded into zkpack by hostile.sh: changes a file at the moment a source file is opened
 * for reading, as another program could while zkpack reads it. Once, when a path ending in
 * $ZKTEST_CHANGE_AT is opened read-only, the file $ZKTEST_CHANGE_FILE (default: the one just
 * opened) is changed by $ZKTEST_CHANGE: "grow" appends bytes, "shrink" cuts it to half,
 * "rewrite" writes its first byte again (same size, new times), "remove" deletes it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_done;

typedef int (*OpenFunction)(const char*, int, ...);

static OpenFunction RealOpen(void) {
    static OpenFunction real;
    if (!real) real = (OpenFunction)dlsym(RTLD_NEXT, "open");
    return real;
}

static void Change(const char* opened) {
    const char* at = getenv("ZKTEST_CHANGE_AT");
    const char* how = getenv("ZKTEST_CHANGE");
    if (g_done || !at || !how) return;
    size_t n = strlen(opened), m = strlen(at);
    if (n < m || strcmp(opened + n - m, at) != 0) return;
    g_done = 1;
    const char* target = getenv("ZKTEST_CHANGE_FILE");
    if (!target || !*target) target = opened;
    struct stat st;
    if (stat(target, &st) != 0) return;
    /* Times of a change made at once may equal the open's to the clock's grain. */
    usleep(20000);
    if (strcmp(how, "remove") == 0) {
        unlink(target);
        return;
    }
    int fd = RealOpen()(target, O_RDWR);
    if (fd < 0) return;
    if (strcmp(how, "grow") == 0) {
        static const char more[4096] = {'+'};
        lseek(fd, 0, SEEK_END);
        (void)!write(fd, more, sizeof more);
    } else if (strcmp(how, "shrink") == 0) {
        (void)!ftruncate(fd, st.st_size / 2);
    } else if (strcmp(how, "rewrite") == 0) {
        char first;
        if (pread(fd, &first, 1, 0) == 1) (void)!pwrite(fd, &first, 1, 0);
    }
    close(fd);
}

static int OpenAndChange(const char* path, int flags, va_list args) {
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
    int fd = RealOpen()(path, flags, mode);
    if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY) Change(path);
    return fd;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = OpenAndChange(path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = OpenAndChange(path, flags, args);
    va_end(args);
    return fd;
}

/* The fortified forms (no mode argument). */
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open(path, flags); }
