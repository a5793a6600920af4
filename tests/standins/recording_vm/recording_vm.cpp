// A stand-in for a modern VM's library, for tests of the adapter: it
// appends the version and the option strings it is given, one a line, to
// the file named by RECORDING_VM_REPORT, and starts no VM. It refuses the
// options (JNI_EINVAL) when one of them is -Drecording.refuse, and
// otherwise hands back tables with no entries. Like a real VM it complains
// about an option beginning with -Xunknown ("Unrecognized option: ...",
// through the vfprintf hook when it has one) and refuses it (JNI_ERR).
// RECORDING_VM_EMULATE=exit-during-create makes it print and then end the
// process through the exit hook with status 3; abort-during-create through
// the abort hook and then exit(1), as a VM does when its settings cannot
// work together. With RECORDING_VM_EXIT_STATUS=N its DestroyJavaVM ends
// the process through the exit hook with status N, as a VM does when main
// calls System.exit(N). Built with RECORDING_VM_NEEDS_DEPENDENCY it needs
// vm_dependency as well, and records the value it gets from it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/modern_vm/modern_jni.h"

#define JNI_EINVAL (-6)
#define EMULATED_EXIT_STATUS 3

typedef jint(JNICALL* PrintHook)(FILE* stream, const char* format, va_list values);
typedef void(JNICALL* ExitHook)(jint code);
typedef void(JNICALL* AbortHook)(void);

static const JNINativeInterface emptyEnvTable = {};
static JavaVM recordedVm;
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

// The hook the named option carries, or null.
static void* hookOf(const JavaVMInitArgs* args, const char* name) {
    void* hook = nullptr;
    for (int index = 0; index < args->nOptions; index++) {
        if (strcmp(args->options[index].optionString, name) == 0) {
            hook = args->options[index].extraInfo;
        }
    }
    return hook;
}

static void say(const JavaVMInitArgs* args, FILE* stream, const char* format, ...) {
    PrintHook print = reinterpret_cast<PrintHook>(hookOf(args, "vfprintf"));
    va_list values;
    va_start(values, format);
    if (print != nullptr) {
        print(stream, format, values);
    } else {
        vfprintf(stream, format, values);
    }
    va_end(values);
}

static const char* unknownOption(const JavaVMInitArgs* args) {
    for (int index = 0; index < args->nOptions; index++) {
        if (strncmp(args->options[index].optionString, "-Xunknown", 9) == 0) {
            return args->options[index].optionString;
        }
    }
    return nullptr;
}

static bool emulates(const char* failure) {
    const char* emulate = getenv("RECORDING_VM_EMULATE");
    return emulate != nullptr && strcmp(emulate, failure) == 0;
}

static void endDuringCreation(const JavaVMInitArgs* args) {
    if (emulates("exit-during-create")) {
        say(args, stdout, "Error occurred during initialization of VM\n");
        say(args, stdout, "recording: exiting with status %d\n", EMULATED_EXIT_STATUS);
        ExitHook exitHook = reinterpret_cast<ExitHook>(hookOf(args, "exit"));
        if (exitHook != nullptr) {
            exitHook(EMULATED_EXIT_STATUS);
        }
        exit(EMULATED_EXIT_STATUS);
    }
    if (emulates("abort-during-create")) {
        say(args, stdout, "Error occurred during initialization of VM\n");
        say(args, stdout, "recording: %s\n", "aborting");
        AbortHook abortHook = reinterpret_cast<AbortHook>(hookOf(args, "abort"));
        if (abortHook != nullptr) {
            abortHook();
        }
        exit(1);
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

// The exit hook of the latest creation, for an emulated System.exit.
static ExitHook createdExitHook;

static jint JNICALL destroyThroughExitHook(JavaVM*) {
    const char* status = getenv("RECORDING_VM_EXIT_STATUS");
    if (status != nullptr && createdExitHook != nullptr) {
        createdExitHook(atoi(status));
        exit(atoi(status));
    }
    return JNI_OK;
}

static const JNIInvokeInterface vmTable = {nullptr, nullptr, nullptr, destroyThroughExitHook,
                                           nullptr, nullptr};

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* args) {
    const JavaVMInitArgs* initArgs = static_cast<const JavaVMInitArgs*>(args);
    const char* path = getenv("RECORDING_VM_REPORT");
    FILE* report = path != nullptr ? fopen(path, "a") : nullptr;
    if (report != nullptr) {
        recordInitArgs(report, initArgs);
        fclose(report);
    }
    const char* unknown = unknownOption(initArgs);
    if (unknown != nullptr) {
        say(initArgs, stderr, "Unrecognized option: %s\n", unknown);
        return JNI_ERR;
    }
    if (refuses(initArgs)) {
        return JNI_EINVAL;
    }
    endDuringCreation(initArgs);
    createdExitHook = reinterpret_cast<ExitHook>(hookOf(initArgs, "exit"));
    recordedVm = &vmTable;
    *vm = &recordedVm;
    *env = &recordedEnv;
    return JNI_OK;
}
