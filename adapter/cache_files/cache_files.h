// The file services of the class-data cache, over POSIX and Win32. Paths
// are the system's own texts; every returned text is a new allocation.
#ifndef ADAPTER_CACHE_FILES_H
#define ADAPTER_CACHE_FILES_H

#include <stddef.h>

#ifdef _WIN32
#define CACHE_DIR_SEPARATOR '\\'
#define CACHE_JAVA_PROGRAM "bin\\java.exe"
#else
#define CACHE_DIR_SEPARATOR '/'
#define CACHE_JAVA_PROGRAM "bin/java"
#endif

struct CacheFileInfo {
    bool isDirectory;
    bool isRegular;
    long long size;
    // Seconds since the epoch.
    long long modified;
};

// 0 and info filled when path exists (links followed), else -1.
int statCacheFile(const char* path, CacheFileInfo* info);

// The whole file as a NUL-terminated text when it holds at most limit
// bytes; null otherwise.
char* readSmallFile(const char* path, size_t limit);

// directory, the separator and name, in a new text (malloc);
// joinPathPart takes only the directory's first length bytes.
char* joinPathPart(const char* directory, size_t length, const char* name);
char* joinPath(const char* directory, const char* name);

// The path with links resolved where the system can; a copy otherwise.
char* resolvedPath(const char* path);

// Creates the directory when missing, readable by its owner only. 0 when
// it then exists, belongs to this user and nobody else may write to it.
int makePrivateDirectory(const char* path);
bool directoryHasEntries(const char* path);
// Whether path is an existing directory of this user, in which a folder of
// ours may be made (on Windows: any directory that is no reparse point).
bool isOwnDirectory(const char* path);

typedef void (*DirectoryVisitor)(const char* name, void* context);
int listDirectory(const char* path, DirectoryVisitor visit, void* context);

// Creates a file that must not exist yet; -1 when it exists or cannot be
// created.
int createNewFile(const char* path);
// createNewFile, then text written into it; -1 (and no file) on failure.
int writeNewFile(const char* path, const char* text);
int removeFile(const char* path);
// Creates path holding size bytes of disk space without writing them: 0
// done, -1 when the volume has no room (nothing is left), 1 when the file
// system cannot reserve space that way (nothing is left either).
int reserveDiskSpace(const char* path, long long size);
// Renames from to to; -1 (and from is left) when it cannot.
int moveIntoPlace(const char* from, const char* to);
// Bytes free for this user on the directory's volume, or -1.
long long freeDiskSpace(const char* directory);

#endif
