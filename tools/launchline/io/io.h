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
// What a command returns for a wrong argument it has named itself: the
// status is LAUNCHLINE_STATUS_USAGE, without the whole usage after it.
#define LAUNCHLINE_STATUS_ARGUMENT_SAID (-2)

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

// What a command makes of a file's bytes while it holds the file: 0 with
// file's bytes changed in place or a new buffer (malloc) put in their
// place, or -1 having said why not.
typedef int (*FileChange)(const char* path, FileBytes* file, void* context);

// The environment variable that sets how many seconds a change waits for
// another run's lock on the file (0 to the most below;
// FILE_CHANGE_LOCK_WAIT_SECONDS when unset or anything else).
#define LAUNCHLINE_LOCK_WAIT_VARIABLE "LAUNCHLINE_LOCK_WAIT_SECONDS"
#define LAUNCHLINE_LOCK_WAIT_MOST_SECONDS 3600

// Changes a file in place: takes its lock (PATH.lock beside it, beside a
// link's target), reads it through one opened file, lets change rewrite
// the bytes and replaces the file with them as replaceFileAtomically
// does, refusing a file that another took the place of meanwhile. The
// lock is held from the read to the replacement, so that two runs on one
// file take turns and neither's change is lost; a lock file that is not
// this user's own is refused, and a lock another run holds is waited for
// a bounded time. Prints why and returns -1 when anything fails; file
// holds the bytes read and changed (empty when the read failed), for the
// caller to release.
int changeFileInPlace(const char* path, FileChange change, void* context, FileBytes* file);

// An argument of the tool's command line as UTF-16: UTF-8 on POSIX
// systems, the ANSI code page on Windows. -1 when it cannot be decoded.
int argumentToWide(const char* text, WideText* wide);

#endif
