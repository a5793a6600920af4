// What a Windows desktop gives a program and a POSIX system gives in its
// own way or not at all: the program's own path, the message box and the
// registry, of which there is none. Kept apart from os_posix.cpp so that a
// program may link its own stand-ins for exactly these
// (tests/support/os_stand_in.cpp does).
#include <stdio.h>
#include <stdlib.h>

#include "os/os.h"

// Bytes are names here: every path is found as it is.
int getOwnPath(char** path) {
    *path = ownPathUtf8();
    return *path != nullptr ? OWN_PATH_FOUND : OWN_PATH_UNKNOWN;
}

// There is no windowing service: the box becomes one line on standard error.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    return IDOK;
}

// No key exists, so no key is ever open.
LONG RegOpenKeyExA(HKEY key, LPCSTR, DWORD, REGSAM, PHKEY) {
    return key == nullptr ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND;
}

LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY) {
    return ERROR_INVALID_HANDLE;
}
