#include "adapter/launch_trace/launch_trace.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

static FILE* traceStream;
static bool traceStarted;
static double lastStep;

// Appended to, so the trace of several starts can be kept in one file.
// Never through a link, and never into a file someone else could have
// made or may change: the trace would land in whatever it leads to.
static FILE* openTraceFile(const char* setting) {
    char* path = pathFromLaunch(setting);
    OsTrust verdict = OS_TRUST_MISSING;
    errno = ENOMEM;
    FILE* file = path != nullptr ? openTrustedFileForAppending(path, &verdict) : nullptr;
    if (file == nullptr) {
        const char* why = verdict != OS_TRUST_MISSING ? osTrustReason(verdict) : strerror(errno);
        fprintf(stderr, LAUNCH_TRACE_PREFIX "no trace is written to %s: %s\n", setting, why);
    }
    free(path);
    return file;
}

void startLaunchTrace(void) {
    if (traceStarted) {
        return;
    }
    traceStarted = true;
    char* setting = nullptr;
    int found = environmentValueInCodePage(LAUNCH_TRACE_VARIABLE, &setting);
    if (found == OS_VARIABLE_NOT_IN_CODE_PAGE) {
        fprintf(stderr,
                LAUNCH_TRACE_PREFIX "no trace is written: " LAUNCH_TRACE_VARIABLE
                                    " holds a character the system's code page cannot write\n");
    }
    if (setting != nullptr && setting[0] != '\0') {
        traceStream = strcmp(setting, "1") == 0 ? stderr : openTraceFile(setting);
        lastStep = monotonicMilliseconds();
    }
    free(setting);
}

int launchTraceOn(void) {
    return traceStream != nullptr;
}

void traceLaunch(const char* format, ...) {
    if (traceStream == nullptr) {
        return;
    }
    va_list values;
    va_start(values, format);
    fputs(LAUNCH_TRACE_PREFIX, traceStream);
    vfprintf(traceStream, format, values);
    fputc('\n', traceStream);
    fflush(traceStream);
    va_end(values);
}

void traceStep(const char* step) {
    if (traceStream == nullptr) {
        return;
    }
    double now = monotonicMilliseconds();
    traceLaunch("%s took %.3f ms", step, now - lastStep);
    lastStep = now;
}
