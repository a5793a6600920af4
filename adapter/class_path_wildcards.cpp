#include "adapter/class_path_wildcards.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/vm_options.h"
#include "common/common.h"
#include "os/os.h"

int isClassPathWildcard(const char* entry, size_t length) {
    return length > 0 && entry[length - 1] == '*' &&
           (length == 1 || isDirSeparator(entry[length - 2]));
}

static bool isJarName(const char* name) {
    size_t length = strlen(name);
    return length > 4 &&
           (strcmp(name + length - 4, ".jar") == 0 || strcmp(name + length - 4, ".JAR") == 0);
}

// Keeps the first trouble with a wildcard's folder; a missing one only
// matters when nothing else is left in the class path, an unlistable one
// or one with a name the code page loses always does. Returns 0, so the
// listing goes on or ends as it would.
static int noteFolder(ClassPathCheck* check, const char* directory, ClassPathTrouble trouble,
                      unsigned long error) {
    if (check->folder != nullptr &&
        !(check->trouble == CLASS_PATH_FOLDER_MISSING && trouble != CLASS_PATH_FOLDER_MISSING)) {
        return 0;
    }
    char* folder = strdup(directory);
    if (folder == nullptr) {
        return -1;
    }
    free(check->folder);
    check->folder = folder;
    check->trouble = trouble;
    check->error = error;
    return 0;
}

// What one listing of a wildcard's folder found: its jars sorted by name
// in the launch's form, and the folder's trouble (CLASS_PATH_TAKEN when
// none).
struct FolderJars {
    char* directory;
    NameList jars;
    ClassPathTrouble trouble;
    unsigned long error;
};

static void releaseFolderJars(FolderJars* found) {
    free(found->directory);
    releaseNameList(&found->jars);
    *found = {nullptr, {}, CLASS_PATH_TAKEN, 0};
}

// The folders listed while a start holds its listings.
static struct {
    bool holding;
    int count;
    FolderJars* folders;
} heldListings;

// What the listing of one wildcard's folder gathers.
struct JarListing {
    // The folder as the system's services take it.
    const char* folder;
    FolderJars* found;
    int result;
};

// folder ends in its separator, or is empty for the current folder.
static bool isDirectoryAt(const char* folder, const char* name) {
    size_t length = strlen(folder);
    char* path = (char*)(malloc(length + strlen(name) + 1));
    if (path != nullptr) {
        memcpy(path, folder, length);
        strcpy(path + length, name);
    }
    FileStatus status;
    bool result = path != nullptr && statPath(path, &status) == 0 && status.isDirectory;
    free(path);
    return result;
}

// A directory named like a jar is no jar. The listing tells most entries'
// type; only a link, whose target decides, and an entry of a file system
// that does not tell are asked by name.
static bool isDirectoryEntry(const char* folder, const FolderEntry* entry) {
    if (entry->type == FOLDER_ENTRY_LINK || entry->type == FOLDER_ENTRY_UNKNOWN) {
        return isDirectoryAt(folder, entry->name);
    }
    return entry->type == FOLDER_ENTRY_DIRECTORY;
}

// Each name must come back exactly from the code page, the VM's encoding
// of its class path; a look-alike would be another file.
static void noteJar(const FolderEntry* entry, void* context) {
    JarListing* listing = (JarListing*)(context);
    if (listing->result != 0) {
        return;
    }
    int exact = 0;
    char* launchName = pathForLaunch(entry->name, &exact);
    if (launchName == nullptr) {
        listing->result = -1;
    } else if (isJarName(launchName) && !isDirectoryEntry(listing->folder, entry)) {
        if (exact) {
            listing->result = addToNameList(&listing->found->jars, launchName);
        } else {
            listing->found->trouble = CLASS_PATH_NAME_NOT_IN_CODE_PAGE;
        }
    }
    free(launchName);
}

