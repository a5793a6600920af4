// Our folder under the user's cache root and the files in it: the caches
// of each executable, the note naming it, temporary files, and the move of
// a written cache into place.
#include "adapter/class_data_cache/cache_plan.h"

#include <stdlib.h>
#include <string.h>

#include "common/common.h"

// The VM takes its archive options as lists split at the path separator
// (and on Windows reads no ':' past the drive), so such a folder cannot be
// named to it.
static bool isNameableToVm(const char* path) {
    const char* rest = path + driveLength(path);
    return strchr(path, PLATFORM_LIST_SEPARATOR) == nullptr && strchr(rest, ':') == nullptr;
}

static bool isOwnLaunchFolder(const char* path) {
    char* folder = pathFromLaunch(path);
    bool own = folder != nullptr && isOwnFolder(folder);
    free(folder);
    return own;
}

static int makePrivateLaunchFolder(const char* path) {
    char* folder = pathFromLaunch(path);
    const char* why = nullptr;
    int made = folder != nullptr ? makePrivateFolder(folder, &why) : -1;
    free(folder);
    return made;
}

int removeLaunchFile(const char* path) {
    char* file = pathFromLaunch(path);
    int removed = file != nullptr ? removeFile(file) : -1;
    free(file);
    return removed;
}

// A root that is missing is made only inside a directory of this user's,
// and one that exists must be this user's: never a folder in someone
// else's home.
static bool mayUseCacheRoot(const char* root) {
    FileStatus info;
    if (statLaunchPath(root, &info) == 0) {
        return isOwnLaunchFolder(root);
    }
    char* parent = parentDirectory(root);
    bool ours =
        parent != nullptr && isOwnLaunchFolder(parent) && makePrivateLaunchFolder(root) == 0;
    free(parent);
    return ours;
}

// The root is looked at only as far as it can be used: a root that cannot
// be named to the VM is not made.
char* openCacheDirectory(ClassDataCacheFacts* facts) {
    char* utf8 = userCacheRoot();
    // The key and the VM take code-page paths; a root the code page cannot
    // write exactly counts as none.
    char* root = utf8 != nullptr ? exactCodePageFromUtf8(utf8) : nullptr;
    free(utf8);
    facts->cacheRootNameable = root == nullptr || isNameableToVm(root);
    facts->cacheRootUsable = root != nullptr && facts->cacheRootNameable && mayUseCacheRoot(root);
    char* directory = facts->cacheRootUsable ? joinPath(root, CLASS_DATA_CACHE_FOLDER) : nullptr;
    free(root);
    if (directory == nullptr || makePrivateLaunchFolder(directory) != 0) {
        facts->cacheRootUsable = false;
        free(directory);
        return nullptr;
    }
    return directory;
}

struct DirectoryScan {
    const CachePlan* plan;
    long long now;
    char* found;
    // A recent temporary file of our key: another start is making it.
    bool beingMade;
};

// Beside the caches of each executable, "<prefix>source" names it, so a
// later start of any application can tell that it is gone.
#define SOURCE_SUFFIX "source"

static char* keyedSourcePath(const CachePlan* plan) {
    size_t length = strlen(plan->namePrefix);
    char* name = (char*)(malloc(length + sizeof SOURCE_SUFFIX));
    if (name == nullptr) {
        return nullptr;
    }
    memcpy(name, plan->namePrefix, length);
    strcpy(name + length, SOURCE_SUFFIX);
    char* path = joinPath(plan->directory, name);
    free(name);
    return path;
}

// Keeps the first whole cache of our key; removes caches of other keys for
// the same executable, ones whose size is not the one written, and
// temporary files of starts that ended long ago.
static void sortCacheEntry(const char* name, void* context) {
    DirectoryScan* scan = (DirectoryScan*)(context);
    const CachePlan* plan = scan->plan;
    if (!startsWith(name, plan->namePrefix)) {
        return;
    }
    char* path = joinPath(plan->directory, name);
    FileStatus info;
    if (path == nullptr || statLaunchPath(path, &info) != 0 || !info.isRegular) {
        free(path);
        return;
    }
    uint64_t key = 0;
    long long size = 0;
    bool keep = true;
    if (endsWith(name, ".tmp")) {
        // A time in the future is no sign of a start still running.
        long long age = scan->now - info.modifiedSeconds;
        keep = age >= 0 && age < CLASS_DATA_CACHE_STALE_SECONDS;
        const char* keyText = name + strlen(plan->namePrefix);
        scan->beingMade |= keep && readHexKey(&keyText, &key) == 0 && key == plan->key;
        key = 0;
    } else if (parseCacheName(name, plan->namePrefix, &key, &size) == 0) {
        keep = key == plan->key && size == info.size && scan->found == nullptr;
    }
    if (!keep) {
        removeLaunchFile(path);
        free(path);
    } else if (key == plan->key && size > 0) {
        scan->found = path;
    } else {
        free(path);
    }
}

