/*
 * Turns a runtime home into a loaded VM library: the adapter's own system and machine select an
 * ordered list of relative places, the first one that exists under the home becomes the path, and
 * that path is loaded and searched for an entry by name. Nothing is kept here between calls, so
 * the caller carries the path and the handle from one step to the next.
 */
#include "adapter/modern_vm/vm_library.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

RuntimeSystem ownRuntimeSystem(void) {
    return ownSystem() == OS_SYSTEM_WINDOWS ? RUNTIME_SYSTEM_WINDOWS : RUNTIME_SYSTEM_LINUX;
}

RuntimeMachine ownRuntimeMachine(void) {
    switch (ownMachine()) {
    case OS_MACHINE_X64:
        return RUNTIME_MACHINE_X64;
    case OS_MACHINE_X86:
        return RUNTIME_MACHINE_X86;
    case OS_MACHINE_ARM64:
        return RUNTIME_MACHINE_ARM64;
    case OS_MACHINE_OTHER:
        break;
    }
    return RUNTIME_MACHINE_OTHER;
}

void listOwnVmLibraryPlaces(VmLibraryPlaces* places) {
    listVmLibraryPlaces(ownRuntimeSystem(), ownRuntimeMachine(),
                        runtimePathSeparator(ownRuntimeSystem()), places);
}

int findVmLibrary(const char* home, char** path) {
    VmLibraryPlaces places;
    listOwnVmLibraryPlaces(&places);
    size_t homeLength = strlen(home);
    for (int index = 0; index < places.count; index++) {
        const char* place = places.places[index];
        // The 2 extra bytes hold the separator and the closing NUL.
        char* candidate = (char*)(malloc(homeLength + strlen(place) + 2));
        if (candidate == nullptr) {
            return -1;
        }
        sprintf(candidate, "%s%c%s", home, runtimePathSeparator(ownRuntimeSystem()), place);
        // A hit passes ownership of the text to the caller; a miss is freed before the next place
        // is tried.
        if (isExistingFile(candidate)) {
            *path = candidate;
            return 0;
        }
        free(candidate);
    }
    return -1;
}

// Dependencies come from the library's own directory, the runtime's bin
// directory and the system, never from the launcher's or the current
// directory, nor along PATH.
void* loadVmLibrary(const char* path, char* reason, size_t reasonSize) {
    return (void*)(loadVmLibraryConfined(path, reason, reasonSize));
}

void* findVmEntry(void* library, const char* name) {
    return (void*)(GetProcAddress((HMODULE)(library), name));
}

void unloadVmLibrary(void* library) {
    FreeLibrary((HMODULE)(library));
}
