// Finding and loading a modern VM's library under a runtime home.
#ifndef ADAPTER_VM_LIBRARY_H
#define ADAPTER_VM_LIBRARY_H

#include <stddef.h>

// Places of the VM library relative to a runtime home, in search order,
// ending with a null entry.
extern const char* const vmLibraryPlaces[];

// Joins home and the first place that exists into a new text; -1 when no
// place exists (or out of memory).
int findVmLibrary(const char* home, char** path);

// Loads the library for good: it is never unloaded. Null on failure, with
// the system's reason in reason.
void* loadVmLibrary(const char* path, char* reason, size_t reasonSize);

void* findVmEntry(void* library, const char* name);

#endif
