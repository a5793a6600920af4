#include "adapter/cache_files/cache_files.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char* joinPathPart(const char* directory, size_t length, const char* name) {
    char* path = static_cast<char*>(malloc(length + strlen(name) + 2));
    if (path != nullptr) {
        memcpy(path, directory, length);
        path[length] = CACHE_DIR_SEPARATOR;
        strcpy(path + length + 1, name);
    }
    return path;
}

char* joinPath(const char* directory, const char* name) {
    return joinPathPart(directory, strlen(directory), name);
}

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "os/os.h"
#endif

char* readSmallFile(const char* path, size_t limit) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    char* text = static_cast<char*>(malloc(limit + 2));
    size_t length = text != nullptr ? fread(text, 1, limit + 1, file) : 0;
    fclose(file);
    if (text == nullptr || length > limit) {
        free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

static void noteEntry(const char*, void* context) {
    *static_cast<bool*>(context) = true;
}

bool directoryHasEntries(const char* path) {
    bool found = false;
    listDirectory(path, noteEntry, &found);
    return found;
}

#ifdef _WIN32

// FILETIME counts 100 ns steps from 1601.
static long long secondsSinceEpoch(FILETIME time) {
    unsigned long long ticks =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<long long>((ticks - 116444736000000000ULL) / 10000000ULL);
}

int statCacheFile(const char* path, CacheFileInfo* info) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        return -1;
    }
    info->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->isRegular = !info->isDirectory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info->size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->modified = secondsSinceEpoch(data.ftLastWriteTime);
    return 0;
}

char* resolvedPath(const char* path) {
    DWORD size = GetFullPathNameA(path, 0, nullptr, nullptr);
    char* full = size > 0 ? static_cast<char*>(malloc(size)) : nullptr;
    if (full == nullptr || GetFullPathNameA(path, size, full, nullptr) >= size) {
        free(full);
        return strdup(path);
    }
    return full;
}

// The check takes UTF-8; a code-page path converts to it exactly.
int makePrivateDirectory(const char* path) {
    char* utf8 = utf8FromCodePage(path);
    const char* why = nullptr;
    int made = utf8 != nullptr ? makePrivateFolder(utf8, &why) : -1;
    free(utf8);
    return made;
}

bool isOwnDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int writeNewFile(const char* path, const char* text) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD length = static_cast<DWORD>(strlen(text));
    DWORD written = 0;
    bool whole = WriteFile(file, text, length, &written, nullptr) && written == length;
    CloseHandle(file);
    if (!whole) {
        DeleteFileA(path);
        return -1;
    }
    return 0;
}

// NTFS allocates the clusters of a file that is extended.
int reserveDiskSpace(const char* path, long long size) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    LARGE_INTEGER end;
    end.QuadPart = size;
    bool reserved = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!reserved) {
        DeleteFileA(path);
        return error == ERROR_DISK_FULL ? -1 : 1;
    }
    return 0;
}

static bool isDotEntry(const char* name) {
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

int listDirectory(const char* path, DirectoryVisitor visit, void* context) {
    size_t length = strlen(path);
    char* pattern = static_cast<char*>(malloc(length + 3));
    if (pattern == nullptr) {
        return -1;
    }
    memcpy(pattern, path, length);
    memcpy(pattern + length, "\\*", 3);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    free(pattern);
    if (search == INVALID_HANDLE_VALUE) {
        return -1;
    }
    do {
        if (!isDotEntry(entry.cFileName)) {
            visit(entry.cFileName, context);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return 0;
}

int createNewFile(const char* path) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    CloseHandle(file);
    return 0;
}

int removeFile(const char* path) {
    return DeleteFileA(path) ? 0 : -1;
}

// A file another process has mapped cannot be replaced; the caller then
// keeps the one in place.
int moveIntoPlace(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

long long freeDiskSpace(const char* directory) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(directory, &available, nullptr, nullptr)) {
        return -1;
    }
    return static_cast<long long>(available.QuadPart);
}

#else

int statCacheFile(const char* path, CacheFileInfo* info) {
    struct stat status;
    if (stat(path, &status) != 0) {
        return -1;
    }
    info->isDirectory = S_ISDIR(status.st_mode);
    info->isRegular = S_ISREG(status.st_mode);
    info->size = static_cast<long long>(status.st_size);
    info->modified = static_cast<long long>(status.st_mtime);
    return 0;
}

char* resolvedPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    return resolved != nullptr ? resolved : strdup(path);
}

// Another user who could write here could plant an archive the VM would
// map: the private-folder check sees to that.
int makePrivateDirectory(const char* path) {
    const char* why = nullptr;
    return makePrivateFolder(path, &why);
}

// Running as another user (root with a user's HOME) must leave that
// user's folders alone: a folder made there would be ours, not theirs.
bool isOwnDirectory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

int writeNewFile(const char* path, const char* text) {
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        return -1;
    }
    size_t length = strlen(text);
    bool whole = write(file, text, length) == static_cast<ssize_t>(length);
    if (close(file) != 0 || !whole) {
        unlink(path);
        return -1;
    }
    return 0;
}

int reserveDiskSpace(const char* path, long long size) {
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        return -1;
    }
    // posix_fallocate would write the blocks where the file system cannot
    // reserve them; fallocate says so instead.
    int result = fallocate(file, 0, 0, static_cast<off_t>(size)) == 0 ? 0
                 : errno == ENOSPC                                    ? -1
                                                                      : 1;
    close(file);
    if (result != 0) {
        unlink(path);
    }
    return result;
}

int listDirectory(const char* path, DirectoryVisitor visit, void* context) {
    DIR* directory = opendir(path);
    if (directory == nullptr) {
        return -1;
    }
    for (struct dirent* entry = readdir(directory); entry != nullptr; entry = readdir(directory)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            visit(entry->d_name, context);
        }
    }
    closedir(directory);
    return 0;
}

int createNewFile(const char* path) {
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        return -1;
    }
    close(file);
    return 0;
}

int removeFile(const char* path) {
    return unlink(path);
}

// A process that has the old file mapped keeps it; the name moves on.
int moveIntoPlace(const char* from, const char* to) {
    return rename(from, to);
}

long long freeDiskSpace(const char* directory) {
    struct statvfs volume;
    if (statvfs(directory, &volume) != 0) {
        return -1;
    }
    return static_cast<long long>(volume.f_bavail) * static_cast<long long>(volume.f_frsize);
}

#endif
