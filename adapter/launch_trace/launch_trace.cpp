#include "adapter/launch_trace/launch_trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

static FILE* traceStream;
static bool traceStarted;
static double lastStep;

void startLaunchTrace(void) {
    if (traceStarted) {
        return;
    }
    traceStarted = true;
    const char* setting = getenv(LAUNCH_TRACE_VARIABLE);
    if (setting == nullptr || setting[0] == '\0') {
        return;
    }
    // Appended to, so the trace of several starts can be kept in one file.
    traceStream = strcmp(setting, "1") == 0 ? stderr : fopen(setting, "a");
    lastStep = monotonicMilliseconds();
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
