// The POSIX backend of os/os.h: dynamic libraries and the process's
// arguments. What a desktop provides (the own path, the message box, the
// registry) is in desktop_posix.cpp.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

static int ownerAllowed(uid_t owner, unsigned rules) {
    if (owner == geteuid())
        return 1;
    return (rules & OS_TRUST_OWNED_BY_USER) == 0 && owner == 0;
}

// The sticky bit is no excuse for a folder: others may still add entries.
OsTrust osCheckTrusted(const char* path, unsigned rules) {
    struct stat status;
    int found = (rules & OS_TRUST_REFUSE_LINK) != 0 ? lstat(path, &status) : stat(path, &status);
    if (found != 0)
        return OS_TRUST_MISSING;
    if (S_ISLNK(status.st_mode))
        return OS_TRUST_LINK;
    if (!ownerAllowed(status.st_uid, rules))
        return OS_TRUST_FOREIGN_OWNER;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return OS_TRUST_OTHERS_MAY_WRITE;
    return OS_TRUSTED;
}

// Another user who could write here could plant a file the launcher or
// the VM would take (a library, a class-data archive), so only a folder of
// this user's own that nobody else may change serves.
int makePrivateFolder(const char* path, const char** why) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        *why = strerror(errno);
        return -1;
    }
    struct stat status;
    if (osCheckTrusted(path, OS_TRUST_REFUSE_LINK | OS_TRUST_OWNED_BY_USER) != OS_TRUSTED ||
        lstat(path, &status) != 0 || !S_ISDIR(status.st_mode)) {
        *why = "it is not a folder of this user's that only this user may change";
        return -1;
    }
    return 0;
}

// The system's own link to the running program names its file.
char* ownPathUtf8(void) {
    return realpath("/proc/self/exe", NULL);
}
