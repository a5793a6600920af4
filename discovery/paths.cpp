/*
 * Builds the library path and class path that readRuntimeValues falls back on when the registry
 * names little more than a runtime's home; each result is a new text.
 */
#include <stdio.h>
#include <string.h>

#include "discovery/discovery.h"
#include "common/common.h"

#define SEP PLATFORM_DIR_SEPARATOR_TEXT

static const char libraryFormat[] = "%s" SEP "bin" SEP PLATFORM_RUNTIME_LIBRARY_NAME;
static const char classPathFormat[] = "%s" SEP "lib" SEP "rt.jar;"
                                      "%s" SEP "lib" SEP "i18n.jar;"
                                      "%s" SEP "lib" SEP "classes.zip;"
                                      "%s" SEP "classes";

char* defaultLibraryPath(const char* home) {
    size_t size = strlen(libraryFormat) + strlen(home) + 1;
    char* path = (char*)callocOrExit(size);
    snprintf(path, size, libraryFormat, home);
    return path;
}

char* defaultClassPath(const char* home) {
    // The format's length also counts its four "%s", eight characters that get replaced, so the
    // buffer has room to spare.
    size_t size = strlen(classPathFormat) + 4 * strlen(home) + 1;
    char* path = (char*)callocOrExit(size);
    snprintf(path, size, classPathFormat, home, home, home, home);
    return path;
}
