// What the per-system files of os/ give os_common.cpp, and nobody else.
#ifndef OS_OS_INTERNAL_H
#define OS_OS_INTERNAL_H

#include <stdio.h>

// The file opened for reading in binary as readSmallFile's links rule
// asks; null when it cannot be.
FILE* openFileForReadingAs(const char* path, int links);

// A whole number of seconds from 0 to most in text, else fallback (for
// secondsFromEnvironment).
int secondsFromText(const char* text, int fallback, int most);

// Why a lock file that was there already may not serve, judged by
// osCheckTrusted under rules; null when it may.
const char* lockFileRefusal(const char* path, unsigned rules);

// The system's SHA-256 as each system's file gives it, for the hash of
// os_common.cpp, once systemHashLibrary found one: a new state, or null;
// -1 when the system failed; the digest (or null to drop it) and the state
// released.
void* openSystemHashState(void);
int addToSystemHashState(void* state, const void* data, size_t size);
int closeSystemHashState(void* state, unsigned char* digest);

// What a thread of startDetachedThread runs: a record (malloc) of the work
// and its context, null when out of memory; run frees it.
void* newDetachedWorkRecord(void (*work)(void* context), void* context);
void runDetachedWorkRecord(void* record);

#ifdef _WIN32
#include <windows.h>
// The user of the process's token, in a new SID (malloc); null when the
// token cannot be read.
PSID processUserSid(HANDLE process);
#endif

#endif