char* findCacheFile(const CachePlan* plan, bool* beingMade) {
    DirectoryScan scan = {plan, currentTime(), nullptr, false};
    listLaunchFolder(plan->directory, sortCacheEntry, &scan);
    *beingMade = scan.beingMade;
    return scan.found;
}

struct GoneScan {
    const char* directory;
    // The file name prefixes of the executables that are gone.
    NameList gone;
};

// Notes the prefix of a source file whose executable no longer exists.
static void noteGoneSource(const char* name, void* context) {
    GoneScan* scan = (GoneScan*)(context);
    if (!endsWith(name, "-" SOURCE_SUFFIX)) {
        return;
    }
    char* path = joinPath(scan->directory, name);
    char* file = path != nullptr ? pathFromLaunch(path) : nullptr;
    char* executable = file != nullptr ? readSmallFile(file, 65536, READ_FOLLOWING_LINKS) : nullptr;
    FileStatus info;
    if (executable != nullptr && executable[0] != '\0' && statLaunchPath(executable, &info) != 0) {
        // One that cannot be noted is tidied on a later start.
        addPartToNameList(&scan->gone, name, strlen(name) - strlen(SOURCE_SUFFIX));
    }
    free(executable);
    free(file);
    free(path);
}

static void removeGoneEntry(const char* name, void* context) {
    GoneScan* scan = (GoneScan*)(context);
    for (int index = 0; index < scan->gone.count; index++) {
        if (startsWith(name, scan->gone.names[index])) {
            char* path = joinPath(scan->directory, name);
            if (path != nullptr) {
                removeLaunchFile(path);
            }
            free(path);
            return;
        }
    }
}

// Removes every file of the executables that were moved or deleted, and
// names this one beside its caches.
void tidyCacheDirectory(const CachePlan* plan, const char* executable) {
    GoneScan scan = {plan->directory, {}};
    listLaunchFolder(plan->directory, noteGoneSource, &scan);
    if (scan.gone.count > 0) {
        listLaunchFolder(plan->directory, removeGoneEntry, &scan);
    }
    releaseNameList(&scan.gone);
    char* source = keyedSourcePath(plan);
    FileStatus info;
    char* file = source != nullptr ? pathFromLaunch(source) : nullptr;
    if (file != nullptr && statPath(file, &info) != 0) {
        writeNewFile(file, executable);
    }
    free(file);
    free(source);
}

// Some VMs take an existing file for an archive to read, so the file is
// removed again.
bool canCreateAt(const char* path) {
    char* file = pathFromLaunch(path);
    const char* why = nullptr;
    NewFile* created = file != nullptr ? createNewFile(file, &why) : nullptr;
    if (created != nullptr) {
        closeNewFile(created, &why);
        removeFile(file);
    }
    free(file);
    return created != nullptr;
}

long long fileSize(const char* path) {
    FileStatus info;
    return path != nullptr && statLaunchPath(path, &info) == 0 && info.isRegular ? info.size : -1;
}

// Moves a completely written file into place under the name that records
// its size, or removes it.
void publishCache(const CachePlan* plan, const char* written) {
    long long size = fileSize(written);
    char suffix[64];
    snprintf(suffix, sizeof suffix, "-%lld.%s", size, cacheExtension(plan->mechanism));
    char* target = size > 0 ? keyedPath(plan, suffix) : nullptr;
    char* from = pathFromLaunch(written);
    char* to = target != nullptr ? pathFromLaunch(target) : nullptr;
    if (from == nullptr || to == nullptr || moveIntoPlace(from, to) != 0) {
        removeLaunchFile(written);
    }
    free(to);
    free(from);
    free(target);
}
