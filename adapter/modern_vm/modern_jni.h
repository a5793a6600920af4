// Our declarations of the invocation records of the JNI generation that
// every current VM (Java 8 on) speaks, as far as the adapter uses them.
// The function tables are the JNI 1.1 ones extended at their end, so the
// tables of bridge/jni11.h describe a modern JavaVM and JNIEnv as well.
#ifndef ADAPTER_MODERN_JNI_H
#define ADAPTER_MODERN_JNI_H

#include "bridge/jni11.h"

// Accepted by every VM from Java 8 on.
#define JNI_VERSION_1_8 0x00010008
#define JNI_EVERSION (-3)

struct JavaVMOption {
    char* optionString;
    void* extraInfo;
};

struct JavaVMInitArgs {
    jint version;
    jint nOptions;
    JavaVMOption* options;
    jboolean ignoreUnrecognized;
};

typedef jint(JNICALL* ModernCreateJavaVMEntry)(JavaVM** vm, void** env, void* args);

#endif
