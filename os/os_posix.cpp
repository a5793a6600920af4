// The POSIX backend of os/os.h: dynamic libraries and the process's
// arguments. What a desktop provides (the own path, the message box, the
// registry) is in desktop_posix.cpp.
#include <dlfcn.h>
#include <stdlib.h>

#include "os/os.h"

// A path with a separator is opened as it is; its dependencies follow the
// system's own rules (the library's run path, the loader's cache).
HMODULE loadLibraryConfined(const char* path) {
    return (HMODULE)dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    return (FARPROC)dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    return dlclose(module) == 0;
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
