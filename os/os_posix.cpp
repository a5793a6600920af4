// Module paths, dynamic libraries and the message box on the host.
#include <dlfcn.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "os/host/host_testing.h"

static const char* moduleFileNameOverride;

void hostSetModuleFileName(const char* path) {
    moduleFileNameOverride = path;
}

// Windows semantics: the copy is cut to size - 1 bytes and terminated, and
// a cut path reports size.
static DWORD copyModuleFileName(const char* path, size_t length, LPSTR buffer, DWORD size) {
    if (size == 0)
        return 0;
    size_t copied = length < size ? length : size - 1;
    memcpy(buffer, path, copied);
    buffer[copied] = '\0';
    return length < size ? (DWORD)length : size;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    if (moduleFileNameOverride != NULL)
        return copyModuleFileName(moduleFileNameOverride, strlen(moduleFileNameOverride), buffer,
                                  size);
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || (size_t)length >= sizeof path)
        return 0;
    return copyModuleFileName(path, (size_t)length, buffer, size);
}

// A path with a separator is opened as it is; its dependencies follow the
// system's own rules (the library's run path, the loader's cache).
// Bytes are names here: every path is found as it is.
int getOwnPath(char** path) {
    *path = NULL;
    if (moduleFileNameOverride != NULL) {
        *path = strdup(moduleFileNameOverride);
        return *path != NULL ? OWN_PATH_FOUND : OWN_PATH_UNKNOWN;
    }
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || (size_t)length >= sizeof buffer)
        return OWN_PATH_UNKNOWN;
    *path = strndup(buffer, (size_t)length);
    return *path != NULL ? OWN_PATH_FOUND : OWN_PATH_UNKNOWN;
}

HMODULE loadLibraryConfined(const char* path) {
    return (HMODULE)dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    return (FARPROC)dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    return dlclose(module) == 0;
}

static HostMessageBoxHook messageBoxHook;

void hostSetMessageBoxHook(HostMessageBoxHook hook) {
    messageBoxHook = hook;
}

// There is no windowing service: the box becomes one line on standard error.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    if (messageBoxHook != NULL) {
        messageBoxHook(caption, text);
        return IDOK;
    }
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    return IDOK;
}

static int processArgumentCount;
static char** processArgumentTexts;

void hostSetProcessArguments(int count, char** texts) {
    processArgumentCount = count;
    processArgumentTexts = texts;
}

int getProcessArguments(ProcessArguments* arguments) {
    static char* none[] = {NULL};
    arguments->count = processArgumentTexts != NULL ? processArgumentCount : 0;
    arguments->texts = processArgumentTexts != NULL ? processArgumentTexts : none;
    arguments->wideTexts = NULL;
    return 0;
}
