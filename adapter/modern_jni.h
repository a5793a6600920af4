// The header under its former name, which the stand-in runtimes, the benchmark's embedding and the VM tests still include.
#ifndef ADAPTER_MODERN_JNI_FORWARD_H
#define ADAPTER_MODERN_JNI_FORWARD_H

#include "adapter/modern_vm/modern_jni.h"

#endif
