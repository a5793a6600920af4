/*
 * Answers questions about the running process and its user, with one set of functions for Windows
 * and another for other systems, chosen by _WIN32. The cache functions only look up the
 * environment and create nothing, while the temporary ones also make their folder and return null
 * if that fails.
 */
#include "payload/folder_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

long long secondsNow(void) {
    return (long long)time(NULL);
}

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"

char* ownExecutableFile(void) {
    return ownPathUtf8();
}

char* userCacheFolder(void) {
    return environmentUtf8("LOCALAPPDATA");
}

char* userTemporaryFolder(void) {
    wchar_t wide[MAX_PATH + 2];
    DWORD length = GetTempPathW(MAX_PATH + 1, wide);
    // A result above MAX_PATH is the size the call would have needed, not a length written, so the
    // buffer holds no path then.
    if (length == 0 || length > MAX_PATH)
        return NULL;
    while (length > 3 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/'))
        wide[--length] = L'\0';
    char* root = utf8FromWide(wide);
    char* folder = root != NULL ? joinPath(root, "javalaunch") : NULL;
    free(root);
    const char* why = NULL;
    if (folder != NULL && makePrivateFolder(folder, &why) != 0) {
        free(folder);
        return NULL;
    }
    return folder;
}

long currentProcess(void) {
    return (long)GetCurrentProcessId();
}

#else
#include <unistd.h>

char* ownExecutableFile(void) {
    return ownPathUtf8();
}

static char* joinTexts(const char* first, const char* second) {
    size_t length = strlen(first);
    char* text = (char*)malloc(length + strlen(second) + 1);
    if (text != NULL) {
        memcpy(text, first, length);
        strcpy(text + length, second);
    }
    return text;
}

char* userCacheFolder(void) {
    const char* root = getenv("XDG_CACHE_HOME");
    // A relative or empty value is passed over, so the result never depends on the working
    // directory; HOME=/home/u then gives /home/u/.cache.
    if (root != NULL && root[0] == '/')
        return strdup(root);
    const char* home = getenv("HOME");
    return home != NULL && home[0] == '/' ? joinTexts(home, "/.cache") : NULL;
}

// /tmp is shared: the folder carries the user's number, and only one of
// the user's own that nobody else may change is taken.
char* userTemporaryFolder(void) {
    const char* root = getenv("TMPDIR");
    if (root == NULL || root[0] != '/')
        root = "/tmp";
    char name[48];
    snprintf(name, sizeof name, "javalaunch-%lu", (unsigned long)geteuid());
    char* folder = joinPath(root, name);
    const char* why = NULL;
    if (folder != NULL && makePrivateFolder(folder, &why) != 0) {
        free(folder);
        return NULL;
    }
    return folder;
}

long currentProcess(void) {
    return (long)getpid();
}

#endif
