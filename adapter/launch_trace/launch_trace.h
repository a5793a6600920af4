// What the adapter decided during a launch, written when JAVALAUNCH_DEBUG
// is set: "1" for standard error, anything else the path of a file (for a
// start without one), appended to. A link at that path, or a file there
// that someone else owns or may change, is not written to: standard error
// says why and the launch goes on without a trace. Without the variable
// nothing is written and nothing is done beyond one look at it.
#ifndef ADAPTER_LAUNCH_TRACE_H
#define ADAPTER_LAUNCH_TRACE_H

#define LAUNCH_TRACE_VARIABLE "JAVALAUNCH_DEBUG"
#define LAUNCH_TRACE_PREFIX "javalaunch: "

// Opens the trace once; later calls keep it.
void startLaunchTrace(void);
int launchTraceOn(void);
// One line: the prefix, the text and a newline.
void traceLaunch(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "STEP took N.NNN ms" since the last step (or the start).
void traceStep(const char* step);

#endif
