// Preloaded into a program under test (LD_PRELOAD), it counts the bytes the
// program writes into files whose path holds WRITE_FAULT_MARK and, once
// WRITE_FAULT_AFTER_BYTES of them are written, does what WRITE_FAULT_ACTION
// says:
//   kill   the process ends at once, as if killed (SIGKILL);
//   fail   this and every later such write fails with ENOSPC;
//   pause  the file WRITE_FAULT_PAUSED is created, and the write waits
//          until WRITE_FAULT_RESUME exists (at most a minute), then goes on.
// The product has no hook of its own: the faults come from the C library's
// side of its calls. Nothing happens without WRITE_FAULT_MARK.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define TRACKED_LIMIT 1024

static bool tracked[TRACKED_LIMIT];
static long long written;
static bool faulted;

static bool marked(const char* path) {
    const char* mark = getenv("WRITE_FAULT_MARK");
    return mark != nullptr && *mark != '\0' && path != nullptr && strstr(path, mark) != nullptr;
}

static void track(int descriptor, const char* path) {
    if (descriptor >= 0 && descriptor < TRACKED_LIMIT)
        tracked[descriptor] = marked(path);
}

static bool exists(const char* path) {
    struct stat status;
    return path != nullptr && stat(path, &status) == 0;
}

static void waitForResume(void) {
    const char* paused = getenv("WRITE_FAULT_PAUSED");
    if (paused != nullptr) {
        int made = open(paused, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (made >= 0)
            close(made);
    }
    const char* resume = getenv("WRITE_FAULT_RESUME");
    struct timespec step = {0, 10 * 1000 * 1000};
    for (int round = 0; round < 6000 && !exists(resume); round++)
        nanosleep(&step, nullptr);
}

// How many of size bytes may go to a tracked file; -1 when the write fails.
static ssize_t allowance(int descriptor, size_t size) {
    if (descriptor < 0 || descriptor >= TRACKED_LIMIT || !tracked[descriptor])
        return (ssize_t)size;
    const char* after = getenv("WRITE_FAULT_AFTER_BYTES");
    const char* action = getenv("WRITE_FAULT_ACTION");
    if (after == nullptr || action == nullptr)
        return (ssize_t)size;
    long long limit = atoll(after);
    if (faulted && strcmp(action, "fail") == 0) {
        errno = ENOSPC;
        return -1;
    }
    if (faulted || written + (long long)size <= limit) {
        written += (long long)size;
        return (ssize_t)size;
    }
    faulted = true;
    if (strcmp(action, "kill") == 0)
        raise(SIGKILL);
    if (strcmp(action, "fail") == 0) {
        errno = ENOSPC;
        return -1;
    }
    waitForResume();
    written += (long long)size;
    return (ssize_t)size;
}

template <typename Function> static Function next(const char* name) {
    return (Function)dlsym(RTLD_NEXT, name);
}

static mode_t modeOf(int flags, va_list values) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(values, int)
                                                                      : 0;
}

extern "C" int open(const char* path, int flags, ...) {
    va_list values;
    va_start(values, flags);
    mode_t mode = modeOf(flags, values);
    va_end(values);
    static auto real = next<int (*)(const char*, int, ...)>("open");
    int descriptor = real(path, flags, mode);
    track(descriptor, path);
    return descriptor;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list values;
    va_start(values, flags);
    mode_t mode = modeOf(flags, values);
    va_end(values);
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    int descriptor = real(path, flags, mode);
    track(descriptor, path);
    return descriptor;
}

static int trackAt(int descriptor, int directory, const char* path) {
    if (descriptor >= 0 && path[0] != '/' && directory != AT_FDCWD) {
        // A name relative to an opened folder: the mark may be in the
        // folder's name, which the system tells.
        char link[64], joined[8192];
        snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
        ssize_t length = readlink(link, joined, 4096);
        if (length > 0) {
            snprintf(joined + length, sizeof joined - (size_t)length, "/%s", path);
            track(descriptor, joined);
            return descriptor;
        }
    }
    track(descriptor, path);
    return descriptor;
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
    va_list values;
    va_start(values, flags);
    mode_t mode = modeOf(flags, values);
    va_end(values);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return trackAt(real(directory, path, flags, mode), directory, path);
}

extern "C" int openat64(int directory, const char* path, int flags, ...) {
    va_list values;
    va_start(values, flags);
    mode_t mode = modeOf(flags, values);
    va_end(values);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return trackAt(real(directory, path, flags, mode), directory, path);
}

extern "C" ssize_t write(int descriptor, const void* data, size_t size) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    ssize_t allowed = allowance(descriptor, size);
    return allowed < 0 ? -1 : real(descriptor, data, (size_t)allowed);
}

extern "C" int close(int descriptor) {
    static auto real = next<int (*)(int)>("close");
    if (descriptor >= 0 && descriptor < TRACKED_LIMIT)
        tracked[descriptor] = false;
    return real(descriptor);
}
