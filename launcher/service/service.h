// The service launcher: the launch run by the system's service manager,
// stopped through a static Java method or System.exit on a thread attached
// to the VM, its output kept in logs rolled by size.
#ifndef LAUNCHER_SERVICE_SERVICE_H
#define LAUNCHER_SERVICE_SERVICE_H

#include <stdio.h>

#include "bridge/jni11.h"

#define SERVICE_STOP_TIMEOUT_DEFAULT 30
#define SERVICE_STOP_TIMEOUT_MOST 86400
#define SERVICE_LOG_SIZE_DEFAULT_MB 10
#define SERVICE_LOG_SIZE_MOST_MB 4096
#define SERVICE_LOG_COUNT_DEFAULT 5
#define SERVICE_LOG_COUNT_MOST 100

// The exit status of a service whose program did not end within its stop
// time, and of one whose stop method failed (System.exit's status then).
#define SERVICE_STOP_TIMED_OUT_STATUS 2
#define SERVICE_STOP_FAILED_STATUS 1

struct ServiceSettings {
    // The stop method's class as the VM names it (com/example/Server) and
    // the method; both null when System.exit stops the program.
    char* stopClass;
    char* stopMethod;
    int stopTimeoutSeconds;
    // The logs' folder the line names; null for the system's default.
    char* logsFolder;
    long long logLimitBytes;
    int logCount;
};

// The settings from the stored line's words (the last of each counts, the
// others keep their defaults). -1 with *bad, the word that is no valid
// value of its setting, and the settings released.
int readServiceSettings(int count, const char* const* words, ServiceSettings* settings,
                        const char** bad);
void releaseServiceSettings(ServiceSettings* settings);

// Splits "com.example.Server.stop" into "com/example/Server" and "stop"
// (new texts); -1 unless both parts are Java names.
int splitStopMethod(const char* dotted, char** className, char** method);

// Asks the program to stop from the calling thread, attached to the VM for
// it: the static stop method "()V" when there is one, else, or when it
// cannot be found or throws, System.exit (0, or SERVICE_STOP_FAILED_STATUS
// after a failed stop method), which runs the shutdown hooks and does not
// return. A failed stop method is told on messages (null: nowhere) and
// described by the VM. 0 when the stop method returned; -1 when nothing
// could be called.
int stopJavaProgram(JavaVM* vm, const ServiceSettings* settings, FILE* messages);

// The name of the index-th rolled log of log: "log.1" is the newest.
char* rolledLogName(const char* log, int index);
// Rolls log when it holds limit bytes or more: each log.N becomes log.N+1,
// the one past count is removed, and log becomes log.1. 1 when rolled, 0
// when not full (or missing), -1 when a file could not be moved.
int rollLogWhenFull(const char* log, long long limit, int count);

// The security descriptor (SDDL) of a logs folder: protected from the
// parent's entries, full control for SYSTEM, the administrators and the
// account (its SID's text) alone, inherited by the files made in it. A
// new text; null when the SID is no SID's text.
char* logsFolderDescriptor(const char* accountSid);

#endif
