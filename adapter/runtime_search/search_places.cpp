// The candidates of each place, in the order the place lists them.
#include "adapter/runtime_search/runtime_search.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "adapter/modern_vm/vm_library.h"
#include "common/common.h"
#include "os/os.h"

#define JAVA_PROGRAM_NAME "java" PLATFORM_PROGRAM_SUFFIX

static bool isSeparator(char c) {
    return isDirSeparator(c) != 0;
}

// Only absolute paths are taken: a relative one would depend on the
// current directory, which anyone may choose.
static bool isAbsolutePath(const char* path) {
    return startsFromRoot(path) != 0;
}

static char* copyText(const char* text, size_t length) {
    char* copy = (char*)(malloc(length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

char* parentOfPath(const char* path) {
    size_t length = strlen(path);
    while (length > 0 && isSeparator(path[length - 1])) {
        length--;
    }
    while (length > 0 && !isSeparator(path[length - 1])) {
        length--;
    }
    while (length > 1 && isSeparator(path[length - 1])) {
        length--;
    }
    return length > 0 ? copyText(path, length) : nullptr;
}

static const char* lastComponent(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; at++) {
        if (isSeparator(*at) && at[1] != '\0') {
            name = at + 1;
        }
    }
    return name;
}

static bool samePath(const char* first, const char* second) {
    return PLATFORM_NAMES_IGNORE_CASE ? strcasecmp(first, second) == 0 : strcmp(first, second) == 0;
}

static int growSearch(RuntimeSearch* search) {
    if (search->count < search->capacity) {
        return 0;
    }
    int capacity = search->capacity > 0 ? search->capacity * 2 : 16;
    void* grown = realloc(search->candidates, capacity * sizeof *search->candidates);
    if (grown == nullptr) {
        return -1;
    }
    search->candidates = (RuntimeCandidate*)(grown);
    search->capacity = capacity;
    return 0;
}

// Adds the home once (by its resolved path), its version read from its
// release file or versionName. -1 when out of memory.
static int addCandidate(RuntimeSearch* search, const char* home, const char* versionName,
                        SearchPlace place) {
    char* resolved = resolvedLaunchPath(home);
    if (resolved == nullptr) {
        return -1;
    }
    size_t length = strlen(resolved);
    while (length > 1 && isSeparator(resolved[length - 1])) {
        resolved[--length] = '\0';
    }
    for (int index = 0; index < search->count; index++) {
        if (samePath(search->candidates[index].home, resolved)) {
            free(resolved);
            return 0;
        }
    }
    if (growSearch(search) != 0) {
        free(resolved);
        return -1;
    }
    RuntimeCandidate* candidate = &search->candidates[search->count++];
    memset(candidate, 0, sizeof *candidate);
    candidate->home = resolved;
    candidate->place = place;
    if (findVmLibrary(resolved, &candidate->vmLibrary) != 0) {
        candidate->vmLibrary = nullptr;
    }
    candidate->version = findRuntimeVersion(
        resolved, versionName != nullptr ? versionName : lastComponent(resolved));
    return 0;
}

static bool isDirectory(const char* path) {
    FileStatus info;
    return statLaunchPath(path, &info) == 0 && info.isDirectory;
}

static bool isRegularFile(const char* path) {
    FileStatus info;
    return statLaunchPath(path, &info) == 0 && info.isRegular;
}

static int addAppCandidates(const SearchLocations* locations, RuntimeSearch* search) {
    static const char* const folders[] = {"runtime", "jre"};
    if (locations->applicationFolder == nullptr) {
        return 0;
    }
    for (const char* folder : folders) {
        const char* base = locations->applicationFolder;
        char* home = joinPath(base, folder);
        int result = home == nullptr     ? -1
                     : isDirectory(home) ? addCandidate(search, home, nullptr, SEARCH_APP)
                                         : 0;
        free(home);
        if (result != 0) {
            return -1;
        }
    }
    return 0;
}

static int addJavaHomeCandidate(const SearchLocations* locations, RuntimeSearch* search) {
    const char* home = locations->javaHome;
    if (home == nullptr || !isAbsolutePath(home) || !isDirectory(home)) {
        return 0;
    }
    return addCandidate(search, home, nullptr, SEARCH_JAVA_HOME);
}

// The program's path with links followed: some installers put links
// to the real java.exe in a folder of their own on PATH. A target the code
// page cannot write exactly is passed over rather than taken for its
// look-alike.
static char* programRealPath(const char* program) {
    char* real = nullptr;
    int found = finalPathOf(program, &real);
    if (found == -1) {
        return resolvedLaunchPath(program);
    }
    return found == 0 ? real : nullptr;
}

// The home of a java program in a PATH directory: two levels above the
// program itself, links followed (/usr/bin/java leads into the JDK).
static int addPathEntry(const char* entry, size_t length, RuntimeSearch* search) {
    char* program = joinPathPart(entry, length, JAVA_PROGRAM_NAME);
    if (program == nullptr) {
        return -1;
    }
    int result = 0;
    if (isRegularFile(program)) {
        char* real = programRealPath(program);
        char* bin = real != nullptr ? parentOfPath(real) : nullptr;
        char* home = bin != nullptr ? parentOfPath(bin) : nullptr;
        result = home != nullptr ? addCandidate(search, home, nullptr, SEARCH_PATH) : 0;
        free(home);
        free(bin);
        free(real);
    }
    free(program);
    return result;
}

static int addPathCandidates(const SearchLocations* locations, RuntimeSearch* search) {
    const char* path = locations->path;
    for (const char* at = path; at != nullptr && *at != '\0';) {
        static const char separators[] = {PLATFORM_LIST_SEPARATOR, '\0'};
        size_t length = strcspn(at, separators);
        char* entry = copyText(at, length);
        if (entry == nullptr) {
            return -1;
        }
        int result = isAbsolutePath(entry) ? addPathEntry(entry, length, search) : 0;
        free(entry);
        if (result != 0) {
            return -1;
        }
        at += length;
        at += *at == PLATFORM_LIST_SEPARATOR;
    }
    return 0;
}

struct FolderListing {
    NameList names;
    const char* nameContains;
    bool failed;
};

static bool nameHolds(const char* name, const char* part) {
    size_t length = strlen(part);
    for (const char* at = name; *at != '\0'; at++) {
        if (strncasecmp(at, part, length) == 0) {
            return true;
        }
    }
    return false;
}

static void collectFolderName(const char* name, void* context) {
    FolderListing* listing = (FolderListing*)(context);
    if (name[0] == '.' ||
        (listing->nameContains != nullptr && !nameHolds(name, listing->nameContains))) {
        return;
    }
    if (addToNameList(&listing->names, name) != 0) {
        listing->failed = true;
    }
}

// The subfolders of one install folder, in name order so every run lists
// them alike.
static int addFolderCandidates(const SystemFolder* folder, RuntimeSearch* search) {
    FolderListing listing = {{}, folder->nameContains, false};
    listLaunchFolder(folder->directory, collectFolderName, &listing);
    sortNameList(&listing.names);
    int result = listing.failed ? -1 : 0;
    for (int index = 0; index < listing.names.count; index++) {
        const char* name = listing.names.names[index];
        char* home = joinPath(folder->directory, name);
        if (result == 0 &&
            (home == nullptr ||
             (isDirectory(home) && addCandidate(search, home, name, SEARCH_SYSTEM) != 0))) {
            result = -1;
        }
        free(home);
    }
    releaseNameList(&listing.names);
    return result;
}

static int addSystemCandidates(const SearchLocations* locations, RuntimeSearch* search) {
    for (int index = 0; index < locations->systemFolderCount; index++) {
        if (addFolderCandidates(&locations->systemFolders[index], search) != 0) {
            return -1;
        }
    }
    return 0;
}

// The vendors' keys below Software, each read under the local machine and
// the current user, in the process's own view of the registry.
static const char* const registryRoots[] = {
    "Software\\JavaSoft\\JDK",
    "Software\\JavaSoft\\JRE",
    "Software\\JavaSoft\\Java Runtime Environment",
    "Software\\JavaSoft\\Java Development Kit",
    "Software\\Eclipse Adoptium",
    "Software\\Eclipse Foundation",
    "Software\\AdoptOpenJDK",
    "Software\\Microsoft\\JDK",
    "Software\\Azul Systems\\Zulu",
    "Software\\BellSoft\\Liberica",
    "Software\\Amazon Corretto",
};
// The value naming the home, as each vendor writes it.
static const char* const homeValueNames[] = {"JavaHome", "Path", "InstallationPath"};
// Adoptium's JDK\<version>\hotspot\MSI is the deepest layout.
#define REGISTRY_DEPTH 4

static bool holdsDigit(const char* text) {
    return strpbrk(text, "0123456789") != nullptr;
}

// Read in UTF-16 at any length; a value the code page cannot write exactly
// counts as absent, as it does in the environment, since its look-alike
// would be another folder.
static char* readHomeValue(HKEY key) {
    for (const char* name : homeValueNames) {
        char* utf8 = readRegistryText(key, name);
        char* value = utf8 != nullptr ? exactCodePageFromUtf8(utf8) : nullptr;
        free(utf8);
        if (value != nullptr) {
            return value;
        }
    }
    return nullptr;
}

// One key and those below it; versionName is the nearest key name above
// (or this one) that holds a digit.
static int addRegistryKey(HKEY key, const char* versionName, int depth, RuntimeSearch* search) {
    char* home = readHomeValue(key);
    int result = 0;
    if (home != nullptr && isAbsolutePath(home) && isDirectory(home)) {
        result = addCandidate(search, home, versionName, SEARCH_REGISTRY);
    }
    free(home);
    for (unsigned index = 0; result == 0 && depth < REGISTRY_DEPTH; index++) {
        char name[256];
        if (registrySubkeyName(key, index, name, sizeof name) != 0) {
            break;
        }
        HKEY child;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            result =
                addRegistryKey(child, holdsDigit(name) ? name : versionName, depth + 1, search);
            RegCloseKey(child);
        }
    }
    return result;
}

static int addRegistryCandidates(const SearchLocations* locations, RuntimeSearch* search) {
    static const HKEY hives[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    if (!locations->readRegistry) {
        return 0;
    }
    for (HKEY hive : hives) {
        for (const char* root : registryRoots) {
            HKEY key;
            if (RegOpenKeyExA(hive, root, 0, KEY_READ, &key) != ERROR_SUCCESS) {
                continue;
            }
            int result = addRegistryKey(key, nullptr, 0, search);
            RegCloseKey(key);
            if (result != 0) {
                return -1;
            }
        }
    }
    return 0;
}

int listPlaceCandidates(SearchPlace place, const SearchLocations* locations,
                        RuntimeSearch* search) {
    switch (place) {
    case SEARCH_APP:
        return addAppCandidates(locations, search);
    case SEARCH_JAVA_HOME:
        return addJavaHomeCandidate(locations, search);
    case SEARCH_REGISTRY:
        return addRegistryCandidates(locations, search);
    case SEARCH_PATH:
        return addPathCandidates(locations, search);
    case SEARCH_SYSTEM:
        return addSystemCandidates(locations, search);
    case SEARCH_PLACE_COUNT:
        break;
    }
    return 0;
}
