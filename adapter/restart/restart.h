// A restart on request: with -Djavalaunch.restart.status=N among the VM
// options, a Java program that ends the process with status N (seen by
// the VM's exit hook) has the launcher's executable started again with
// the same arguments, at most RESTART_LIMIT times within
// RESTART_WINDOW_SECONDS. Any other status, or no setting, ends the
// process as before.
#ifndef ADAPTER_RESTART_RESTART_H
#define ADAPTER_RESTART_RESTART_H

#include <stdbool.h>

#include "adapter/modern_vm/vm_option_list.h"

#define RESTART_LIMIT 5
#define RESTART_WINDOW_SECONDS 60
// Carries the restarts of the current window to the new process: "COUNT
// START", START in seconds since the epoch. Only the adapter reads it,
// and takes it out of the environment before the VM starts.
#define RESTART_COUNT_VARIABLE "JAVALAUNCH_RESTARTS"
// The highest status the setting takes: what every system passes on.
#define RESTART_STATUS_LIMIT 255

// The restarts already made in the window that began at start.
struct RestartCount {
    int count;
    long long start;
};

// The count a carried text gives at now: a missing, unreadable, future or
// expired one starts a new window with none; a count is clamped to
// 0..RESTART_LIMIT.
RestartCount readRestartCount(const char* text, long long now);
// The text that carries count, in text (size bytes).
void writeRestartCount(RestartCount count, char* text, unsigned long size);
// Whether one more restart fits after count; *next is the count to carry.
bool restartAllowed(RestartCount count, RestartCount* next);

// Removes every restart setting from the options, from index first on, so
// the VM never sees it; the last one's status goes to *status, -1 when
// there is none. -1 with *bad (the refused value) when a value is no
// status from 0 to RESTART_STATUS_LIMIT, else 0.
int takeRestartSetting(VmOptionList* options, int first, int* status, const char** bad);

// Once the VM runs: a later exit with status restarts; -1 never does. The
// carried count is read and taken out of the environment here.
void armRestart(int status);
// From the VM's exit hook: starts the program again when code is the
// armed status and the limit allows. 1 when a new process started.
int restartOnExit(int code);
// The one place where what must not outlive this process before its
// successor starts (a lock held for a single instance) is let go.
void beforeRestart(void);

#endif
