#include "payload/folder_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char* joinFolderPath(const char* folder, const char* name) {
    size_t length = strlen(folder);
    char* path = (char*)malloc(length + strlen(name) + 2);
    if (path == NULL)
        return NULL;
    memcpy(path, folder, length);
    path[length] = PAYLOAD_SEPARATOR;
    strcpy(path + length + 1, name);
    for (char* at = path + length + 1; *at != '\0'; at++)
        if (*at == '/')
            *at = PAYLOAD_SEPARATOR;
    return path;
}

// Each entry of a folder being removed, and all it holds.
static void removeChild(const char* name, void* context) {
    char* path = joinFolderPath((const char*)context, name);
    if (path != NULL)
        removeFolderTree(path);
    free(path);
}

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"

static const char* reasonOf(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_WRITE_PROTECT:
        return "the medium is write-protected";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return "the folder does not exist";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "a file of that name exists";
    default:
        return "the system refused it";
    }
}

static long long ticksOf(FILETIME time) {
    return (long long)(((unsigned long long)time.dwHighDateTime << 32) | time.dwLowDateTime);
}

int stampFolderEntry(const char* path, FolderEntryStamp* stamp) {
    wchar_t* wide = wideFromUtf8(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL found = wide != NULL && GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
    free(wide);
    if (!found)
        return -1;
    int link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    int directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    stamp->isDirectory = directory && !link;
    stamp->isRegular = !directory && !link && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    stamp->size = (long long)(((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow);
    stamp->modified = ticksOf(data.ftLastWriteTime);
    stamp->modifiedSeconds = (stamp->modified - 116444736000000000LL) / 10000000LL;
    return 0;
}

int folderEntryExists(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    DWORD attributes = wide != NULL ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    return attributes != INVALID_FILE_ATTRIBUTES;
}

int isOwnFolder(const char* path) {
    FolderEntryStamp stamp;
    return stampFolderEntry(path, &stamp) == 0 && stamp.isDirectory;
}

struct PayloadOutFile {
    HANDLE handle;
    wchar_t* path;
    DWORD error;
};

PayloadOutFile* createPayloadFile(const char* path, const char** why) {
    PayloadOutFile* file = (PayloadOutFile*)calloc(1, sizeof(PayloadOutFile));
    if (file == NULL || (file->path = wideFromUtf8(path)) == NULL) {
        free(file);
        *why = "out of memory";
        return NULL;
    }
    file->handle =
        CreateFileW(file->path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file->handle == INVALID_HANDLE_VALUE) {
        *why = reasonOf(GetLastError());
        free(file->path);
        free(file);
        return NULL;
    }
    return file;
}

int writePayloadFile(PayloadOutFile* file, const void* data, size_t size, const char** why) {
    const char* bytes = (const char*)data;
    while (size > 0) {
        DWORD chunk = size > (1u << 24) ? (1u << 24) : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile(file->handle, bytes, chunk, &written, NULL) || written != chunk) {
            file->error = GetLastError();
            *why = reasonOf(file->error);
            return -1;
        }
        bytes += chunk;
        size -= chunk;
    }
    return 0;
}

int closePayloadFile(PayloadOutFile* file, const char** why) {
    int result = CloseHandle(file->handle) && file->error == 0 ? 0 : -1;
    if (result != 0)
        *why = reasonOf(file->error != 0 ? file->error : GetLastError());
    free(file->path);
    free(file);
    return result;
}

int moveFolder(const char* from, const char* to, const char** why) {
    wchar_t* wideFrom = wideFromUtf8(from);
    wchar_t* wideTo = wideFromUtf8(to);
    BOOL moved = wideFrom != NULL && wideTo != NULL && MoveFileExW(wideFrom, wideTo, 0);
    DWORD error = GetLastError();
    free(wideFrom);
    free(wideTo);
    if (moved)
        return 0;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return 1;
    *why = reasonOf(error);
    return -1;
}

int removeFolderFile(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    BOOL removed = wide != NULL && DeleteFileW(wide);
    free(wide);
    return removed ? 0 : -1;
}

struct WideListing {
    FolderVisitor visit;
    void* context;
};

int listFolder(const char* path, FolderVisitor visit, void* context) {
    char* pattern = joinFolderPath(path, "*");
    wchar_t* wide = pattern != NULL ? wideFromUtf8(pattern) : NULL;
    free(pattern);
    if (wide == NULL)
        return -1;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wide, &entry);
    free(wide);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        char* name = utf8FromWide(entry.cFileName);
        if (name != NULL)
            visit(name, context);
        free(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return 0;
}

int removeFolderTree(const char* path) {
    FolderEntryStamp stamp;
    if (stampFolderEntry(path, &stamp) != 0)
        return 0;
    wchar_t* wide = wideFromUtf8(path);
    if (wide == NULL)
        return -1;
    // A reparse point goes by itself; what it leads to stays.
    if (stamp.isDirectory)
        listFolder(path, removeChild, (void*)path);
    DWORD attributes = GetFileAttributesW(wide);
    BOOL removed =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(wide) : DeleteFileW(wide);
    free(wide);
    return removed ? 0 : -1;
}

char* readSmallFolderFile(const char* path, size_t limit) {
    wchar_t* wide = wideFromUtf8(path);
    FILE* file = wide != NULL ? _wfopen(wide, L"rb") : NULL;
    free(wide);
    if (file == NULL)
        return NULL;
    char* text = (char*)malloc(limit + 2);
    size_t length = text != NULL ? fread(text, 1, limit + 1, file) : 0;
    fclose(file);
    if (text == NULL || length > limit) {
        free(text);
        return NULL;
    }
    text[length] = '\0';
    return text;
}

int isSamePath(const char* a, const char* b) {
    wchar_t* wideA = wideFromUtf8(a);
    wchar_t* wideB = wideFromUtf8(b);
    int same = wideA != NULL && wideB != NULL &&
               CompareStringOrdinal(wideA, -1, wideB, -1, TRUE) == CSTR_EQUAL;
    free(wideA);
    free(wideB);
    return same;
}

char* pathForLaunch(const char* path, int* exact) {
    wchar_t* wide = wideFromUtf8(path);
    *exact = 0;
    char* text = wide != NULL ? codePageFromWide(wide, exact) : NULL;
    free(wide);
    return text;
}

#else
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int stampFolderEntry(const char* path, FolderEntryStamp* stamp) {
    struct stat status;
    if (lstat(path, &status) != 0)
        return -1;
    stamp->isRegular = S_ISREG(status.st_mode);
    stamp->isDirectory = S_ISDIR(status.st_mode);
    stamp->size = (long long)status.st_size;
    stamp->modified = (long long)status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
    stamp->modifiedSeconds = (long long)status.st_mtim.tv_sec;
    return 0;
}

int folderEntryExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

int isOwnFolder(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

struct PayloadOutFile {
    int descriptor;
    int error;
};

PayloadOutFile* createPayloadFile(const char* path, const char** why) {
    PayloadOutFile* file = (PayloadOutFile*)calloc(1, sizeof(PayloadOutFile));
    if (file == NULL) {
        *why = "out of memory";
        return NULL;
    }
    file->descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->descriptor < 0) {
        *why = strerror(errno);
        free(file);
        return NULL;
    }
    return file;
}

int writePayloadFile(PayloadOutFile* file, const void* data, size_t size, const char** why) {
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

int closePayloadFile(PayloadOutFile* file, const char** why) {
    int closed = close(file->descriptor) == 0;
    int error = file->error != 0 ? file->error : closed ? 0 : errno;
    free(file);
    if (error != 0) {
        *why = strerror(error);
        return -1;
    }
    return 0;
}

int moveFolder(const char* from, const char* to, const char** why) {
    if (rename(from, to) == 0)
        return 0;
    if (errno == EEXIST || errno == ENOTEMPTY)
        return 1;
    *why = strerror(errno);
    return -1;
}

int removeFolderFile(const char* path) {
    return unlink(path);
}

int listFolder(const char* path, FolderVisitor visit, void* context) {
    DIR* directory = opendir(path);
    if (directory == NULL)
        return -1;
    for (struct dirent* entry = readdir(directory); entry != NULL; entry = readdir(directory))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name, context);
    closedir(directory);
    return 0;
}

int removeFolderTree(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(status.st_mode))
        return unlink(path);
    listFolder(path, removeChild, (void*)path);
    return rmdir(path);
}

char* readSmallFolderFile(const char* path, size_t limit) {
    int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return NULL;
    char* text = (char*)malloc(limit + 2);
    size_t length = 0;
    while (text != NULL && length <= limit) {
        ssize_t got = read(descriptor, text + length, limit + 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += (size_t)got;
    }
    close(descriptor);
    if (text == NULL || length > limit) {
        free(text);
        return NULL;
    }
    text[length] = '\0';
    return text;
}

int isSamePath(const char* a, const char* b) {
    return strcmp(a, b) == 0;
}

char* pathForLaunch(const char* path, int* exact) {
    *exact = 1;
    return strdup(path);
}

#endif
