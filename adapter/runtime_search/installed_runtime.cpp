#include "adapter/runtime_search/runtime_search.h"

#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"

// The folder above the executable's own directory, where app looks for
// runtime and jre; null when the directory is not known, or its name is
// not the code page's, which would name another folder.
static char* findApplicationFolder(void) {
    char* directory = nullptr;
    if (findOwnDirectory(&directory) != OWN_PATH_FOUND) {
        free(directory);
        return nullptr;
    }
    // The directory ends in its separator: the folder above is its parent.
    char* folder = parentOfPath(directory);
    free(directory);
    return folder;
}

void findInstalledRuntime(const RuntimeRequirements* requirements, RuntimeSearch* search) {
    SearchLocations locations;
    char* applicationFolder = findApplicationFolder();
    fillSearchLocations(&locations, applicationFolder);
    if (searchRuntimes(requirements, &locations, search) != 0) {
        search->chosen = -1;
    }
    free(applicationFolder);
}

// The places are read again: the environment and the folders are the
// process's own and have not changed.
void findNextInstalledRuntime(const RuntimeRequirements* requirements, RuntimeSearch* search,
                              const char* why) {
    SearchLocations locations;
    char* applicationFolder = findApplicationFolder();
    fillSearchLocations(&locations, applicationFolder);
    if (searchNextRuntime(requirements, &locations, search, why) != 0) {
        search->chosen = -1;
    }
    free(applicationFolder);
}
