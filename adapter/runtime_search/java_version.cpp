#include "adapter/runtime_search/runtime_search.h"

#include <stdlib.h>

#include "adapter/cache_files/cache_files.h"

// A release file is a few hundred bytes; anything far larger is not one.
#define RELEASE_TEXT_LIMIT 65536

int findRuntimeVersion(const char* home, const char* name) {
    char* release = joinPath(home, "release");
    char* text = release != nullptr ? readSmallFile(release, RELEASE_TEXT_LIMIT) : nullptr;
    free(release);
    int version = 0;
    bool known = text != nullptr && parseReleaseVersion(text, &version) == 0;
    free(text);
    if (known) {
        return version;
    }
    return name != nullptr && parseJavaVersionText(name, &version) == 0 ? version : 0;
}
