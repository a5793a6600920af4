// The runtime library the launcher loads: the four JNI 1.1 entry points,
// served by a modern VM found under the java.home property's directory.
#include "runtimes/adapter/class_data_cache.h"
#include "runtimes/adapter/vm_library.h"
#include "runtimes/adapter/vm_options.h"

#include <stdio.h>

#define ADAPTER_NAME "javai"

static const HeapOptions unsetHeap = {UNSET_HEAP_FRACTION, UNSET_HEAP_FRACTION, 0, 0};
// Adopted by Opt_SetHeapOptions; only what differs from unsetHeap reaches
// the VM.
static HeapOptions currentHeap = unsetHeap;

extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args) {
    JDK1_1InitArgs* record = static_cast<JDK1_1InitArgs*>(args);
    if (record == nullptr || record->version != JNI_VERSION_1_1) {
        return JNI_EVERSION;
    }
    fillDefaultInitArgs(record);
    return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL Opt_InitHeapOptions(HeapOptions* heap) {
    if (heap == nullptr) {
        return JNI_ERR;
    }
    *heap = currentHeap;
    return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL Opt_SetHeapOptions(HeapOptions* heap) {
    if (heap == nullptr) {
        return JNI_ERR;
    }
    currentHeap = *heap;
    return JNI_OK;
}

static void reportMissingVmLibrary(const char* home) {
    fprintf(stderr, ADAPTER_NAME ": no Java VM library under %s (looked for", home);
    for (const char* const* place = vmLibraryPlaces; *place != nullptr; place++) {
        fprintf(stderr, "%s %s", place == vmLibraryPlaces ? "" : ",", *place);
    }
    fprintf(stderr, ")\n");
}

static void reportRefusedOptions(const char* path, jint result, const VmOptionList* options) {
    fprintf(stderr,
            ADAPTER_NAME ": the Java VM %s refused to start (error %ld) with options:", path,
            static_cast<long>(result));
    for (int index = 0; index < options->count; index++) {
        fprintf(stderr, " %s", options->items[index].optionString);
    }
    fprintf(stderr, "\n");
}

// The VM's own library entry, or null after saying why on standard error.
static ModernCreateJavaVMEntry openVm(const char* home, char** path) {
    if (findVmLibrary(home, path) != 0) {
        reportMissingVmLibrary(home);
        return nullptr;
    }
    char reason[512];
    void* library = loadVmLibrary(*path, reason, sizeof reason);
    if (library == nullptr) {
        fprintf(stderr, ADAPTER_NAME ": could not load the Java VM %s: %s\n", *path, reason);
        return nullptr;
    }
    void* entry = findVmEntry(library, JNI_CREATE_JAVA_VM_NAME);
    if (entry == nullptr) {
        fprintf(stderr, ADAPTER_NAME ": %s has no entry point " JNI_CREATE_JAVA_VM_NAME "\n",
                *path);
    }
    return reinterpret_cast<ModernCreateJavaVMEntry>(entry);
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* args) {
    JDK1_1InitArgs* record = static_cast<JDK1_1InitArgs*>(args);
    if (vm == nullptr || env == nullptr || record == nullptr ||
        record->version != JNI_VERSION_1_1) {
        return JNI_EVERSION;
    }
    const char* home = findPropertyValue(record->properties, "java.home");
    if (home == nullptr || home[0] == '\0') {
        fprintf(stderr, ADAPTER_NAME ": no java.home property names the Java runtime home\n");
        return JNI_ERR;
    }
    char* path = nullptr;
    ModernCreateJavaVMEntry createVm = openVm(home, &path);
    if (createVm == nullptr) {
        return JNI_ERR;
    }
    // The option texts stay allocated: the VM may keep pointers to them.
    VmOptionList options = {0, 0, nullptr};
    if (translateInitArgs(record, &unsetHeap, &currentHeap, HOST_PATH_SEPARATOR, &options) != 0) {
        fprintf(stderr, ADAPTER_NAME ": out of memory translating the VM options\n");
        return JNI_ERR;
    }
    if (applyClassDataCache(home, path, &options) != 0) {
        fprintf(stderr, ADAPTER_NAME ": out of memory adding the class-data cache options\n");
        return JNI_ERR;
    }
    JavaVMInitArgs modern = {JNI_VERSION_1_8, options.count, options.items, 0};
    jint result = createVm(vm, reinterpret_cast<void**>(env), &modern);
    if (result != JNI_OK) {
        reportRefusedOptions(path, result, &options);
    }
    return result;
}
