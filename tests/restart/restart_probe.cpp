// A program that starts the adapter the way the launcher does, over the
// recording VM: it appends one line a run to the file named by
// RESTART_PROBE_REPORT (its arguments, and whether the restart count was
// still in its environment once the VM ran), creates the VM with java.home
// from RESTART_PROBE_HOME and ends it, which under RECORDING_VM_EXIT_STATUS
// goes through the exit hook.
#include <stdio.h>
#include <stdlib.h>

#include "bridge/jni11.h"

extern "C" jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args);
extern "C" jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* args);

static void recordRun(int count, char** arguments) {
    FILE* report = fopen(getenv("RESTART_PROBE_REPORT"), "a");
    if (report == nullptr) {
        exit(90);
    }
    fprintf(report, "run");
    for (int index = 0; index < count; index++) {
        fprintf(report, " [%s]", arguments[index]);
    }
    fprintf(report, " count %s\n", getenv("JAVALAUNCH_RESTARTS") != nullptr ? "seen" : "hidden");
    fclose(report);
}

int main(int count, char** arguments) {
    static char home[4096];
    snprintf(home, sizeof home, "java.home=%s", getenv("RESTART_PROBE_HOME"));
    char* properties[] = {home, nullptr};
    JDK1_1InitArgs args = {};
    args.version = JNI_VERSION_1_1;
    JNI_GetDefaultJavaVMInitArgs(&args);
    args.properties = properties;
    args.classpath = (char*)"classes";
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, &env, &args) != JNI_OK) {
        return 91;
    }
    recordRun(count, arguments);
    (*vm)->DestroyJavaVM(vm);
    return 0;
}
