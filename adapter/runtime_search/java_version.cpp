#include "adapter/runtime_search/runtime_search.h"

#include <stdlib.h>

#include "os/os.h"

// A release file is a few hundred bytes; anything far larger is not one.
#define RELEASE_TEXT_LIMIT 65536

int findRuntimeVersion(const char* home, const char* name) {
    char* release = joinPath(home, "release");
    char* file = release != nullptr ? pathFromLaunch(release) : nullptr;
    char* text =
        file != nullptr ? readSmallFile(file, RELEASE_TEXT_LIMIT, READ_FOLLOWING_LINKS) : nullptr;
    free(file);
    free(release);
    int version = 0;
    bool known = text != nullptr && parseReleaseVersion(text, &version) == 0;
    free(text);
    if (known) {
        return version;
    }
    return name != nullptr && parseJavaVersionText(name, &version) == 0 ? version : 0;
}
