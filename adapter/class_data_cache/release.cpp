// The runtime a cache is made for: its release file, its feature release
// and what the VM of that release offers.
#include "adapter/class_data_cache/cache_plan.h"

#include <stdlib.h>
#include <string.h>

// A release file is a few hundred bytes; anything far larger is not one.
#define RELEASE_FILE_LIMIT 65536
// lib/server/libjvm.so lies two levels below its home, Java 8's
// jre/lib/amd64/server/libjvm.so four below the development kit.
#define RELEASE_SEARCH_LEVELS 5

enum ClassDataMechanism mechanismForVersion(int major) {
    if (major >= 25) {
        return CLASS_DATA_AOT_CACHE;
    }
    if (major >= 19) {
        return CLASS_DATA_AUTO_ARCHIVE;
    }
    return major >= 13 ? CLASS_DATA_ARCHIVE_AT_EXIT : CLASS_DATA_NONE;
}

static char* readReleaseIn(const char* directory) {
    char* release = joinPath(directory, "release");
    char* file = release != nullptr ? pathFromLaunch(release) : nullptr;
    char* text =
        file != nullptr ? readSmallFile(file, RELEASE_FILE_LIMIT, READ_FOLLOWING_LINKS) : nullptr;
    free(file);
    free(release);
    return text;
}

// The release file nearest above the VM library (through links, so the
// runtime that really runs), else the one in the launch's home.
int findRelease(const char* home, const char* vmLibraryPath, RuntimeFacts* facts) {
    facts->vmLibrary = resolvedLaunchPath(vmLibraryPath);
    if (facts->vmLibrary == nullptr || statLaunchPath(facts->vmLibrary, &facts->vmInfo) != 0) {
        return -1;
    }
    char* directory = parentDirectory(facts->vmLibrary);
    for (int level = 0; directory != nullptr && level < RELEASE_SEARCH_LEVELS; level++) {
        facts->releaseText = readReleaseIn(directory);
        if (facts->releaseText != nullptr) {
            facts->releaseHome = directory;
            return 0;
        }
        char* parent = parentDirectory(directory);
        free(directory);
        directory = parent;
    }
    free(directory);
    facts->releaseText = readReleaseIn(home);
    facts->releaseHome = strdup(home);
    return facts->releaseText != nullptr && facts->releaseHome != nullptr ? 0 : -1;
}

// A dynamic archive extends the runtime's base archive; without one (a
// jlink image made without it) the VM refuses to start.
bool hasBaseArchive(const char* vmLibrary) {
    char* directory = strdup(vmLibrary);
    char* slash = nullptr;
    for (char* at = directory; at != nullptr && *at != '\0'; at++) {
        if (isDirSeparator(*at)) {
            slash = at;
        }
    }
    bool found = false;
    if (slash != nullptr) {
        *slash = '\0';
        static const char* const names[] = {"classes.jsa", "classes_nocoops.jsa"};
        for (const char* name : names) {
            char* path = joinPath(directory, name);
            FileStatus info;
            found =
                found || (path != nullptr && statLaunchPath(path, &info) == 0 && info.isRegular);
            free(path);
        }
    }
    free(directory);
    return found;
}
