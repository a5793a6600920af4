// The places of a launch: the process's environment and the usual
// install folders of its system.
#include "adapter/runtime_search/runtime_search.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32

#include <windows.h>

#include "os/os.h"
#include "adapter/cache_files/cache_files.h"

// The environment is read in UTF-16: the C library's code-page copy turns
// a name it cannot write into a look-alike, another folder whose Java would
// then run. Such a value counts as unset.
static const char* exactVariable(const char* name) {
    return profileFolderFromEnvironment(name);
}

// PATH keeps the entries the code page writes exactly and loses the others,
// each on its own.
static char* exactPathEntries(void) {
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    wchar_t* wide = size > 1 ? static_cast<wchar_t*>(calloc(size, sizeof(wchar_t))) : nullptr;
    char* kept = wide != nullptr ? static_cast<char*>(calloc(1, 1)) : nullptr;
    if (kept == nullptr || GetEnvironmentVariableW(L"PATH", wide, size) >= size) {
        free(wide);
        free(kept);
        return nullptr;
    }
    size_t keptLength = 0;
    for (wchar_t* entry = wide; entry != nullptr;) {
        wchar_t* end = wcschr(entry, L';');
        if (end != nullptr) {
            *end = L'\0';
        }
        int exact = 0;
        char* text = codePageFromWide(entry, &exact);
        size_t length = text != nullptr ? strlen(text) : 0;
        char* grown = exact && length > 0
                          ? static_cast<char*>(realloc(kept, keptLength + length + 2))
                          : nullptr;
        if (grown != nullptr) {
            kept = grown;
            if (keptLength > 0) {
                kept[keptLength++] = ';';
            }
            memcpy(kept + keptLength, text, length + 1);
            keptLength += length;
        }
        free(text);
        entry = end != nullptr ? end + 1 : nullptr;
    }
    free(wide);
    return kept;
}

// Install folders below Program Files; Microsoft's holds much besides.
static const SystemFolder vendorFolders[] = {
    {"Java", nullptr},
    {"Eclipse Adoptium", nullptr},
    {"Eclipse Foundation", nullptr},
    {"AdoptOpenJDK", nullptr},
    {"Microsoft", "jdk"},
    {"Zulu", nullptr},
    {"Amazon Corretto", nullptr},
    {"BellSoft", nullptr},
    {"Semeru", nullptr},
};
#define VENDOR_FOLDER_COUNT (sizeof vendorFolders / sizeof vendorFolders[0])
// The process's own Program Files, and the 64-bit one seen from 32 bits.
static const char* const programFilesVariables[] = {"ProgramFiles", "ProgramW6432"};
#define PROGRAM_FILES_COUNT 2

static SystemFolder systemFolders[PROGRAM_FILES_COUNT * VENDOR_FOLDER_COUNT];
static char folderPaths[PROGRAM_FILES_COUNT * VENDOR_FOLDER_COUNT][MAX_PATH];

static int fillSystemFolders(void) {
    int count = 0;
    const char* seen = nullptr;
    for (const char* variable : programFilesVariables) {
        const char* base = exactVariable(variable);
        if (base == nullptr || base[0] == '\0' || (seen != nullptr && _stricmp(seen, base) == 0)) {
            continue;
        }
        seen = base;
        for (const SystemFolder& vendor : vendorFolders) {
            int length = snprintf(folderPaths[count], MAX_PATH, "%s\\%s", base, vendor.directory);
            if (length > 0 && length < MAX_PATH) {
                systemFolders[count] = {folderPaths[count], vendor.nameContains};
                count++;
            }
        }
    }
    return count;
}

#else

static const SystemFolder systemFolders[] = {
    {"/usr/lib/jvm", nullptr},
    {"/opt", "jdk"},
};

static int fillSystemFolders(void) {
    return sizeof systemFolders / sizeof systemFolders[0];
}

#endif

void fillSearchLocations(SearchLocations* locations, char* applicationFolder) {
    locations->applicationFolder = applicationFolder;
#ifdef _WIN32
    locations->javaHome = exactVariable("JAVA_HOME");
    locations->path = exactPathEntries();
#else
    locations->javaHome = getenv("JAVA_HOME");
    locations->path = getenv("PATH");
#endif
    locations->systemFolderCount = fillSystemFolders();
    locations->systemFolders = systemFolders;
#ifdef _WIN32
    locations->readRegistry = 1;
#else
    locations->readRegistry = 0;
#endif
}
