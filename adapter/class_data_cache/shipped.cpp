// The cache shipped in an application's folder: keyed on what stays the
// same when the folder is moved, copied or installed, looked for beside
// the executable, trusted like the folder's other files, and given up for
// the user's own cache once the runtime has refused it.
#include "adapter/class_data_cache/cache_plan.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/launch_trace/launch_trace.h"
#include "common/common.h"

// Stands for the folder's own path in the key.
#define FOLDER_MARK "\x01"

// The start given a shipped cache, and the note it leaves when the VM
// refuses that cache.
static char* pendingRefusalNote;

char* shippedCachePrefix(const char* executable) {
    const char* name = baseName(executable);
    size_t length = strlen(name);
    char* prefix = (char*)(malloc(length + 2));
    if (prefix != nullptr) {
        memcpy(prefix, name, length);
        strcpy(prefix + length, "-");
    }
    return prefix;
}

// text with every occurrence of folder written as FOLDER_MARK.
static char* relocatedText(const char* text, const char* folder) {
    TextBuffer relocated = {};
    size_t length = strlen(folder);
    const char* rest = text;
    for (const char* found; length > 0 && (found = strstr(rest, folder)) != nullptr;
         rest = found + length) {
        appendBytesToText(&relocated, rest, (size_t)(found - rest));
        appendToText(&relocated, FOLDER_MARK);
    }
    appendToText(&relocated, rest);
    char* taken = takeText(&relocated);
    return taken != nullptr ? taken : strdup("");
}

static uint64_t hashRelocated(uint64_t hash, const char* text, const char* folder) {
    char* relocated = relocatedText(text != nullptr ? text : "", folder);
    hash = hashText(hash, relocated != nullptr ? relocated : "");
    free(relocated);
    return hash;
}

// What the user's key takes, less what a move, a copy or an installation
// changes: the folder's path (every text has it as a mark) and file times;
// the class path's entries count by their sizes.
uint64_t hashShippedInputs(const CacheInputs* inputs, const char* folder,
                           enum ClassDataMechanism mechanism) {
    uint64_t hash = hashText(0xcbf29ce484222325ULL, "shipped class data cache 1");
    hash = hashText(hash, baseName(inputs->executable));
    hash = hashRelocated(hash, inputs->home, folder);
    hash = hashText(hash, inputs->releaseText != nullptr ? inputs->releaseText : "");
    hash = hashRelocated(hash, inputs->vmLibrary, folder);
    char size[32];
    snprintf(size, sizeof size, "%lld", inputs->vmLibrarySize);
    hash = hashText(hash, size);
    hash = hashText(hash, inputs->classPathStamps);
    for (int index = 0; index < inputs->options->count; index++) {
        hash = hashRelocated(hash, inputs->options->items[index].optionString, folder);
    }
    return hashText(hash, cacheExtension(mechanism));
}

struct ShippedScan {
    const char* directory;
    const char* prefix;
    uint64_t key;
    char* found;
};

static void findShippedEntry(const char* name, void* context) {
    ShippedScan* scan = (ShippedScan*)(context);
    uint64_t key = 0;
    long long size = 0;
    if (scan->found != nullptr || parseCacheName(name, scan->prefix, &key, &size) != 0 ||
        key != scan->key || !endsWith(name, ".aot")) {
        return;
    }
    char* path = joinPath(scan->directory, name);
    if (path != nullptr && fileSize(path) == size && size > 0) {
        scan->found = path;
    } else {
        free(path);
    }
}

// The same owner rules as the runtime's files: nobody but this user and
// the administrators may have put the file or its folder there.
static bool isTrustedLaunchPath(const char* path, unsigned rules) {
    char* utf8 = utf8FromCodePage(path);
    bool trusted = utf8 != nullptr && osCheckTrusted(utf8, rules) == OS_TRUSTED;
    free(utf8);
    return trusted;
}

// "<user's folder>/<prefix>shipped-<key>.refused".
static char* refusalNotePath(const CachePlan* plan, uint64_t key) {
    char name[256];
    int length =
        snprintf(name, sizeof name, "%sshipped-%016" PRIx64 ".refused", plan->namePrefix, key);
    return length > 0 && length < (int)(sizeof name) ? joinPath(plan->directory, name) : nullptr;
}

static char* findShippedFile(const char* directory, const char* executable, uint64_t key) {
    char* prefix = shippedCachePrefix(executable);
    ShippedScan scan = {directory, prefix, key, nullptr};
    if (prefix != nullptr) {
        listLaunchFolder(directory, findShippedEntry, &scan);
    }
    free(prefix);
    if (scan.found != nullptr && (!isTrustedLaunchPath(directory, 0) ||
                                  !isTrustedLaunchPath(scan.found, OS_TRUST_REFUSE_LINK))) {
        traceLaunch("class-data cache: shipped cache %s not trusted", scan.found);
        free(scan.found);
        return nullptr;
    }
    return scan.found;
}

// The shipped key is traced on every start that looks, so that a training
// run tells under which name its cache is to be shipped.
bool useShippedCache(CachePlan* plan, const CacheInputs* inputs) {
    char* bin = parentDirectory(inputs->executable);
    char* folder = bin != nullptr ? parentDirectory(bin) : nullptr;
    char* sizes = sizesOfStamps(inputs->classPathStamps);
    char* found = nullptr;
    if (folder != nullptr && sizes != nullptr) {
        CacheInputs relocatable = *inputs;
        relocatable.classPathStamps = sizes;
        uint64_t key = hashShippedInputs(&relocatable, folder, plan->mechanism);
        traceLaunch(SHIPPED_KEY_TRACE "%016" PRIx64, key);
        found = findShippedFile(bin, inputs->executable, key);
        char* note = found != nullptr ? refusalNotePath(plan, key) : nullptr;
        FileStatus info;
        if (found != nullptr && (note == nullptr || statLaunchPath(note, &info) == 0)) {
            traceLaunch("class-data cache: shipped cache %s was refused here before", found);
            free(found);
            free(note);
            found = nullptr;
        } else if (found != nullptr) {
            pendingRefusalNote = note;
        }
    }
    free(sizes);
    free(folder);
    free(bin);
    plan->cacheFile = found;
    return found != nullptr;
}

// jdk.internal.misc.CDS.isUsingArchive(), which JNI reaches without the
// module's export; -1 when the runtime has no such method.
static int isUsingArchive(JNIEnv* env) {
    jclass cds = (*env)->FindClass(env, "jdk/internal/misc/CDS");
    jmethodID isUsing =
        cds != nullptr ? (*env)->GetStaticMethodID(env, cds, "isUsingArchive", "()Z") : nullptr;
    int result = isUsing != nullptr ? (*env)->CallStaticBooleanMethod(env, cds, isUsing) != 0 : -1;
    if ((*env)->ExceptionOccurred(env) != nullptr) {
        result = -1;
    }
    (*env)->ExceptionClear(env);
    return result;
}

void noteShippedCacheRefusal(JNIEnv* env) {
    if (pendingRefusalNote == nullptr) {
        return;
    }
    if (isUsingArchive(env) == 0) {
        char* note = pathFromLaunch(pendingRefusalNote);
        if (note != nullptr) {
            writeNewFile(note, "");
        }
        free(note);
        traceLaunch("class-data cache: the runtime refused the shipped cache; noted in %s",
                    pendingRefusalNote);
    }
    free(pendingRefusalNote);
    pendingRefusalNote = nullptr;
}
