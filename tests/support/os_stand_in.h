// Stand-ins for what os/desktop_posix.cpp provides on a POSIX system (the
// own path, the message box, the registry), for the tests that link them in
// its place (the os_stand_in library): an in-memory registry, an own path
// that may be set, and message boxes that may be caught. The product has
// none of this: its registry is always empty and its path is the
// system's.
#ifndef TESTS_SUPPORT_OS_STAND_IN_H
#define TESTS_SUPPORT_OS_STAND_IN_H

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

// Makes getOwnPath report path; null restores the real one.
void hostSetModuleFileName(const char* path);

// Hands each message box to hook instead of standard error; null restores
// standard error.
typedef void (*HostMessageBoxHook)(const char* caption, const char* text);
void hostSetMessageBoxHook(HostMessageBoxHook hook);

#endif
