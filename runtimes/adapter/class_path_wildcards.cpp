/*
 * Rewrites a class path entry by entry, putting the jar files of a directory in place of each
 * wildcard and copying other entries unchanged. One growable text collects the result, and a flag
 * shared by the entry loop and the jar step tells whether a separator is due before the next
 * piece. Directory texts keep their trailing separator, so file names are joined to them directly.
 * A directory that cannot be opened counts as empty, but failing to grow the text or the name list
 * gives up the whole result.
 */
#include "runtimes/adapter/class_path_wildcards.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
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

// A growable text.
struct Text {
    char* bytes;
    size_t length;
    size_t capacity;
};

static int appendText(Text* text, const char* bytes, size_t length) {
    // The extra byte is for the terminator, which every append writes again. Room grows to twice
    // the need: 10 bytes plus 5 need 16, so 32 are allocated if the capacity is smaller.
    if (text->length + length + 1 > text->capacity) {
        size_t capacity = (text->length + length + 1) * 2;
        char* grown = static_cast<char*>(realloc(text->bytes, capacity));
        // A failed realloc leaves the old block alive and still held by text->bytes, so the caller
        // can free it.
        if (grown == nullptr) {
            return -1;
        }
        text->bytes = grown;
        text->capacity = capacity;
    }
    memcpy(text->bytes + text->length, bytes, length);
    text->length += length;
    text->bytes[text->length] = '\0';
    return 0;
}

static bool isJarName(const char* name) {
    size_t length = strlen(name);
    // Strictly more than 4, so a file named just ".jar" is left out. Mixed case such as "a.Jar" is
    // not matched either.
    return length > 4 &&
           (strcmp(name + length - 4, ".jar") == 0 || strcmp(name + length - 4, ".JAR") == 0);
}

// The names collected from one directory.
struct NameList {
    char** names;
    int count;
    int capacity;
};

static int addName(NameList* list, const char* name) {
    if (list->count == list->capacity) {
        int capacity = list->capacity == 0 ? 16 : list->capacity * 2;
        void* names = realloc(list->names, sizeof(char*) * capacity);
        if (names == nullptr) {
            return -1;
        }
        list->names = static_cast<char**>(names);
        list->capacity = capacity;
    }
    list->names[list->count] = strdup(name);
    if (list->names[list->count] == nullptr) {
        return -1;
    }
    // Counted only once the copy exists, so releaseNames frees just valid names after a failure.
    list->count++;
    return 0;
}

static void releaseNames(NameList* list) {
    for (int index = 0; index < list->count; index++) {
        free(list->names[index]);
    }
    free(list->names);
}

#ifdef _WIN32
// Every name is listed and filtered here: a "*.jar" pattern would also
// match short names and longer extensions.
static int listJars(const char* directory, NameList* list) {
    size_t length = strlen(directory);
    char* pattern = static_cast<char*>(malloc(length + 2));
    if (pattern == nullptr) {
        return -1;
    }
    // The directory keeps its trailing separator: "lib\\" gives "lib\\*".
    memcpy(pattern, directory, length);
    strcpy(pattern + length, "*");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    free(pattern);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int result = 0;
    do {
        // A directory may be named like a jar, so its attribute is checked too.
        bool directoryEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!directoryEntry && isJarName(found.cFileName)) {
            result = addName(list, found.cFileName);
        }
    } while (result == 0 && FindNextFileA(search, &found));
    FindClose(search);
    return result;
}
#else
static bool isDirectoryAt(const char* directory, const char* name) {
    // No separator is added: directory is either empty or already ends in one.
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

static int listJars(const char* directory, NameList* list) {
    // The entry "*" leaves an empty directory text, which opendir would not take as the current
    // directory.
    DIR* stream = opendir(directory[0] != '\0' ? directory : ".");
    if (stream == nullptr) {
        return 0;
    }
    int result = 0;
    for (struct dirent* entry = readdir(stream); entry != nullptr && result == 0;
         entry = readdir(stream)) {
        if (isJarName(entry->d_name) && !isDirectoryAt(directory, entry->d_name)) {
            result = addName(list, entry->d_name);
        }
    }
    closedir(stream);
    return result;
}
#endif

static int compareNames(const void* left, const void* right) {
    // qsort passes pointers to the array's elements, which are themselves char pointers, hence the
    // extra dereference.
    return strcmp(*static_cast<char* const*>(left), *static_cast<char* const*>(right));
}

// Appends the jars of the wildcard entry's directory, each with the
// entry's directory text in front, separated by separator. *first tells
// whether nothing was written yet.
static int appendJars(Text* text, const char* entry, size_t length, char separator, bool* first) {
    char* directory = static_cast<char*>(malloc(length));
    if (directory == nullptr) {
        return -1;
    }
    memcpy(directory, entry, length - 1);
    directory[length - 1] = '\0';
    NameList list = {nullptr, 0, 0};
    int result = listJars(directory, &list);
    if (result == 0 && list.count > 1) {
        // Directory listings come in no set order; sorting keeps the class path the same from one
        // launch to the next.
        qsort(list.names, list.count, sizeof(char*), compareNames);
    }
    for (int index = 0; result == 0 && index < list.count; index++) {
        // A name holding the separator cannot stand in the path.
        if (strchr(list.names[index], separator) != nullptr) {
            continue;
        }
        if ((!*first && appendText(text, &separator, 1) != 0) ||
            appendText(text, directory, length - 1) != 0 ||
            appendText(text, list.names[index], strlen(list.names[index])) != 0) {
            result = -1;
        }
        *first = false;
    }
    releaseNames(&list);
    free(directory);
    return result;
}

char* expandClassPathWildcards(const char* classPath, char separator) {
    Text text = {nullptr, 0, 0};
    // Allocates the buffer at once, so a path whose wildcards all add nothing yields "" rather
    // than null, which means failure.
    if (appendText(&text, "", 0) != 0) {
        return nullptr;
    }
    const char separators[] = {separator, '\0'};
    bool first = true;
    for (const char* entry = classPath;; entry++) {
        size_t length = strcspn(entry, separators);
        int result = 0;
        if (isClassPathWildcard(entry, length)) {
            result = appendJars(&text, entry, length, separator, &first);
        } else {
            // An empty entry is kept and clears the flag too: with separator ":", the path ":a"
            // comes out as ":a".
            if (!first) {
                result = appendText(&text, &separator, 1);
            }
            if (result == 0) {
                result = appendText(&text, entry, length);
            }
            first = false;
        }
        if (result != 0) {
            free(text.bytes);
            return nullptr;
        }
        // Lands on the separator, and the loop's entry++ steps over it. A trailing separator
        // therefore still gives one last empty entry.
        entry += length;
        if (*entry == '\0') {
            break;
        }
    }
    return text.bytes;
}

char* expandClassPathOption(const char* option, char separator) {
    size_t prefix = sizeof CLASS_PATH_OPTION - 1;
    // The prefix includes the "=", so it is matched whole and the rest is the class path.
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
