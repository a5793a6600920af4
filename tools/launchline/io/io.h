// What every launchline command uses: the tool's name and exit statuses,
// whole files read and replaced atomically, little-endian fields, growing
// byte buffers and UTF-16 text.
#ifndef TOOLS_LAUNCHLINE_IO_IO_H
#define TOOLS_LAUNCHLINE_IO_IO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define LAUNCHLINE_TOOL_NAME "launchline"
// Exit statuses: 0 done, 1 refused or rejected, 2 wrong arguments.
#define LAUNCHLINE_STATUS_REFUSED 1
#define LAUNCHLINE_STATUS_USAGE 2

// Little-endian fields of the executable formats.
inline uint32_t little16(const unsigned char* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8;
}

inline uint32_t little32(const unsigned char* at) {
    return little16(at) | little16(at + 2) << 16;
}

inline void putLittle16(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
}

inline void putLittle32(unsigned char* at, uint32_t value) {
    putLittle16(at, value & 0xffff);
    putLittle16(at + 2, value >> 16);
}

// Bytes that grow as they are appended; failed is set once an allocation
// fails, and then nothing more is appended.
struct ByteBuffer {
    unsigned char* data;
    size_t size;
    size_t capacity;
    int failed;
};

void appendBytes(ByteBuffer* buffer, const void* bytes, size_t size);
void appendLittle16(ByteBuffer* buffer, uint32_t value);
void appendLittle32(ByteBuffer* buffer, uint32_t value);
// Zeros up to the next multiple of alignment.
void padBuffer(ByteBuffer* buffer, size_t alignment);
void releaseByteBuffer(ByteBuffer* buffer);

// UTF-16 text; units are held in host order.
struct WideText {
    uint16_t* units;
    size_t length;
};

// Strict UTF-8 (no overlong forms, no surrogates) to UTF-16; -1 when the
// bytes are not UTF-8 or allocation fails.
int decodeUtf8(const char* text, WideText* wide);
void releaseWideText(WideText* text);

// A whole file in memory.
struct FileBytes {
    unsigned char* data;
    size_t size;
};

// The tool's paths are in the code page its arguments come in; the
// services below take them so, and print why they fail.

// Reads the whole file; prints why on failure.
int readWholeFile(const char* path, FileBytes* file);
void releaseFileBytes(FileBytes* file);

// Prints "launchline: PATH: WHY" on standard error and returns -1.
int refuseFile(const char* path, const char* why);
// Replaces path with the bytes through a temporary file in the same
// directory, flushed and moved over it: with the old mode bits on POSIX
// systems (a symbolic link's target is replaced), with the old attributes
// on Windows. On any failure the original file is left as it was; prints
// why.
int replaceFileAtomically(const char* path, const unsigned char* data, size_t size);

// Gives the file from a second name, to, which must not exist yet: an
// existing file there is never replaced. Prints why and returns -1 when it
// cannot.
int moveToNewName(const char* from, const char* to);

// Held while a command reads, changes and replaces one file, so that two
// runs on it take turns and neither's change is lost: PATH.lock beside
// the file (beside a link's target), which goes when the lock does.
struct FileChangeLock;
struct FileLock {
    FileChangeLock* taken;
};

// Waits for the lock of path; prints why and returns -1 when it cannot be
// taken.
int lockFileForChange(const char* path, FileLock* lock);
void unlockFile(FileLock* lock);

// An argument of the tool's command line as UTF-16: UTF-8 on POSIX
// systems, the ANSI code page on Windows. -1 when it cannot be decoded.
int argumentToWide(const char* text, WideText* wide);

#endif
