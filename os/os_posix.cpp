// The POSIX backend of os/os.h: dynamic libraries and the process's
// arguments. What a desktop provides (the own path, the message box, the
// registry) is in desktop_posix.cpp.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/os.h"

// A path with a separator is opened as it is; its dependencies follow the
// system's own rules (the library's run path, the loader's cache).
HMODULE loadLibraryConfined(const char* path) {
    return (HMODULE)dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    return (FARPROC)dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    return dlclose(module) == 0;
}

static int processArgumentCount;
static char** processArgumentTexts;

void hostSetProcessArguments(int count, char** texts) {
    processArgumentCount = count;
    processArgumentTexts = texts;
}

int getProcessArguments(ProcessArguments* arguments) {
    static char* none[] = {NULL};
    arguments->count = processArgumentTexts != NULL ? processArgumentCount : 0;
    arguments->texts = processArgumentTexts != NULL ? processArgumentTexts : none;
    arguments->wideTexts = NULL;
    return 0;
}

static int ownerAllowed(uid_t owner, unsigned rules) {
    if (owner == geteuid())
        return 1;
    return (rules & OS_TRUST_OWNED_BY_USER) == 0 && owner == 0;
}

// The sticky bit is no excuse for a folder: others may still add entries.
OsTrust osCheckTrusted(const char* path, unsigned rules) {
    struct stat status;
    int found = (rules & OS_TRUST_REFUSE_LINK) != 0 ? lstat(path, &status) : stat(path, &status);
    if (found != 0)
        return OS_TRUST_MISSING;
    if (S_ISLNK(status.st_mode))
        return OS_TRUST_LINK;
    if (!ownerAllowed(status.st_uid, rules))
        return OS_TRUST_FOREIGN_OWNER;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return OS_TRUST_OTHERS_MAY_WRITE;
    return OS_TRUSTED;
}

// Another user who could write here could plant a file the launcher or
// the VM would take (a library, a class-data archive), so only a folder of
// this user's own that nobody else may change serves.
int makePrivateFolder(const char* path, const char** why) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        *why = strerror(errno);
        return -1;
    }
    struct stat status;
    if (osCheckTrusted(path, OS_TRUST_REFUSE_LINK | OS_TRUST_OWNED_BY_USER) != OS_TRUSTED ||
        lstat(path, &status) != 0 || !S_ISDIR(status.st_mode)) {
        *why = "it is not a folder of this user's that only this user may change";
        return -1;
    }
    return 0;
}

// The system's own link to the running program names its file.
char* ownPathUtf8(void) {
    return realpath("/proc/self/exe", NULL);
}

// Files and folders

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>

static void fillStatus(const struct stat* found, FileStatus* status) {
    status->isRegular = S_ISREG(found->st_mode);
    status->isDirectory = S_ISDIR(found->st_mode);
    status->size = (long long)found->st_size;
    status->modified = (long long)found->st_mtim.tv_sec * 1000000000LL + found->st_mtim.tv_nsec;
    status->modifiedSeconds = (long long)found->st_mtim.tv_sec;
}

int isDirSeparator(char c) {
    return c == '/';
}

int statPath(const char* path, FileStatus* status) {
    struct stat found;
    if (stat(path, &found) != 0)
        return -1;
    fillStatus(&found, status);
    return 0;
}

int statEntry(const char* path, FileStatus* status) {
    struct stat found;
    if (lstat(path, &found) != 0)
        return -1;
    fillStatus(&found, status);
    return 0;
}

FILE* openFileForReading(const char* path) {
    return fopen(path, "rb");
}

int pathExists(const char* path) {
    struct stat found;
    return lstat(path, &found) == 0;
}

