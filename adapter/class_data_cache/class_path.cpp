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

struct ArchivableScan {
    int lastFile;
    int firstFilledDirectory;
    // Its text, or null when out of memory.
    char* firstFilledName;
};

static bool hasEntries(const char* entry) {
    char* folder = pathFromLaunch(entry);
    bool filled = folder != nullptr && folderHasEntries(folder);
    free(folder);
    return filled;
}

static bool noteEntryKind(const char* entry, int index, void* context) {
    ArchivableScan* scan = (ArchivableScan*)(context);
    FileStatus info;
    if (statLaunchPath(entry, &info) != 0) {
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
    ArchivableScan scan = {-1, -1, nullptr};
    if (visitClassPath(classPath, separator, noteEntryKind, &scan) != 0 ||
        (scan.firstFilledDirectory >= 0 && scan.firstFilledName == nullptr)) {
        return -1;
    }
    folders->firstFilledDirectory = scan.firstFilledName;
    folders->beforeLastFile =
        scan.firstFilledDirectory >= 0 && scan.firstFilledDirectory < scan.lastFile;
    return 0;
}

bool classPathCanBeArchived(const char* classPath, char separator) {
    ClassPathFolders folders = {nullptr, false};
    if (findClassPathFolders(classPath, separator, &folders) != 0) {
        return false;
    }
    free(folders.firstFilledDirectory);
    return !folders.beforeLastFile;
}

struct EntryStamps {
    TextBuffer text;
    // Without times for the shipped key: a folder that is copied or
    // installed keeps its sizes, not its file times.
    bool withTimes;
};

static bool appendEntryStamp(const char* entry, int, void* context) {
    EntryStamps* stamps = (EntryStamps*)(context);
    FileStatus info;
    if (statLaunchPath(entry, &info) != 0) {
        appendToText(&stamps->text, "-;");
    } else if (stamps->withTimes) {
        appendFormatToText(&stamps->text, "%lld:%lld;", info.size, info.modifiedSeconds);
    } else {
        appendFormatToText(&stamps->text, "%lld;", info.size);
    }
    return true;
}

static char* stampEntries(const char* classPath, char separator, bool withTimes) {
    EntryStamps stamps = {{}, withTimes};
    if (visitClassPath(classPath, separator, appendEntryStamp, &stamps) != 0) {
        releaseText(&stamps.text);
        return nullptr;
    }
    return takeText(&stamps.text);
}

char* stampClassPath(const char* classPath, char separator) {
    return stampEntries(classPath, separator, true);
}

char* sizeClassPath(const char* classPath, char separator) {
    return stampEntries(classPath, separator, false);
}
