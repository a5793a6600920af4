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

#endif