char* readSmallFile(const char* path, size_t limit, int links) {
    int flags = O_RDONLY | O_CLOEXEC | (links == READ_REFUSING_LINKS ? O_NOFOLLOW : 0);
    int descriptor = open(path, flags);
    if (descriptor < 0)
        return nullptr;
    char* text = (char*)malloc(limit + 2);
    size_t length = 0;
    while (text != nullptr && length <= limit) {
        ssize_t got = read(descriptor, text + length, limit + 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += (size_t)got;
    }
    close(descriptor);
    if (text == nullptr || length > limit) {
        free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

// Running as another user (root with a user's HOME) must leave that
// user's folders alone: a folder made there would be ours, not theirs.
int isOwnFolder(const char* path) {
    struct stat found;
    return stat(path, &found) == 0 && S_ISDIR(found.st_mode) && found.st_uid == geteuid();
}

int listFolder(const char* path, FolderVisitor visit, void* context) {
    unsigned long error = 0;
    return listFolderTelling(path, visit, context, &error) == 0 ? 0 : -1;
}

int listFolderTelling(const char* path, FolderVisitor visit, void* context, unsigned long* error) {
    DIR* folder = opendir(path[0] != '\0' ? path : ".");
    if (folder == nullptr) {
        *error = (unsigned long)errno;
        return errno == ENOENT || errno == ENOTDIR ? LIST_FOLDER_MISSING : -1;
    }
    for (struct dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name, context);
    closedir(folder);
    return 0;
}

struct NewFile {
    int descriptor;
    int error;
};

NewFile* createNewFile(const char* path, const char** why) {
    NewFile* file = (NewFile*)calloc(1, sizeof(NewFile));
    if (file == nullptr) {
        *why = "out of memory";
        return nullptr;
    }
    file->descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->descriptor < 0) {
        *why = strerror(errno);
        free(file);
        return nullptr;
    }
    return file;
}

int writeToNewFile(NewFile* file, const void* data, size_t size, const char** why) {
    const char* bytes = (const char*)data;
    while (size > 0) {
        ssize_t written = write(file->descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            file->error = written < 0 ? errno : ENOSPC;
            *why = strerror(file->error);
            return -1;
        }
        bytes += written;
        size -= (size_t)written;
    }
    return 0;
}

int closeNewFile(NewFile* file, const char** why) {
    int closed = close(file->descriptor) == 0;
    int error = file->error != 0 ? file->error : closed ? 0 : errno;
    free(file);
    if (error != 0) {
        *why = strerror(error);
        return -1;
    }
    return 0;
}

int reserveDiskSpace(const char* path, long long size) {
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return -1;
    // posix_fallocate would write the blocks where the file system cannot
    // reserve them; fallocate says so instead.
    int result = fallocate(file, 0, 0, (off_t)size) == 0 ? 0 : errno == ENOSPC ? -1 : 1;
    close(file);
    if (result != 0)
        unlink(path);
    return result;
}

long long freeDiskSpace(const char* folder) {
    struct statvfs volume;
    if (statvfs(folder, &volume) != 0)
        return -1;
    return (long long)volume.f_bavail * (long long)volume.f_frsize;
}

int removeFile(const char* path) {
    return unlink(path);
}

static void removeChild(const char* name, void* context) {
    char* path = joinPath((const char*)context, name);
    if (path != nullptr)
        removeFolderTree(path);
    free(path);
}

// lstat: a link goes by itself, and what it leads to stays.
int removeFolderTree(const char* path) {
    struct stat found;
    if (lstat(path, &found) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(found.st_mode))
        return unlink(path);
    listFolder(path, removeChild, (void*)path);
    return rmdir(path);
}

int moveIntoPlace(const char* from, const char* to) {
    return rename(from, to);
}

int moveFolder(const char* from, const char* to, const char** why) {
    if (rename(from, to) == 0)
        return 0;
    if (errno == EEXIST || errno == ENOTEMPTY)
        return 1;
    *why = strerror(errno);
    return -1;
}

char* resolvedPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    return resolved != nullptr ? resolved : strdup(path);
}

int isSamePath(const char* a, const char* b) {
    return strcmp(a, b) == 0;
}

char* pathForLaunch(const char* path, int* exact) {
    *exact = 1;
    return strdup(path);
}

char* pathFromLaunch(const char* path) {
    return strdup(path);
}

size_t driveLength(const char*) {
    return 0;
}
