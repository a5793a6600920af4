// The process and environment services of the class-data cache and the
// runtime search, beside os/os.h's files and folders. Paths are in the
// process code page on Windows and the system's bytes elsewhere; every
// returned text is a new allocation.
#ifndef ADAPTER_CACHE_FILES_H
#define ADAPTER_CACHE_FILES_H

#include <stddef.h>

char* ownExecutablePath(void);
// The per-user cache root (%LOCALAPPDATA%, $XDG_CACHE_HOME or ~/.cache).
char* userCacheRoot(void);
#ifdef _WIN32
// A profile folder named by an environment variable (APPDATA, LOCALAPPDATA)
// in the code page, or null when unset or when the code page cannot write
// its name exactly (a look-alike name would be another folder).
char* profileFolderFromEnvironment(const char* name);
#endif

long currentProcessId(void);
long long currentTime(void);

// Runs program with the null-terminated arguments (arguments[0] is the
// program's name), standard streams on the null device, and waits. The
// exit status, or -1 when it could not be run.
int runQuietly(const char* program, const char* const* arguments);

// Runs work(context) in a process of its own that outlives this one, with
// the standard streams on the null device and no other descriptor of ours.
// 0 in this process once it is started; -1 when it cannot be (always on
// Windows), and the caller does the work itself.
int runDetached(void (*work)(const void* context), const void* context);

#endif
