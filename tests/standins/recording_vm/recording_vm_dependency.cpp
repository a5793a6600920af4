// A library that one variant of the stand-in VM needs, so tests can place
// it where the adapter must, or must not, look for a VM's dependencies.
#include "bridge/jni11.h"

extern "C" JNIEXPORT int recordingVmDependency(void) {
    return 42;
}
