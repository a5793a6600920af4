// The values the recording runtime hands out, so tests can tell a default
// that stayed from a value the launcher wrote.
#ifndef RUNTIMES_RECORDING_RECORDING_RUNTIME_H
#define RUNTIMES_RECORDING_RECORDING_RUNTIME_H

#define RECORDING_DEFAULT_NATIVE_STACK 131072
#define RECORDING_DEFAULT_JAVA_STACK 409600
#define RECORDING_DEFAULT_MIN_HEAP 1048576
#define RECORDING_DEFAULT_MAX_HEAP 16777216
#define RECORDING_DEFAULT_CLASS_PATH "recording-default-classpath"
#define RECORDING_DEFAULT_MINF 0.35f
#define RECORDING_DEFAULT_MAXF 0.65f
#define RECORDING_DEFAULT_MINE 1048576
#define RECORDING_DEFAULT_MAXE 4194304

// The status FatalError ends the process with.
#define RECORDING_FATAL_ERROR_STATUS 70

#endif
