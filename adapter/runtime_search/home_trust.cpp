// Whether a runtime home found by the search may be run: whoever could
// change the home, the folders down to its VM library, the library or the
// release file could choose the code this process runs.
#include "adapter/runtime_search/runtime_search.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

// A new text "PATH: REASON".
static char* describeDistrust(const char* path, OsTrust verdict) {
    const char* reason = osTrustReason(verdict);
    size_t size = strlen(path) + strlen(reason) + 3;
    char* why = (char*)(malloc(size));
    if (why != nullptr) {
        snprintf(why, size, "%s: %s", path, reason);
    }
    return why;
}

// Paths are in the code page; the trust check takes UTF-8. Links are
// followed: the folders holding them are checked themselves, and what they
// lead to is judged as the file it is.
static int checkTrustedPath(const char* path, char** why) {
    char* utf8 = utf8FromCodePage(path);
    OsTrust verdict = utf8 != nullptr ? osCheckTrusted(utf8, 0) : OS_TRUST_MISSING;
    free(utf8);
    if (verdict == OS_TRUSTED) {
        return 0;
    }
    *why = describeDistrust(path, verdict);
    return -1;
}

// The first length bytes of path, checked.
static int checkTrustedPart(const char* path, size_t length, char** why) {
    char* part = (char*)(malloc(length + 1));
    if (part == nullptr) {
        *why = nullptr;
        return -1;
    }
    memcpy(part, path, length);
    part[length] = '\0';
    int result = checkTrustedPath(part, why);
    free(part);
    return result;
}

// On POSIX systems whoever may write a folder may rename the home it holds
// and put another in its place. On Windows that takes the right to delete
// the home itself, which the home's own check already weighs.
static int checkHomesFolder(const char* home, char** why) {
    if (ownSystem() == OS_SYSTEM_WINDOWS) {
        return 0;
    }
    char* folder = parentOfPath(home);
    int result = folder != nullptr ? checkTrustedPath(folder, why) : 0;
    free(folder);
    return result;
}

// The home, each folder below it on the way to the library, the library.
static int checkVmLibraryWay(const char* home, const char* vmLibrary, char** why) {
    size_t homeLength = strlen(home);
    if (checkTrustedPath(home, why) != 0) {
        return -1;
    }
    if (strncmp(vmLibrary, home, homeLength) != 0) {
        return checkTrustedPath(vmLibrary, why);
    }
    for (const char* at = vmLibrary + homeLength + 1; *at != '\0'; at++) {
        if (isDirSeparator(*at) && checkTrustedPart(vmLibrary, at - vmLibrary, why) != 0) {
            return -1;
        }
    }
    return checkTrustedPath(vmLibrary, why);
}

int checkRuntimeHome(const char* home, const char* vmLibrary, char** why) {
    *why = nullptr;
    if (checkHomesFolder(home, why) != 0 || checkVmLibraryWay(home, vmLibrary, why) != 0) {
        return -1;
    }
    char* release = joinPath(home, "release");
    int result = release == nullptr ? -1 : 0;
    if (release != nullptr && isExistingFile(release)) {
        result = checkTrustedPath(release, why);
    }
    free(release);
    return result;
}
