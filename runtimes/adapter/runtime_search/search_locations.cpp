// The places of a launch: the process's environment and the usual
// install folders of its system.
#include "runtimes/adapter/runtime_search/runtime_search.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32

#include <windows.h>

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

// Sized for each vendor under both variables. Entries point into folderPaths, so both arrays are
// static and outlive the call; another call overwrites them.
static SystemFolder systemFolders[PROGRAM_FILES_COUNT * VENDOR_FOLDER_COUNT];
static char folderPaths[PROGRAM_FILES_COUNT * VENDOR_FOLDER_COUNT][MAX_PATH];

static int fillSystemFolders(void) {
    int count = 0;
    const char* seen = nullptr;
    for (const char* variable : programFilesVariables) {
        const char* base = getenv(variable);
        // Both variables may name the same folder, which would list each vendor twice. The
        // comparison ignores case, as Windows paths do.
        if (base == nullptr || base[0] == '\0' || (seen != nullptr && _stricmp(seen, base) == 0)) {
            continue;
        }
        seen = base;
        for (const SystemFolder& vendor : vendorFolders) {
            int length = snprintf(folderPaths[count], MAX_PATH, "%s\\%s", base, vendor.directory);
            // snprintf returns the length it wanted, so a path that was cut off is skipped and its
            // slot is reused by the next one.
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

// The filled record only borrows its pointers. The application folder stays the caller's to free,
// after the search, and may be null; findInstalledRuntime does it in that order.
void fillSearchLocations(SearchLocations* locations, char* applicationFolder) {
    locations->applicationFolder = applicationFolder;
    // getenv gives null for a variable that is not set, so both fields can be null.
    locations->javaHome = getenv("JAVA_HOME");
    locations->path = getenv("PATH");
    // On Windows this call fills the array that systemFolders names, and the count tells how many
    // of its slots are valid.
    locations->systemFolderCount = fillSystemFolders();
    locations->systemFolders = systemFolders;
#ifdef _WIN32
    locations->readRegistry = 1;
#else
    locations->readRegistry = 0;
#endif
}
