// Finding and loading a modern VM's library under a runtime home.
#ifndef ADAPTER_VM_LIBRARY_H
#define ADAPTER_VM_LIBRARY_H

#include <stddef.h>

#include "rules/rules.h"

// The system and machine this adapter is built for.
RuntimeSystem ownRuntimeSystem(void);
RuntimeMachine ownRuntimeMachine(void);
// Where this adapter looks for the VM library under a runtime home.
void listOwnVmLibraryPlaces(VmLibraryPlaces* places);

// Joins home and the first place that exists into a new text; -1 when no
// place exists (or out of memory).
int findVmLibrary(const char* home, char** path);

// Loads the library for good: a VM once created is never unloaded. Null on
// failure, with the system's reason in reason.
void* loadVmLibrary(const char* path, char* reason, size_t reasonSize);

void* findVmEntry(void* library, const char* name);
// Lets go of a library that turned out not to serve.
void unloadVmLibrary(void* library);

#endif
