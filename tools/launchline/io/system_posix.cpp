// What launchline needs of a POSIX system: whole files read and replaced,
// and argument texts, which are UTF-8.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/launchline/io/io.h"

static void printSystemError(const char* path, const char* what) {
    fprintf(stderr, "%s: %s: %s: %s\n", LAUNCHLINE_TOOL_NAME, path, what, strerror(errno));
}

static int failWithSystemError(const char* path, const char* what) {
    printSystemError(path, what);
    return -1;
}

static int readAll(int descriptor, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(descriptor, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        done += (size_t)got;
    }
    return 0;
}

int readWholeFile(const char* path, FileBytes* file) {
    file->data = nullptr;
    file->size = 0;
    int descriptor = open(path, O_RDONLY);
    if (descriptor < 0)
        return failWithSystemError(path, "cannot open");
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        fprintf(stderr, "%s: %s: not a regular file\n", LAUNCHLINE_TOOL_NAME, path);
        return -1;
    }
    size_t size = (size_t)status.st_size;
    // One spare byte, so an empty file still gets a buffer.
    unsigned char* data = (unsigned char*)malloc(size + 1);
    if (data == nullptr || readAll(descriptor, data, size) != 0) {
        free(data);
        close(descriptor);
        return failWithSystemError(path, "cannot read");
    }
    close(descriptor);
    file->data = data;
    file->size = size;
    return 0;
}

static int writeAll(int descriptor, const unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(descriptor, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return -1;
        done += (size_t)put;
    }
    return 0;
}

// Writes, sets the mode, flushes and closes; the descriptor is closed
// whatever happens.
static int fillTemporaryFile(int descriptor, const unsigned char* data, size_t size, mode_t mode) {
    int result = 0;
    if (writeAll(descriptor, data, size) != 0 || fchmod(descriptor, mode) != 0 ||
        fsync(descriptor) != 0)
        result = -1;
    if (close(descriptor) != 0)
        result = -1;
    return result;
}

// The rename is only durable once the directory entry is on disk.
static void flushDirectory(const char* directory) {
    int descriptor = open(directory, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0 || fsync(descriptor) != 0)
        printSystemError(directory, "warning: could not flush the directory");
    if (descriptor >= 0)
        close(descriptor);
}

// "DIR/.NAME.XXXXXX" beside target; directory receives DIR.
static int makeTemporaryName(const char* target, char* temporary, char* directory) {
    char copy[PATH_MAX];
    snprintf(copy, sizeof copy, "%s", target);
    snprintf(directory, PATH_MAX, "%s", dirname(copy));
    snprintf(copy, sizeof copy, "%s", target);
    int length = snprintf(temporary, PATH_MAX, "%s/.%s.XXXXXX", directory, basename(copy));
    return length > 0 && length < PATH_MAX ? 0 : -1;
}

int replaceFileAtomically(const char* path, const unsigned char* data, size_t size) {
    // A symbolic link stays a link: its target is what gets replaced.
    char target[PATH_MAX];
    struct stat status;
    if (realpath(path, target) == nullptr || stat(target, &status) != 0) {
        printSystemError(path, "cannot find the file");
        return -1;
    }
    // A rename would replace a read-only file too; honour its protection.
    if (access(target, W_OK) != 0) {
        printSystemError(path, "cannot write the file");
        return -1;
    }
    char temporary[PATH_MAX];
    char directory[PATH_MAX];
    if (makeTemporaryName(target, temporary, directory) != 0) {
        fprintf(stderr, "%s: %s: path too long\n", LAUNCHLINE_TOOL_NAME, path);
        return -1;
    }
    int descriptor = mkstemp(temporary);
    if (descriptor < 0) {
        printSystemError(directory, "cannot create a temporary file");
        return -1;
    }
    if (fillTemporaryFile(descriptor, data, size, status.st_mode & 07777) != 0) {
        printSystemError(temporary, "cannot write the temporary file");
        unlink(temporary);
        return -1;
    }
    if (rename(temporary, target) != 0) {
        printSystemError(path, "cannot replace the file");
        unlink(temporary);
        return -1;
    }
    flushDirectory(directory);
    return 0;
}

int argumentToWide(const char* text, WideText* wide) {
    return decodeUtf8(text, wide);
}

void setLineBufferedOutput(void) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

static char* lockPathOf(const char* path) {
    char target[PATH_MAX];
    const char* named = realpath(path, target) != nullptr ? target : path;
    size_t length = strlen(named);
    char* lockPath = (char*)malloc(length + sizeof ".lock");
    if (lockPath != nullptr) {
        memcpy(lockPath, named, length);
        memcpy(lockPath + length, ".lock", sizeof ".lock");
    }
    return lockPath;
}

// The lock file is removed by whoever unlocks it, so one that was locked
// after its name went is no lock: it is taken again under the name.
int lockFileForChange(const char* path, FileLock* lock) {
    lock->lockPath = lockPathOf(path);
    if (lock->lockPath == nullptr) {
        fprintf(stderr, "%s: out of memory\n", LAUNCHLINE_TOOL_NAME);
        return -1;
    }
    for (;;) {
        int descriptor = open(lock->lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Where nothing may be made, nothing can be replaced either: the
        // change itself then says why it cannot be made.
        if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            lock->held = -1;
            return 0;
        }
        if (descriptor < 0) {
            printSystemError(lock->lockPath, "cannot make the lock file");
            free(lock->lockPath);
            return -1;
        }
        struct stat held;
        struct stat named;
        if (flock(descriptor, LOCK_EX) == 0 && fstat(descriptor, &held) == 0 &&
            stat(lock->lockPath, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock->held = descriptor;
            return 0;
        }
        close(descriptor);
    }
}

void unlockFile(FileLock* lock) {
    if (lock->held >= 0) {
        unlink(lock->lockPath);
        close((int)lock->held);
    }
    free(lock->lockPath);
}

// A hard link fails where the name exists, which rename would replace; on
// a file system without links (FAT) rename is all there is.
int moveToNewName(const char* from, const char* to) {
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EMLINK) ||
        rename(from, to) != 0)
        return failWithSystemError(to, "cannot move the file into place");
    return 0;
}
