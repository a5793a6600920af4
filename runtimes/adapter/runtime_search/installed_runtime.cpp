#include "runtimes/adapter/runtime_search/runtime_search.h"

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
    size_t length = strlen(directory);
    // The directory ends in its separator: drop it, then the last name.
    while (length > 0 && (directory[length - 1] == '/' || directory[length - 1] == '\\')) {
        length--;
    }
    while (length > 0 && directory[length - 1] != '/' && directory[length - 1] != '\\') {
        length--;
    }
    while (length > 1 && (directory[length - 1] == '/' || directory[length - 1] == '\\')) {
        length--;
    }
    if (length == 0) {
        free(directory);
        return nullptr;
    }
    directory[length] = '\0';
    return directory;
}

char* findInstalledRuntime(const RuntimeRequirements* requirements, RuntimeSearch* search) {
    SearchLocations locations;
    char* applicationFolder = findApplicationFolder();
    fillSearchLocations(&locations, applicationFolder);
    char* home = nullptr;
    if (searchRuntimes(requirements, &locations, search) == 0 && search->chosen >= 0) {
        home = strdup(search->candidates[search->chosen].home);
    }
    free(applicationFolder);
    return home;
}
