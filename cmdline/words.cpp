// The words a stored line may use, shared by the launcher and the
// adapter's options file. Plain malloc and no process exit: the adapter
// links this too.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"

int holdsOwnDirectoryWord(const char* text) {
    return strstr(text, OWN_DIRECTORY_WORD) != nullptr;
}

int isLaunchArgumentsWord(const char* text) {
    return strcmp(text, LAUNCH_ARGUMENTS_WORD) == 0;
}

static char* replaceWord(const char* text, const char* word, const char* value) {
    size_t wordLength = strlen(word);
    size_t valueLength = strlen(value);
    size_t words = 0;
    for (const char* at = strstr(text, word); at != nullptr; at = strstr(at + wordLength, word))
        words++;
    size_t textLength = strlen(text);
    // Each word is at least as long as nothing; sizes cannot overflow for
    // texts that fit in memory, but check rather than trust that.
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
        memcpy(out, value, valueLength);
        out += valueLength;
        rest = at + wordLength;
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
