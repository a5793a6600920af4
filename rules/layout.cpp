#include "rules/rules.h"

#include <string.h>

// '*' stands for Java 8's directory of the machine, which kept the
// library in lib/<arch>/ (inside jre/ for a development kit); Java 9 on
// keeps it in lib/. Written with '/', turned into the separator asked for.
static const char* const windowsPlaces[] = {
    "bin/server/jvm.dll",
    "bin/client/jvm.dll",
    "jre/bin/server/jvm.dll",
    "jre/bin/client/jvm.dll",
    nullptr,
};
static const char* const linuxPlaces[] = {
    "lib/server/libjvm.so",       "lib/client/libjvm.so",       "lib/*/server/libjvm.so",
    "lib/*/client/libjvm.so",     "jre/lib/server/libjvm.so",   "jre/lib/client/libjvm.so",
    "jre/lib/*/server/libjvm.so", "jre/lib/*/client/libjvm.so", nullptr,
};

// Java 8's name of the machine's directory on Linux; null for none.
static const char* java8ArchitectureDirectory(RuntimeMachine machine) {
    switch (machine) {
    case RUNTIME_MACHINE_X86:
        return "i386";
    case RUNTIME_MACHINE_X64:
        return "amd64";
    case RUNTIME_MACHINE_ARM64:
        return "aarch64";
    case RUNTIME_MACHINE_OTHER:
        break;
    }
    return nullptr;
}

char runtimePathSeparator(RuntimeSystem system) {
    return system == RUNTIME_SYSTEM_WINDOWS ? '\\' : '/';
}

const char* runtimeSplashLibraryPlace(RuntimeSystem system) {
    return system == RUNTIME_SYSTEM_WINDOWS ? "bin\\splashscreen.dll" : "lib/libsplashscreen.so";
}

// pattern with the machine's directory and the separator put in; -1 when
// the machine has no directory for it.
static int writePlace(const char* pattern, const char* architecture, char separator, char* place) {
    size_t length = 0;
    for (const char* at = pattern; *at != '\0'; at++) {
        if (*at == '*') {
            if (architecture == nullptr) {
                return -1;
            }
            memcpy(place + length, architecture, strlen(architecture));
            length += strlen(architecture);
        } else {
            place[length++] = *at == '/' ? separator : *at;
        }
    }
    place[length] = '\0';
    return 0;
}

static bool isListed(const VmLibraryPlaces* places, const char* place) {
    for (int index = 0; index < places->count; index++) {
        if (strcmp(places->places[index], place) == 0) {
            return true;
        }
    }
    return false;
}

// Adds pattern as each machine writes it, where not listed yet.
static void addPlace(const char* pattern, const RuntimeMachine* machines, int machineCount,
                     char separator, VmLibraryPlaces* places) {
    char place[VM_LIBRARY_PLACE_SIZE];
    for (int index = 0; index < machineCount; index++) {
        if (writePlace(pattern, java8ArchitectureDirectory(machines[index]), separator, place) ==
                0 &&
            !isListed(places, place) && places->count < VM_LIBRARY_PLACE_LIMIT) {
            strcpy(places->places[places->count++], place);
        }
    }
}

// The places of the machines, pattern by pattern, so each machine's own
// come in their order.
static void listPlaces(RuntimeSystem system, const RuntimeMachine* machines, int machineCount,
                       char separator, VmLibraryPlaces* places) {
    const char* const* patterns = system == RUNTIME_SYSTEM_WINDOWS ? windowsPlaces : linuxPlaces;
    places->count = 0;
    for (const char* const* pattern = patterns; *pattern != nullptr; pattern++) {
        addPlace(*pattern, machines, machineCount, separator, places);
    }
}

void listVmLibraryPlaces(RuntimeSystem system, RuntimeMachine machine, char separator,
                         VmLibraryPlaces* places) {
    listPlaces(system, &machine, 1, separator, places);
}

void listVmLibraryPlacesOfSystem(RuntimeSystem system, char separator, VmLibraryPlaces* places) {
    static const RuntimeMachine machines[RUNTIME_MACHINE_COUNT] = {
        RUNTIME_MACHINE_X86, RUNTIME_MACHINE_X64, RUNTIME_MACHINE_ARM64, RUNTIME_MACHINE_OTHER};
    listPlaces(system, machines, RUNTIME_MACHINE_COUNT, separator, places);
}
