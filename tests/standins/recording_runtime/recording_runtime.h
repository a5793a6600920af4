// The values the recording runtime hands out, so tests can tell a default
// that stayed from a value the launcher wrote.
#ifndef TESTS_STANDINS_RECORDING_RUNTIME_RECORDING_RUNTIME_H
#define TESTS_STANDINS_RECORDING_RUNTIME_RECORDING_RUNTIME_H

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

// The status a call describing a throwable ends the process with under
// describing-crashes, as a VM that fails there does.
#define RECORDING_DESCRIBING_CRASH_STATUS 71

#endif
