/*
 * Takes version texts apart and joins "major.minor" again; the results are new texts.
 */
#include <stdio.h>
#include <string.h>

#include "discovery/discovery.h"
#include "common/common.h"

static char* copyRange(const char* text, int begin, int end) {
    char* copy = (char*)callocOrExit((size_t)(end - begin) + 1);
    memcpy(copy, text + begin, (size_t)(end - begin));
    return copy;
}

int splitVersion(const char* text, char** major, char** minor, char** micro) {
    int endMajor = 0, endMinor = 0, endMicro = 0;
    // Nothing is assigned but the offsets %n stores, so they tell how far the match went: "1.1.8"
    // gives 1, 3 and 5, "1.1" leaves endMicro 0, and "1.1." fails the length check with 3 of 4
    // characters consumed.
    sscanf(text, "%*[0-9]%n.%*[0-9]%n.%*[0-9a-zA-Z]%n", &endMajor, &endMinor, &endMicro);
    int consumed = endMicro > 0 ? endMicro : endMinor;
    if (endMajor <= 0 || endMinor <= 0 || strlen(text) != (size_t)consumed)
        return -1;
    *major = copyRange(text, 0, endMajor);
    *minor = copyRange(text, endMajor + 1, endMinor);
    if (endMicro > 0)
        *micro = copyRange(text, endMinor + 1, endMicro);
    return 0;
}

char* joinVersion(const char* major, const char* minor) {
    size_t size = strlen(major) + strlen(minor) + 2;
    char* joined = (char*)callocOrExit(size);
    snprintf(joined, size, "%s.%s", major, minor);
    return joined;
}
