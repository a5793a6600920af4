// The words a stored line may use, shared by the launcher and the
// adapter's options file. Plain malloc and no process exit: the adapter
// links this too.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "rules/rules.h"

int holdsOwnDirectoryWord(const char* text) {
    return strstr(text, OWN_DIRECTORY_WORD) != nullptr;
}

int isLaunchArgumentsWord(const char* text) {
    return strcmp(text, LAUNCH_ARGUMENTS_WORD) == 0;
}

char* canonicalOwnPathText(const char* path, size_t linkFreeLength) {
    RuntimeSystem system =
        ownSystem() == OS_SYSTEM_WINDOWS ? RUNTIME_SYSTEM_WINDOWS : RUNTIME_SYSTEM_LINUX;
    return canonicalPathText(path, system, linkFreeLength);
}

// How much of rest continues the path a word's folder begins: up to the
// next entry of a list (the line's ';' or the system's separator) or the
// next word.
static size_t pathTailLength(const char* rest, const char* word) {
    const char separators[] = {';', PLATFORM_LIST_SEPARATOR, '\0'};
    size_t length = strcspn(rest, separators);
    const char* next = strstr(rest, word);
    return next != nullptr && (size_t)(next - rest) < length ? (size_t)(next - rest) : length;
}

// Writes folder and the tail after it to out as one canonical path: the
// folder holds no link, so a ".." right after it is exact on every
// system. Returns the length written, or -1 when out of memory.
static long writeCanonicalPath(char* out, const char* folder, const char* tail, size_t tailLength) {
    size_t folderLength = strlen(folder);
    char* path = (char*)malloc(folderLength + tailLength + 1);
    if (path == nullptr)
        return -1;
    memcpy(path, folder, folderLength);
    memcpy(path + folderLength, tail, tailLength);
    path[folderLength + tailLength] = '\0';
    char* canonical = canonicalOwnPathText(path, folderLength);
    free(path);
    if (canonical == nullptr)
        return -1;
    size_t length = strlen(canonical);
    memcpy(out, canonical, length);
    free(canonical);
    return (long)length;
}

static char* replaceWord(const char* text, const char* word, const char* value) {
    size_t wordLength = strlen(word);
    size_t valueLength = strlen(value);
    size_t words = 0;
    for (const char* at = strstr(text, word); at != nullptr; at = strstr(at + wordLength, word))
        words++;
    size_t textLength = strlen(text);
    // Each word is at least as long as nothing; sizes cannot overflow for
    // texts that fit in memory, but check rather than trust that. The
    // canonical form of a path is never longer than the path.
    if (valueLength > wordLength &&
        words > (SIZE_MAX - textLength - 1) / (valueLength - wordLength))
        return nullptr;
    char* result = (char*)malloc(textLength + words * valueLength + 1);
    if (result == nullptr)
        return nullptr;
    char* out = result;
    const char* rest = text;
    for (const char* at = strstr(rest, word); at != nullptr; at = strstr(rest, word)) {
        memcpy(out, rest, (size_t)(at - rest));
        out += at - rest;
        rest = at + wordLength;
        size_t tailLength = pathTailLength(rest, word);
        long written = writeCanonicalPath(out, value, rest, tailLength);
        if (written < 0) {
            free(result);
            return nullptr;
        }
        out += written;
        rest += tailLength;
    }
    strcpy(out, rest);
    return result;
}

char* replaceOwnDirectoryWord(const char* text, const char* directory) {
    return replaceWord(text, OWN_DIRECTORY_WORD, directory);
}

int holdsEmbeddedFilesWord(const char* text) {
    return strstr(text, EMBEDDED_FILES_WORD) != nullptr;
}

char* replaceEmbeddedFilesWord(const char* text, const char* folder) {
    return replaceWord(text, EMBEDDED_FILES_WORD, folder);
}

int findOwnDirectory(char** directory) {
    int found = getOwnPath(directory);
    if (*directory == nullptr)
        return OWN_PATH_UNKNOWN;
    char* lastSeparator = strrchr(*directory, PLATFORM_DIR_SEPARATOR);
    if (lastSeparator == nullptr) {
        free(*directory);
        *directory = nullptr;
        return OWN_PATH_UNKNOWN;
    }
    lastSeparator[1] = '\0';
    return found;
}
