// The file services the payload's folder needs, over POSIX and Win32.
// Paths are UTF-8 on Windows (turned into UTF-16 at each call, so any
// folder name works) and the system's bytes elsewhere; "/" and the
// system's separator both separate. Every returned text is a new
// allocation (malloc).
#ifndef PAYLOAD_FOLDER_FILES_H
#define PAYLOAD_FOLDER_FILES_H

#include <stddef.h>

#include "os/os.h"

#ifdef _WIN32
#define PAYLOAD_SEPARATOR '\\'
#else
#define PAYLOAD_SEPARATOR '/'
#endif

struct FolderEntryStamp {
    int isRegular;   // a plain file, not a link
    int isDirectory; // a directory, not a link
    long long size;
    // The system's finest modification time (ns, or 100 ns ticks).
    long long modified;
    long long modifiedSeconds;
};

// 0 and stamp filled when path exists; links are not followed.
int stampFolderEntry(const char* path, FolderEntryStamp* stamp);
int folderEntryExists(const char* path);

// makePrivateFolder (os/os.h) makes the private folders.
// Whether path is an existing directory of this user, where a private
// folder of ours may be made.
int isOwnFolder(const char* path);

// A file that must not exist yet, for writing; null with *why.
struct PayloadOutFile;
PayloadOutFile* createPayloadFile(const char* path, const char** why);
int writePayloadFile(PayloadOutFile* file, const void* data, size_t size, const char** why);
// Closes; -1 with *why when the last write failed.
int closePayloadFile(PayloadOutFile* file, const char** why);

// 0 moved; 1 when to exists already (from is left); -1 with *why.
int moveFolder(const char* from, const char* to, const char** why);
// Removes a file, or a directory with all it holds, never following a
// link out of it. -1 when something is left.
int removeFolderTree(const char* path);
int removeFolderFile(const char* path);

typedef void (*FolderVisitor)(const char* name, void* context);
int listFolder(const char* path, FolderVisitor visit, void* context);

// The whole file when it holds at most limit bytes, NUL-terminated.
char* readSmallFolderFile(const char* path, size_t limit);

char* joinFolderPath(const char* folder, const char* name);
// Whether two full paths name one file as the file system compares names:
// on Windows letters alike in either case (a start may spell the path in
// any case), elsewhere byte for byte.
int isSamePath(const char* a, const char* b);
// The path as the line and the VM take it: the process code page on
// Windows. *exact is 0 when a character would be lost.
char* pathForLaunch(const char* path, int* exact);

#endif
