// The two words a stored line may use, shared by the launcher and the
// adapter's options file. Plain malloc and no process exit: the adapter
// links this too.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"

int holdsOwnDirectoryWord(const char* text) {
    return strstr(text, OWN_DIRECTORY_WORD) != NULL;
}

int isLaunchArgumentsWord(const char* text) {
    return strcmp(text, LAUNCH_ARGUMENTS_WORD) == 0;
}

char* replaceOwnDirectoryWord(const char* text, const char* directory) {
    size_t wordLength = sizeof OWN_DIRECTORY_WORD - 1;
    size_t directoryLength = strlen(directory);
    size_t words = 0;
    for (const char* at = strstr(text, OWN_DIRECTORY_WORD); at != NULL;
         at = strstr(at + wordLength, OWN_DIRECTORY_WORD))
        words++;
    size_t textLength = strlen(text);
    // Each word is at least as long as nothing; sizes cannot overflow for
    // texts that fit in memory, but check rather than trust that.
    if (directoryLength > wordLength &&
        words > (SIZE_MAX - textLength - 1) / (directoryLength - wordLength))
        return NULL;
    char* result = (char*)malloc(textLength + words * directoryLength + 1);
    if (result == NULL)
        return NULL;
    char* out = result;
    const char* rest = text;
    for (const char* at = strstr(rest, OWN_DIRECTORY_WORD); at != NULL;
         at = strstr(rest, OWN_DIRECTORY_WORD)) {
        memcpy(out, rest, (size_t)(at - rest));
        out += at - rest;
        memcpy(out, directory, directoryLength);
        out += directoryLength;
        rest = at + wordLength;
    }
    strcpy(out, rest);
    return result;
}

int findOwnDirectory(char** directory) {
    int found = getOwnPath(directory);
    if (*directory == NULL)
        return OWN_PATH_UNKNOWN;
    char* lastSeparator = strrchr(*directory, PLATFORM_DIR_SEPARATOR);
    if (lastSeparator == NULL) {
        free(*directory);
        *directory = NULL;
        return OWN_PATH_UNKNOWN;
    }
    lastSeparator[1] = '\0';
    return found;
}
