// Runtime discovery: where the installed Java runtime lives.
#ifndef DISCOVERY_DISCOVERY_H
#define DISCOVERY_DISCOVERY_H

#include "os/os.h"

#define RUNTIME_PRODUCT_KEY "Software\\JavaSoft\\Java Runtime Environment"
#define DEVELOPMENT_KIT_PRODUCT_KEY "Software\\JavaSoft\\Java Development Kit"
// The runtime the launcher sits in has a name the code page loses.
#define OWN_HOME_NOT_IN_CODE_PAGE_MESSAGE                                                          \
    "The runtime folder has a name the system's code page cannot write: %s"
// The runtime the launcher sits in has a class path separator (the %c, as
// separatorSplittingName names it) in its name, which would split each
// entry of its class path into other names.
#define OWN_HOME_HOLDS_SEPARATOR_MESSAGE                                                           \
    "The runtime folder holds the class path separator '%c': %s"

struct InstalledRuntime {
    char* home;
    char* library;
    char* classPath;
    char* compiler;
    char* major;
    char* minor;
    char* micro;
};

int locateFromRegistry(InstalledRuntime& runtime);
int locateFromOwnPath(InstalledRuntime& runtime);
// The runtime whose home is the folder (its library in bin); the folder a
// single file's embedded files were written to is one.
void locateFromHome(InstalledRuntime& runtime, char* home);
int readVersionedKey(InstalledRuntime& runtime, const char* version, const char* productKey);
int readRuntimeValues(InstalledRuntime& runtime, HKEY key);
char* readStringValue(HKEY key, const char* name);
int splitVersion(const char* text, char** major, char** minor, char** micro);
char* joinVersion(const char* major, const char* minor);
char* defaultLibraryPath(const char* home);
char* defaultClassPath(const char* home);

#endif