// Every name is listed and filtered here: a "*.jar" pattern would also
// match short names and longer extensions. The directory keeps its
// trailing separator ("lib/" is listed as it stands, "" is the current
// folder).
static int listJars(const char* directory, FolderJars* found) {
    *found = {strdup(directory), {}, CLASS_PATH_TAKEN, 0};
    char* folder = pathFromLaunch(directory);
    if (folder == nullptr || found->directory == nullptr) {
        free(folder);
        releaseFolderJars(found);
        return -1;
    }
    JarListing listing = {folder, found, 0};
    int listed = listFolderEntries(folder, noteJar, &listing, &found->error);
    free(folder);
    if (listed != 0) {
        found->trouble = listed == LIST_FOLDER_MISSING ? CLASS_PATH_FOLDER_MISSING
                                                       : CLASS_PATH_FOLDER_UNLISTABLE;
    } else {
        found->error = 0;
        sortNameList(&found->jars);
    }
    if (listing.result != 0) {
        releaseFolderJars(found);
    }
    return listing.result;
}

void holdClassPathListings(void) {
    heldListings.holding = true;
}

void releaseClassPathListings(void) {
    for (int index = 0; index < heldListings.count; index++) {
        releaseFolderJars(&heldListings.folders[index]);
    }
    free(heldListings.folders);
    heldListings = {false, 0, nullptr};
}

// The folder's jars: as listed before while the listings are held, else
// listed now into *fresh. Null when out of memory.
static const FolderJars* jarsOf(const char* directory, FolderJars* fresh) {
    for (int index = 0; heldListings.holding && index < heldListings.count; index++) {
        if (strcmp(heldListings.folders[index].directory, directory) == 0) {
            return &heldListings.folders[index];
        }
    }
    if (listJars(directory, fresh) != 0) {
        return nullptr;
    }
    if (!heldListings.holding) {
        return fresh;
    }
    FolderJars* folders = (FolderJars*)(realloc(
        heldListings.folders, (size_t)(heldListings.count + 1) * sizeof(FolderJars)));
    if (folders == nullptr) {
        releaseFolderJars(fresh);
        return nullptr;
    }
    heldListings.folders = folders;
    folders[heldListings.count] = *fresh;
    *fresh = {nullptr, {}, CLASS_PATH_TAKEN, 0};
    return &folders[heldListings.count++];
}

// Appends the jars of the wildcard entry's directory, each with the
// entry's directory text in front, separated by separator. *first tells
// whether nothing was written yet.
static int appendJars(TextBuffer* text, const char* entry, size_t length, char separator,
                      bool* first, ClassPathCheck* check) {
    char* directory = (char*)(malloc(length));
    if (directory == nullptr) {
        return -1;
    }
    memcpy(directory, entry, length - 1);
    directory[length - 1] = '\0';
    FolderJars fresh = {nullptr, {}, CLASS_PATH_TAKEN, 0};
    const FolderJars* found = jarsOf(directory, &fresh);
    int result = found != nullptr ? 0 : -1;
    if (result == 0 && found->trouble != CLASS_PATH_TAKEN) {
        result = noteFolder(check, directory, found->trouble, found->error);
    }
    for (int index = 0; result == 0 && index < found->jars.count; index++) {
        // A name holding the separator cannot stand in the path.
        const char* name = found->jars.names[index];
        if (separatorSplittingName(name, strlen(name), PLATFORM_LIST_SEPARATOR, 0) != 0) {
            continue;
        }
        if ((!*first && appendBytesToText(text, &separator, 1) != 0) ||
            appendBytesToText(text, directory, length - 1) != 0 ||
            appendBytesToText(text, name, strlen(name)) != 0) {
            result = -1;
        }
        *first = false;
    }
    releaseFolderJars(&fresh);
    free(directory);
    return result;
}

