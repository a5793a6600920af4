// A stand-in for a modern VM's library, for tests of the adapter: it
// appends the version and the option strings it is given, one a line, to
// the file named by RECORDING_VM_REPORT, and starts no VM. It refuses the
// options (JNI_EINVAL) when one of them is -Drecording.refuse, and
// otherwise hands back tables with no entries. Built with
// RECORDING_VM_NEEDS_DEPENDENCY it needs vm_dependency as well, and records
// the value it gets from it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtimes/adapter/modern_jni.h"

#define JNI_EINVAL (-6)

static const JNIInvokeInterface emptyVmTable = {};
static const JNINativeInterface emptyEnvTable = {};
static JavaVM recordedVm = &emptyVmTable;
static JNIEnv recordedEnv = &emptyEnvTable;

#ifdef RECORDING_VM_NEEDS_DEPENDENCY
extern "C" int recordingVmDependency(void);
#endif

static void recordInitArgs(FILE* report, const JavaVMInitArgs* args) {
#ifdef RECORDING_VM_NEEDS_DEPENDENCY
    fprintf(report, "dependency=%d\n", recordingVmDependency());
#endif
    fprintf(report, "version=0x%08lx\n", static_cast<unsigned long>(args->version));
    fprintf(report, "ignoreUnrecognized=%d\n", args->ignoreUnrecognized);
    for (int index = 0; index < args->nOptions; index++) {
        fprintf(report, "option=%s%s\n", args->options[index].optionString,
                args->options[index].extraInfo != nullptr ? " (with hook)" : "");
    }
}

static bool refuses(const JavaVMInitArgs* args) {
    for (int index = 0; index < args->nOptions; index++) {
        if (strcmp(args->options[index].optionString, "-Drecording.refuse") == 0) {
            return true;
        }
    }
    return false;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* args) {
    const JavaVMInitArgs* initArgs = static_cast<const JavaVMInitArgs*>(args);
    const char* path = getenv("RECORDING_VM_REPORT");
    FILE* report = path != nullptr ? fopen(path, "a") : nullptr;
    if (report != nullptr) {
        recordInitArgs(report, initArgs);
        fclose(report);
    }
    if (refuses(initArgs)) {
        return JNI_EINVAL;
    }
    *vm = &recordedVm;
    *env = &recordedEnv;
    return JNI_OK;
}
