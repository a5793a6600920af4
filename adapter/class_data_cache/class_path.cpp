// What the class path holds, as far as the cache cares: whether the VM can
// archive it, and the stamps of its entries that belong in the key.
#include "adapter/class_data_cache/cache_plan.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/common.h"

// Calls visit for each non-empty entry of the class path in order, with
// the entry as its own text; stops at the first that returns false.
typedef bool (*EntryVisitor)(const char* entry, int index, void* context);

static int visitClassPath(const char* classPath, char separator, EntryVisitor visit,
                          void* context) {
    char* entry = (char*)(malloc(strlen(classPath) + 1));
    if (entry == nullptr) {
        return -1;
    }
    int index = 0;
    for (const char* start = classPath;; index++) {
        const char* end = strchr(start, separator);
        size_t length = end != nullptr ? (size_t)(end - start) : strlen(start);
        memcpy(entry, start, length);
        entry[length] = '\0';
        if (length > 0 && !visit(entry, index, context)) {
            break;
        }
        if (end == nullptr) {
            break;
        }
        start = end + 1;
    }
    free(entry);
    return 0;
}

// One look at each entry serves both the folders the VM cannot archive
// around and the entries' stamps; it must be a look by name, as the
// stamp is the entry's size and time, which no listing of its folder
// gives.
struct ClassPathScan {
    int lastFile;
    int firstFilledDirectory;
    // Its text, or null when out of memory.
    char* firstFilledName;
    // Null when not wanted.
    TextBuffer* stamps;
};

static bool hasEntries(const char* entry) {
    char* folder = pathFromLaunch(entry);
    bool filled = folder != nullptr && folderHasEntries(folder);
    free(folder);
    return filled;
}

static void appendEntryStamp(TextBuffer* stamps, bool found, const FileStatus* info) {
    if (found) {
        appendFormatToText(stamps, "%lld:%lld;", info->size, info->modifiedSeconds);
    } else {
        appendToText(stamps, "-;");
    }
}

static bool noteEntry(const char* entry, int index, void* context) {
    ClassPathScan* scan = (ClassPathScan*)(context);
    FileStatus info;
    bool found = statLaunchPath(entry, &info) == 0;
    if (scan->stamps != nullptr) {
        appendEntryStamp(scan->stamps, found, &info);
    }
    if (!found) {
        return true;
    }
    if (info.isRegular) {
        scan->lastFile = index;
    } else if (info.isDirectory && scan->firstFilledDirectory < 0 && hasEntries(entry)) {
        scan->firstFilledDirectory = index;
        scan->firstFilledName = strdup(entry);
    }
    return true;
}

int findClassPathFolders(const char* classPath, char separator, ClassPathFolders* folders) {
    TextBuffer stamps = {};
    ClassPathScan scan = {-1, -1, nullptr, folders->stamps != nullptr ? &stamps : nullptr};
    if (visitClassPath(classPath, separator, noteEntry, &scan) != 0 ||
        (scan.firstFilledDirectory >= 0 && scan.firstFilledName == nullptr)) {
        releaseText(&stamps);
        return -1;
    }
    folders->firstFilledDirectory = scan.firstFilledName;
    folders->beforeLastFile =
        scan.firstFilledDirectory >= 0 && scan.firstFilledDirectory < scan.lastFile;
    if (folders->stamps != nullptr) {
        *folders->stamps = takeText(&stamps);
        if (*folders->stamps == nullptr) {
            free(folders->firstFilledDirectory);
            folders->firstFilledDirectory = nullptr;
            return -1;
        }
    }
    return 0;
}

bool classPathCanBeArchived(const char* classPath, char separator) {
    ClassPathFolders folders = {nullptr, false, nullptr};
    if (findClassPathFolders(classPath, separator, &folders) != 0) {
        return false;
    }
    free(folders.firstFilledDirectory);
    return !folders.beforeLastFile;
}

char* stampClassPath(const char* classPath, char separator) {
    char* stamps = nullptr;
    ClassPathFolders folders = {nullptr, false, &stamps};
    if (findClassPathFolders(classPath, separator, &folders) != 0) {
        return nullptr;
    }
    free(folders.firstFilledDirectory);
    return stamps;
}

// The stamps without their times ("SIZE:TIME;" becomes "SIZE;"), for the
// shipped key: a folder that is copied or installed keeps its sizes, not
// its file times.
char* sizesOfStamps(const char* stamps) {
    char* sizes = strdup(stamps);
    if (sizes == nullptr) {
        return nullptr;
    }
    char* out = sizes;
    bool inTime = false;
    for (const char* in = sizes; *in != '\0'; in++) {
        if (*in == ':') {
            inTime = true;
        } else if (*in == ';') {
            inTime = false;
        }
        if (!inTime) {
            *out++ = *in;
        }
    }
    *out = '\0';
    return sizes;
}
