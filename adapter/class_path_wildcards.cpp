#include "adapter/class_path_wildcards.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/common.h"

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

static bool isDirectorySeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

int isClassPathWildcard(const char* entry, size_t length) {
    return length > 0 && entry[length - 1] == '*' &&
           (length == 1 || isDirectorySeparator(entry[length - 2]));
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

#ifdef _WIN32
// Every name is listed and filtered here: a "*.jar" pattern would also
// match short names and longer extensions. The names are read in UTF-16
// and each must come back exactly from the code page, the VM's encoding
// of its class path; a look-alike would be another file.
static int listJars(const char* directory, NameList* list, ClassPathCheck* check) {
    wchar_t* wide = wideFromCodePage(directory);
    size_t length = wide != nullptr ? wcslen(wide) : 0;
    wchar_t* pattern = static_cast<wchar_t*>(calloc(length + 2, sizeof(wchar_t)));
    if (pattern == nullptr) {
        free(wide);
        return -1;
    }
    // The directory keeps its trailing separator: "lib\\" gives "lib\\*".
    memcpy(pattern, wide, length * sizeof(wchar_t));
    pattern[length] = L'*';
    free(wide);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    free(pattern);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return noteFolder(check, directory,
                          missing ? CLASS_PATH_FOLDER_MISSING : CLASS_PATH_FOLDER_UNLISTABLE,
                          error);
    }
    int result = 0;
    do {
        bool directoryEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        int exact = 0;
        char* name = directoryEntry ? nullptr : codePageFromWide(found.cFileName, &exact);
        if (!directoryEntry && name == nullptr) {
            result = -1;
        } else if (name != nullptr && isJarName(name)) {
            result = exact ? addToNameList(list, name)
                           : noteFolder(check, directory, CLASS_PATH_NAME_NOT_IN_CODE_PAGE, 0);
        }
        free(name);
    } while (result == 0 && FindNextFileW(search, &found));
    FindClose(search);
    return result;
}
#else
static bool isDirectoryAt(const char* directory, const char* name) {
    size_t length = strlen(directory);
    char* path = static_cast<char*>(malloc(length + strlen(name) + 1));
    if (path == nullptr) {
        return false;
    }
    memcpy(path, directory, length);
    strcpy(path + length, name);
    struct stat status;
    bool result = stat(path, &status) == 0 && S_ISDIR(status.st_mode);
    free(path);
    return result;
}

static int listJars(const char* directory, NameList* list, ClassPathCheck* check) {
    DIR* stream = opendir(directory[0] != '\0' ? directory : ".");
    if (stream == nullptr) {
        bool missing = errno == ENOENT || errno == ENOTDIR;
        return noteFolder(check, directory,
                          missing ? CLASS_PATH_FOLDER_MISSING : CLASS_PATH_FOLDER_UNLISTABLE,
                          static_cast<unsigned long>(errno));
    }
    int result = 0;
    for (struct dirent* entry = readdir(stream); entry != nullptr && result == 0;
         entry = readdir(stream)) {
        if (isJarName(entry->d_name) && !isDirectoryAt(directory, entry->d_name)) {
            result = addToNameList(list, entry->d_name);
        }
    }
    closedir(stream);
    return result;
}
#endif

// Appends the jars of the wildcard entry's directory, each with the
// entry's directory text in front, separated by separator. *first tells
// whether nothing was written yet.
static int appendJars(TextBuffer* text, const char* entry, size_t length, char separator,
                      bool* first, ClassPathCheck* check) {
    char* directory = static_cast<char*>(malloc(length));
    if (directory == nullptr) {
        return -1;
    }
    memcpy(directory, entry, length - 1);
    directory[length - 1] = '\0';
    NameList list = {};
    int result = listJars(directory, &list, check);
    if (result == 0) {
        sortNameList(&list);
    }
    for (int index = 0; result == 0 && index < list.count; index++) {
        // A name holding the separator cannot stand in the path.
        if (strchr(list.names[index], separator) != nullptr) {
            continue;
        }
        if ((!*first && appendBytesToText(text, &separator, 1) != 0) ||
            appendBytesToText(text, directory, length - 1) != 0 ||
            appendToText(text, list.names[index]) != 0) {
            result = -1;
        }
        *first = false;
    }
    releaseNameList(&list);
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
    char* expanded = static_cast<char*>(malloc(prefix + strlen(classPath) + 1));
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

int checkLaunchClassPath(const char* classPath, char separator, Diagnostics* diagnostics) {
    if (classPath == nullptr) {
        return 0;
    }
    ClassPathCheck check;
    char* expanded = expandClassPathChecked(classPath, separator, false, &check);
    if (expanded == nullptr) {
        return -1;
    }
    free(expanded);
    int result = check.trouble == CLASS_PATH_TAKEN ? 0 : 1;
    reportTrouble(&check, classPath, "", diagnostics);
    releaseClassPathCheck(&check);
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
        char* where = static_cast<char*>(malloc(size));
        if (where != nullptr) {
            snprintf(where, size, "%s:%d: ", file, line);
            reportTrouble(&check, option + prefix, where, diagnostics);
        }
        free(where);
        *refused = 1;
    }
    releaseClassPathCheck(&check);
    char* expanded = static_cast<char*>(malloc(prefix + strlen(classPath) + 1));
    if (expanded != nullptr) {
        memcpy(expanded, CLASS_PATH_OPTION, prefix);
        strcpy(expanded + prefix, classPath);
    }
    free(classPath);
    return expanded;
}