// The expansion behind both forms; strict leaves empty entries out, which
// the VM would read as the current directory.
static char* expandEntries(const char* classPath, char separator, bool strict,
                           ClassPathCheck* check) {
    TextBuffer text = {};
    const char separators[] = {separator, '\0'};
    bool first = true;
    for (const char* entry = classPath;; entry++) {
        size_t length = strcspn(entry, separators);
        int result = 0;
        if (isClassPathWildcard(entry, length)) {
            result = appendJars(&text, entry, length, separator, &first, check);
        } else if (!strict || length > 0) {
            if (!first) {
                result = appendBytesToText(&text, &separator, 1);
            }
            if (result == 0) {
                result = appendBytesToText(&text, entry, length);
            }
            first = false;
        }
        if (result != 0) {
            releaseText(&text);
            return nullptr;
        }
        entry += length;
        if (*entry == '\0') {
            break;
        }
    }
    return takeText(&text);
}

static int countWildcards(const char* classPath, char separator) {
    const char separators[] = {separator, '\0'};
    int wildcards = 0;
    for (const char* entry = classPath;; entry++) {
        size_t length = strcspn(entry, separators);
        wildcards += isClassPathWildcard(entry, length);
        entry += length;
        if (*entry == '\0') {
            return wildcards;
        }
    }
}

char* expandClassPathWildcards(const char* classPath, char separator) {
    ClassPathCheck check = {CLASS_PATH_TAKEN, nullptr, 0};
    char* expanded = expandEntries(classPath, separator, false, &check);
    free(check.folder);
    return expanded;
}

char* expandClassPathChecked(const char* classPath, char separator, bool strict,
                             ClassPathCheck* check) {
    *check = {CLASS_PATH_TAKEN, nullptr, 0};
    // A class path without wildcards stands as it was given, unless strict.
    strict = strict || countWildcards(classPath, separator) > 0;
    char* expanded = expandEntries(classPath, separator, strict, check);
    if (expanded == nullptr) {
        releaseClassPathCheck(check);
        return nullptr;
    }
    if (check->trouble == CLASS_PATH_FOLDER_MISSING && expanded[0] != '\0') {
        releaseClassPathCheck(check);
    } else if (check->trouble == CLASS_PATH_TAKEN && strict && expanded[0] == '\0') {
        check->trouble = CLASS_PATH_EMPTY;
    }
    return expanded;
}

void releaseClassPathCheck(ClassPathCheck* check) {
    free(check->folder);
    *check = {CLASS_PATH_TAKEN, nullptr, 0};
}

char* expandClassPathOption(const char* option, char separator) {
    size_t prefix = sizeof CLASS_PATH_OPTION - 1;
    if (strncmp(option, CLASS_PATH_OPTION, prefix) != 0) {
        return strdup(option);
    }
    char* classPath = expandClassPathWildcards(option + prefix, separator);
    if (classPath == nullptr) {
        return nullptr;
    }
    char* expanded = (char*)(malloc(prefix + strlen(classPath) + 1));
    if (expanded != nullptr) {
        memcpy(expanded, CLASS_PATH_OPTION, prefix);
        strcpy(expanded + prefix, classPath);
    }
    free(classPath);
    return expanded;
}

// Names what keeps the class path from being used; where is "" for the
// launch's class path or "FILE:LINE: " for one of the options file.
static void reportTrouble(const ClassPathCheck* check, const char* classPath, const char* where,
                          Diagnostics* diagnostics) {
    switch (check->trouble) {
    case CLASS_PATH_TAKEN:
        return;
    case CLASS_PATH_EMPTY:
        if (classPath[0] == '\0') {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %sthe class path is empty; the current directory is "
                                          "never used in its place\n",
                             where);
            return;
        }
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": %sthe class path %s is empty once expanded; the current "
                                      "directory is never used in its place\n",
                         where, classPath);
        return;
    case CLASS_PATH_FOLDER_MISSING:
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": %sthe class path folder %s does not exist, and the class "
                                      "path is empty without it\n",
                         where, check->folder);
        return;
    case CLASS_PATH_FOLDER_UNLISTABLE:
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": %sthe class path folder %s cannot be listed (error %lu)\n",
                         where, check->folder, check->error);
        return;
    case CLASS_PATH_NAME_NOT_IN_CODE_PAGE:
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": %sthe class path folder %s holds a jar whose name the "
                                      "system's code page cannot write\n",
                         where, check->folder);
        return;
    }
}

