// What tests may set up in the host's stand-in for the Win32 surface. The
// launcher itself never calls these: on a real run the registry is empty
// and the module path comes from the operating system.
#ifndef PLATFORM_HOST_HOST_TESTING_H
#define PLATFORM_HOST_HOST_TESTING_H

#include "os/os.h"

// Removes every key and value.
void hostRegistryClear(void);
// Creates the key (a path below HKEY_LOCAL_MACHINE) and its parents.
void hostRegistryCreateKey(const char* keyPath);
// Stores size bytes of data as the value, creating the key as needed.
void hostRegistrySetValue(const char* keyPath, const char* name, DWORD type, const void* data,
                          DWORD size);
// Keys opened and not yet closed.
int hostRegistryOpenKeys(void);

// Makes GetModuleFileNameA and getOwnPath report path; null restores the
// real one.
void hostSetModuleFileName(const char* path);

// Hands each message box to hook instead of standard error; null restores
// standard error.
typedef void (*HostMessageBoxHook)(const char* caption, const char* text);
void hostSetMessageBoxHook(HostMessageBoxHook hook);

#endif
