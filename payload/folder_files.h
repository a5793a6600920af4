// The system services the payload's folder needs beyond os/os.h's files
// and folders: its own path, the per-user folders, the process and the
// time. Paths are UTF-8 on Windows and the system's bytes elsewhere; every
// returned text is a new allocation (malloc).
#ifndef PAYLOAD_FOLDER_FILES_H
#define PAYLOAD_FOLDER_FILES_H

#include "os/os.h"

// The running executable's full path.
char* ownExecutableFile(void);
// The per-user cache root (%LOCALAPPDATA%, $XDG_CACHE_HOME or ~/.cache).
char* userCacheFolder(void);
// A private folder of this user's among the temporary files: %TEMP%\javalaunch,
// or $TMPDIR (else /tmp)/javalaunch-UID; null when it cannot be had.
char* userTemporaryFolder(void);

long currentProcess(void);
long long secondsNow(void);

#endif
