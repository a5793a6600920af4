/*
 * Reaches a Java runtime through its loaded library: each step finds one exported function by
 * name, casts the pointer to its real type and calls it. The library handle is passed in every
 * time and has to stay loaded until the last call into the runtime.
 */
#include "bridge/bridge.h"

typedef void (*AnyEntry)(void);

// Entry points are looked up when called, so a missing one fails only the
// step that needs it.
static AnyEntry findEntry(HMODULE library, const char* name) {
    return (AnyEntry)GetProcAddress(library, name);
}

HMODULE loadRuntimeLibrary(const char* path) {
    return loadLibraryConfined(path);
}

int unloadRuntimeLibrary(HMODULE library) {
    return FreeLibrary(library) ? 1 : 0;
}

// The return value tells only whether the entry exists. The runtime's own answer goes to *answer,
// which stays unwritten on -1.
int getDefaultInitArgs(HMODULE library, JDK1_1InitArgs* args, jint* answer) {
    AnyEntry entry = findEntry(library, JNI_GET_DEFAULT_INIT_ARGS_NAME);
    if (entry == nullptr)
        return -1;
    *answer = ((GetDefaultJavaVMInitArgsEntry)entry)(args);
    return 0;
}

// A result of -1 can mean a missing entry or the runtime's own JNI_ERR, which has the same value.
int createJavaVm(HMODULE library, JavaVM** vm, JNIEnv** env, JDK1_1InitArgs* args) {
    AnyEntry entry = findEntry(library, JNI_CREATE_JAVA_VM_NAME);
    if (entry == nullptr)
        return -1;
    return ((CreateJavaVMEntry)entry)(vm, env, args);
}

static int callHeapEntry(HMODULE library, const char* name, HeapOptions* heap) {
    AnyEntry entry = findEntry(library, name);
    if (entry == nullptr)
        return -1;
    return ((HeapOptionsEntry)entry)(heap);
}

int initHeapOptions(HMODULE library, HeapOptions* heap) {
    return callHeapEntry(library, OPT_INIT_HEAP_OPTIONS_NAME, heap);
}

int setHeapOptions(HMODULE library, HeapOptions* heap) {
    return callHeapEntry(library, OPT_SET_HEAP_OPTIONS_NAME, heap);
}

// A missing entry counts as no, as does an answer other than 1.
int runtimeWantsExceptionBox(HMODULE library) {
    AnyEntry entry = findEntry(library, LAUNCH_EXCEPTION_BOX_NAME);
    return entry != nullptr && ((ExceptionBoxEntry)entry)() == 1;
}