// An entry the VM would read as other names is refused: 1 after a
// diagnostic naming it, else 0.
static int refuseSplittingEntry(const char* lineClassPath, Diagnostics* diagnostics) {
    const char separators[] = {LINE_CLASS_PATH_SEPARATOR, '\0'};
    for (const char* entry = lineClassPath;; entry++) {
        size_t length = strcspn(entry, separators);
        char separator = separatorSplittingName(entry, length, PLATFORM_LIST_SEPARATOR, 0);
        // A line written for Windows keeps its drive names, which
        // translateClassPath leaves out.
        bool driveName = separator == ':' && isWindowsDriveName(entry, length);
        if (separator != 0 && !driveName) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": the class path entry %.*s holds the list separator "
                                          "'%c', which would split it into other names\n",
                             (int)(length), entry, separator);
            return 1;
        }
        entry += length;
        if (*entry == '\0') {
            return 0;
        }
    }
}

static bool hasEntries(const char* classPath, char separator) {
    for (const char* at = classPath; *at != '\0'; at++) {
        if (*at != separator) {
            return true;
        }
    }
    return false;
}

int checkLaunchClassPath(const char* lineClassPath, char separator, Diagnostics* diagnostics) {
    if (lineClassPath == nullptr) {
        return 0;
    }
    if (refuseSplittingEntry(lineClassPath, diagnostics) != 0) {
        return 1;
    }
    char* translated = translateClassPath(lineClassPath, separator);
    if (translated == nullptr) {
        return -1;
    }
    // The VM would read a class path without entries as the current
    // directory, wildcards or not.
    bool empty = !hasEntries(translated, separator);
    if (empty && hasEntries(lineClassPath, LINE_CLASS_PATH_SEPARATOR)) {
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": the class path %s is empty once its Windows drive names "
                                      "are left out; the current directory is never used in its "
                                      "place\n",
                         lineClassPath);
        free(translated);
        return 1;
    }
    ClassPathCheck check;
    char* expanded = expandClassPathChecked(translated, separator, empty, &check);
    if (expanded == nullptr) {
        free(translated);
        return -1;
    }
    free(expanded);
    int result = check.trouble == CLASS_PATH_TAKEN ? 0 : 1;
    reportTrouble(&check, translated, "", diagnostics);
    releaseClassPathCheck(&check);
    free(translated);
    return result;
}

char* expandFileClassPathOption(const char* option, const char* file, int line, char separator,
                                Diagnostics* diagnostics, int* refused) {
    *refused = 0;
    size_t prefix = sizeof CLASS_PATH_OPTION - 1;
    if (strncmp(option, CLASS_PATH_OPTION, prefix) != 0) {
        return strdup(option);
    }
    ClassPathCheck check;
    char* classPath = expandClassPathChecked(option + prefix, separator, true, &check);
    if (classPath == nullptr) {
        return nullptr;
    }
    if (check.trouble != CLASS_PATH_TAKEN) {
        size_t size = strlen(file) + 32;
        char* where = (char*)(malloc(size));
        if (where != nullptr) {
            snprintf(where, size, "%s:%d: ", file, line);
            reportTrouble(&check, option + prefix, where, diagnostics);
        }
        free(where);
        *refused = 1;
    }
    releaseClassPathCheck(&check);
    char* expanded = (char*)(malloc(prefix + strlen(classPath) + 1));
    if (expanded != nullptr) {
        memcpy(expanded, CLASS_PATH_OPTION, prefix);
        strcpy(expanded + prefix, classPath);
    }
    free(classPath);
    return expanded;
}
