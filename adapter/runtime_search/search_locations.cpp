// The places of a launch: the process's environment and the usual
// install folders of its system.
#include "adapter/runtime_search/runtime_search.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "os/os.h"

// The environment is read in UTF-16: the C library's code-page copy turns
// a name it cannot write into a look-alike, another folder whose Java would
// then run. Such a value counts as unset.
static const char* exactVariable(const char* name) {
    char* utf8 = profileFolderFromEnvironment(name);
    char* value = utf8 != nullptr ? exactCodePageFromUtf8(utf8) : nullptr;
    free(utf8);
    return value;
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
// Long enough for every Program Files the system names.
#define FOLDER_PATH_SIZE 260
static char folderPaths[PROGRAM_FILES_COUNT * VENDOR_FOLDER_COUNT][FOLDER_PATH_SIZE];

static int fillProgramFilesFolders(void) {
    int count = 0;
    const char* seen = nullptr;
    for (const char* variable : programFilesVariables) {
        const char* base = exactVariable(variable);
        if (base == nullptr || base[0] == '\0' ||
            (seen != nullptr && strcasecmp(seen, base) == 0)) {
            continue;
        }
        seen = base;
        for (const SystemFolder& vendor : vendorFolders) {
            int length =
                snprintf(folderPaths[count], FOLDER_PATH_SIZE, "%s\\%s", base, vendor.directory);
            if (length > 0 && length < FOLDER_PATH_SIZE) {
                systemFolders[count] = {folderPaths[count], vendor.nameContains};
                count++;
            }
        }
    }
    return count;
}

static const SystemFolder linuxFolders[] = {
    {"/usr/lib/jvm", nullptr},
    {"/opt", "jdk"},
};

void fillSearchLocations(SearchLocations* locations, char* applicationFolder) {
    locations->applicationFolder = applicationFolder;
    locations->javaHome = exactVariable("JAVA_HOME");
    locations->path = pathEntriesInCodePage();
    if (ownSystem() == OS_SYSTEM_WINDOWS) {
        locations->systemFolderCount = fillProgramFilesFolders();
        locations->systemFolders = systemFolders;
    } else {
        locations->systemFolderCount = sizeof linuxFolders / sizeof linuxFolders[0];
        locations->systemFolders = linuxFolders;
    }
    // The Linux product's registry has no keys: nothing to read.
    locations->readRegistry = ownSystem() == OS_SYSTEM_WINDOWS;
}
