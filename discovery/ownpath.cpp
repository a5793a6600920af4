/*
 * Finds a runtime from the launcher's own location: a launcher in HOME/bin belongs to the runtime
 * at HOME. locateFromOwnPath cuts its path down to the home and hands it to locateFromHome, which
 * derives the library and class path. Being outside a bin directory is an ordinary -1, but a home
 * name that cannot be used is reported and ends the process.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "discovery/discovery.h"
#include "common/common.h"

static const char binDirectory[] = PLATFORM_DIR_SEPARATOR_TEXT "bin";

// Folds only the ASCII capitals of text, so expected must be given in lower case.
static int equalsIgnoringCase(const char* text, const char* expected, size_t length) {
    for (size_t i = 0; i < length; i++) {
        unsigned char a = (unsigned char)text[i], b = (unsigned char)expected[i];
        if (a >= 'A' && a <= 'Z')
            a = (unsigned char)(a - 'A' + 'a');
        if (a != b)
            return 0;
    }
    return 1;
}

// Length of the home directory when path names a file inside a bin
// directory; -1 otherwise.
static int homeLengthOf(const char* path) {
    const char* lastSeparator = strrchr(path, PLATFORM_DIR_SEPARATOR);
    if (lastSeparator == nullptr)
        return -1;
    size_t binLength = sizeof binDirectory - 1;
    size_t separatorAt = (size_t)(lastSeparator - path);
    // The length check keeps the comparison from starting before path. With '/' as separator,
    // "/opt/jre/bin/java" has its last one at 12, and 12 - 4 leaves 8, the length of "/opt/jre".
    if (separatorAt < binLength ||
        !equalsIgnoringCase(lastSeparator - binLength, binDirectory, binLength))
        return -1;
    return (int)(separatorAt - binLength);
}

int locateFromOwnPath(InstalledRuntime& runtime) {
    char* path = nullptr;
    int found = getOwnPath(&path);
    if (found == OWN_PATH_UNKNOWN)
        return -1;
    int homeLength = homeLengthOf(path);
    if (homeLength < 0) {
        free(path);
        return -1;
    }
    // A home whose name the code page loses would be another folder's.
    if (found == OWN_PATH_NOT_IN_CODE_PAGE) {
        path[homeLength] = '\0';
        reportFormattedLaunchError(OWN_HOME_NOT_IN_CODE_PAGE_MESSAGE, path);
        exit(1);
    }
    path[homeLength] = '\0';
    char separator = separatorSplittingName(path, strlen(path), PLATFORM_LIST_SEPARATOR, 1);
    if (separator != 0) {
        char format[LAUNCH_MESSAGE_SIZE];
        // Passing "%s" as the path's argument leaves a %s in the result, which the next call fills
        // with the path.
        snprintf(format, sizeof format, OWN_HOME_HOLDS_SEPARATOR_MESSAGE, separator, "%s");
        reportFormattedLaunchError(format, path);
        exit(1);
    }
    locateFromHome(runtime, path);
    return 0;
}

// Keeps the home pointer itself, so the string must live as long as the runtime uses it.
void locateFromHome(InstalledRuntime& runtime, char* home) {
    runtime.home = home;
    runtime.library = defaultLibraryPath(home);
    runtime.classPath = defaultClassPath(home);
    runtime.compiler = nullptr;
    runtime.major = nullptr;
    runtime.minor = nullptr;
    runtime.micro = nullptr;
}
