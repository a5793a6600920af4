// The candidates of each place, in the order the place lists them.
#include "adapter/runtime_search/runtime_search.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "adapter/cache_files/cache_files.h"
#include "os/os.h"
#include "adapter/modern_vm/vm_library.h"

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#define JAVA_PROGRAM_NAME "java.exe"
#define PATH_LIST_SEPARATOR ';'
#else
#define JAVA_PROGRAM_NAME "java"
#define PATH_LIST_SEPARATOR ':'
#endif

static bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Only absolute paths are taken: a relative one would depend on the
// current directory, which anyone may choose.
static bool isAbsolutePath(const char* path) {
#ifdef _WIN32
    bool drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                 isSeparator(path[2]);
    return drive || (isSeparator(path[0]) && isSeparator(path[1]));
#else
    return path[0] == '/';
#endif
}

static char* copyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(malloc(length + 1));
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
#ifdef _WIN32
    return strcasecmp(first, second) == 0;
#else
    return strcmp(first, second) == 0;
#endif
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
    search->candidates = static_cast<RuntimeCandidate*>(grown);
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

#ifdef _WIN32
// The program's path with links followed: some installers put links
// to the real java.exe in a folder of their own on PATH. The target is read
// in UTF-16, and one the code page cannot write exactly is passed over
// rather than taken for its look-alike.
static char* programRealPath(const char* program) {
    wchar_t* wideProgram = wideFromCodePage(program);
    HANDLE file =
        wideProgram != nullptr
            ? CreateFileW(wideProgram, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
            : INVALID_HANDLE_VALUE;
    free(wideProgram);
    if (file == INVALID_HANDLE_VALUE) {
        return resolvedLaunchPath(program);
    }
    wchar_t path[32768];
    DWORD length = GetFinalPathNameByHandleW(file, path, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    // A drive path comes back as \\?\C:\...; other forms are left alone.
    if (length == 0 || length >= 32768 || wcsncmp(path, L"\\\\?\\", 4) != 0 || path[5] != L':') {
        return resolvedLaunchPath(program);
    }
    int exact = 0;
    char* real = codePageFromWide(path + 4, &exact);
    if (real != nullptr && !exact) {
        free(real);
        return nullptr;
    }
    return real;
}
#else
static char* programRealPath(const char* program) {
    return resolvedLaunchPath(program);
}
#endif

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
        static const char separators[] = {PATH_LIST_SEPARATOR, '\0'};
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
        at += *at == PATH_LIST_SEPARATOR;
    }
    return 0;
}

struct FolderListing {
    char** names;
    int count;
    int capacity;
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
    FolderListing* listing = static_cast<FolderListing*>(context);
    if (name[0] == '.' ||
        (listing->nameContains != nullptr && !nameHolds(name, listing->nameContains))) {
        return;
    }
    if (listing->count == listing->capacity) {
        int capacity = listing->capacity > 0 ? listing->capacity * 2 : 16;
        void* grown = realloc(listing->names, capacity * sizeof *listing->names);
        if (grown == nullptr) {
            listing->failed = true;
            return;
        }
        listing->names = static_cast<char**>(grown);
        listing->capacity = capacity;
    }
    listing->names[listing->count] = strdup(name);
    listing->failed = listing->failed || listing->names[listing->count] == nullptr;
    listing->count += listing->names[listing->count] != nullptr;
}

static int compareNames(const void* first, const void* second) {
    return strcmp(*static_cast<char* const*>(first), *static_cast<char* const*>(second));
}

// The subfolders of one install folder, in name order so every run lists
// them alike.
static int addFolderCandidates(const SystemFolder* folder, RuntimeSearch* search) {
    FolderListing listing = {nullptr, 0, 0, folder->nameContains, false};
    listLaunchFolder(folder->directory, collectFolderName, &listing);
    // A folder that is missing or empty lists nothing, and qsort takes no
    // null array.
    if (listing.count > 1) {
        qsort(listing.names, listing.count, sizeof *listing.names, compareNames);
    }
    int result = listing.failed ? -1 : 0;
    for (int index = 0; index < listing.count; index++) {
        const char* base = folder->directory;
        char* home = joinPath(base, listing.names[index]);
        if (result == 0 && (home == nullptr ||
                            (isDirectory(home) && addCandidate(search, home, listing.names[index],
                                                               SEARCH_SYSTEM) != 0))) {
            result = -1;
        }
        free(home);
        free(listing.names[index]);
    }
    free(listing.names);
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

#ifdef _WIN32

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

static char* readHomeValue(HKEY key) {
    for (const char* name : homeValueNames) {
        char value[MAX_PATH];
        DWORD type = 0, size = sizeof value - 1;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
            value[size] = '\0';
            return strdup(value);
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
    for (DWORD index = 0; result == 0 && depth < REGISTRY_DEPTH; index++) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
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

#else

static int addRegistryCandidates(const SearchLocations*, RuntimeSearch*) {
    return 0;
}

#endif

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
