#include "adapter/runtime_search/runtime_search.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/cache_files/cache_files.h"
#include "adapter/class_data_cache/class_data_cache.h"

// A release file is a few hundred bytes; anything far larger is not one.
#define RELEASE_TEXT_LIMIT 65536

static bool isDigit(char c) {
    return isdigit(static_cast<unsigned char>(c)) != 0;
}

// The number at *text, moving past it; -1 for no digit or too large.
static int readVersionNumber(const char** text, int* number) {
    if (!isDigit(**text)) {
        return -1;
    }
    long value = 0;
    while (isDigit(**text)) {
        if (value <= RUNTIME_VERSION_LIMIT) {
            value = value * 10 + (**text - '0');
        }
        (*text)++;
    }
    if (value > RUNTIME_VERSION_LIMIT) {
        return -1;
    }
    *number = static_cast<int>(value);
    return 0;
}

int parseJavaVersionText(const char* text, int* version) {
    const char* at = text;
    while (*at != '\0' && !isDigit(*at)) {
        at++;
    }
    int first = 0;
    if (readVersionNumber(&at, &first) != 0) {
        return -1;
    }
    // Up to 8 the feature release followed "1.".
    if (first == 1 && at[0] == '.' && isDigit(at[1])) {
        at++;
        return readVersionNumber(&at, version) == 0 && *version > 1 ? 0 : -1;
    }
    if (first < 2) {
        return -1;
    }
    *version = first;
    return 0;
}

int findRuntimeVersion(const char* home, const char* name) {
    char* release = joinPath(home, "release");
    char* text = release != nullptr ? readSmallFile(release, RELEASE_TEXT_LIMIT) : nullptr;
    free(release);
    int version = 0;
    bool known = text != nullptr && parseReleaseVersion(text, &version) == 0 && version > 1 &&
                 version <= RUNTIME_VERSION_LIMIT;
    free(text);
    if (known) {
        return version;
    }
    return name != nullptr && parseJavaVersionText(name, &version) == 0 ? version : 0;
}
