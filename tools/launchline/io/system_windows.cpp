// What launchline needs of Windows: whole files read and replaced, and
// argument texts, which are in the ANSI code page.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/launchline/io/io.h"

static void printSystemError(const char* path, const char* what) {
    DWORD error = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    // The system's text ends in a line end of its own.
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    fprintf(stderr, "%s: %s: %s: error %lu%s%s\n", LAUNCHLINE_TOOL_NAME, path, what,
            (unsigned long)error, length > 0 ? ": " : "", text);
}

static int failWithSystemError(const char* path, const char* what) {
    printSystemError(path, what);
    return -1;
}

static int readAll(HANDLE file, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD chunk = size - done > 0x40000000 ? 0x40000000 : (DWORD)(size - done);
        DWORD got = 0;
        if (!ReadFile(file, data + done, chunk, &got, nullptr) || got == 0)
            return -1;
        done += got;
    }
    return 0;
}

int readWholeFile(const char* path, FileBytes* file) {
    file->data = nullptr;
    file->size = 0;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fprintf(stderr, "%s: %s: not a regular file\n", LAUNCHLINE_TOOL_NAME, path);
        return -1;
    }
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failWithSystemError(path, "cannot open");
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
        (unsigned long long)size.QuadPart >= SIZE_MAX) {
        CloseHandle(handle);
        fprintf(stderr, "%s: %s: not a regular file\n", LAUNCHLINE_TOOL_NAME, path);
        return -1;
    }
    // One spare byte, so an empty file still gets a buffer.
    unsigned char* data = (unsigned char*)malloc((size_t)size.QuadPart + 1);
    if (data == nullptr || readAll(handle, data, (size_t)size.QuadPart) != 0) {
        free(data);
        CloseHandle(handle);
        return failWithSystemError(path, "cannot read");
    }
    CloseHandle(handle);
    file->data = data;
    file->size = (size_t)size.QuadPart;
    return 0;
}

static int writeAll(HANDLE file, const unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD chunk = size - done > 0x40000000 ? 0x40000000 : (DWORD)(size - done);
        DWORD put = 0;
        if (!WriteFile(file, data + done, chunk, &put, nullptr) || put == 0)
            return -1;
        done += put;
    }
    return 0;
}

// The directory part of path ("." when it has none), in directory.
static int directoryOf(const char* path, char* directory, size_t size) {
    const char* last = nullptr;
    for (const char* at = path; *at != '\0'; at++)
        if (*at == '\\' || *at == '/' || (*at == ':' && at == path + 1))
            last = at;
    size_t length = last == nullptr ? 0 : (size_t)(last - path) + 1;
    if (length == 0)
        return snprintf(directory, size, ".") < (int)size ? 0 : -1;
    if (length >= size)
        return -1;
    memcpy(directory, path, length);
    directory[length] = '\0';
    return 0;
}

static int fillTemporaryFile(const char* temporary, const unsigned char* data, size_t size) {
    HANDLE handle = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    int result = writeAll(handle, data, size) == 0 && FlushFileBuffers(handle) ? 0 : -1;
    if (!CloseHandle(handle))
        result = -1;
    return result;
}

int replaceFileAtomically(const char* path, const unsigned char* data, size_t size) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        printSystemError(path, "cannot find the file");
        return -1;
    }
    // Moving over a read-only file would replace it; honour its protection.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        printSystemError(path, "cannot write the file");
        return -1;
    }
    char directory[MAX_PATH];
    char temporary[MAX_PATH];
    // GetTempFileNameA needs room for its own 14 characters.
    if (directoryOf(path, directory, MAX_PATH - 14) != 0) {
        fprintf(stderr, "%s: %s: path too long\n", LAUNCHLINE_TOOL_NAME, path);
        return -1;
    }
    if (GetTempFileNameA(directory, "lnl", 0, temporary) == 0) {
        printSystemError(directory, "cannot create a temporary file");
        return -1;
    }
    if (fillTemporaryFile(temporary, data, size) != 0) {
        printSystemError(temporary, "cannot write the temporary file");
        DeleteFileA(temporary);
        return -1;
    }
    SetFileAttributesA(temporary, attributes & ~(DWORD)FILE_ATTRIBUTE_TEMPORARY);
    if (!MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        printSystemError(path, "cannot replace the file");
        DeleteFileA(temporary);
        return -1;
    }
    return 0;
}

int argumentToWide(const char* text, WideText* wide) {
    wide->units = nullptr;
    wide->length = 0;
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0)
        return -1;
    wchar_t* units = (wchar_t*)malloc((size_t)length * sizeof(wchar_t));
    if (units == nullptr ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, units, length) != length) {
        free(units);
        return -1;
    }
    // wchar_t is 16 bits wide on Windows.
    wide->units = (uint16_t*)units;
    wide->length = (size_t)length - 1;
    return 0;
}

void setLineBufferedOutput(void) {
    // The Windows C library has no line buffering.
    setvbuf(stdout, nullptr, _IONBF, 0);
}

// Open alone and deleted on close: the lock goes with the process that
// holds it, even one that ends without unlocking. A lock file that is being
// deleted as another run lets go refuses access for a moment; one that goes
// on refusing is a folder where nothing may be made, and there the change
// itself says why it cannot be made.
#define LOCK_ACCESS_RETRIES 250

int lockFileForChange(const char* path, FileLock* lock) {
    size_t length = strlen(path);
    lock->lockPath = (char*)malloc(length + sizeof ".lock");
    if (lock->lockPath == nullptr) {
        fprintf(stderr, "%s: out of memory\n", LAUNCHLINE_TOOL_NAME);
        return -1;
    }
    memcpy(lock->lockPath, path, length);
    memcpy(lock->lockPath + length, ".lock", sizeof ".lock");
    for (int denied = 0;;) {
        HANDLE handle = CreateFileA(lock->lockPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            lock->held = (intptr_t)handle;
            return 0;
        }
        DWORD error = GetLastError();
        if (error == ERROR_WRITE_PROTECT ||
            (error == ERROR_ACCESS_DENIED && ++denied > LOCK_ACCESS_RETRIES)) {
            lock->held = 0;
            return 0;
        }
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
            printSystemError(lock->lockPath, "cannot make the lock file");
            free(lock->lockPath);
            return -1;
        }
        Sleep(20);
    }
}

void unlockFile(FileLock* lock) {
    if (lock->held != 0)
        CloseHandle((HANDLE)lock->held);
    free(lock->lockPath);
}

// Without MOVEFILE_REPLACE_EXISTING an existing file stays.
int moveToNewName(const char* from, const char* to) {
    if (!MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) {
        printSystemError(to, "cannot move the file into place");
        return -1;
    }
    return 0;
}
