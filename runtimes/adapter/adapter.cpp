// The runtime library the launcher loads: the four JNI 1.1 entry points,
// served by a modern VM found under the java.home property's directory.
#include "runtimes/adapter/class_data_cache.h"
#include "runtimes/adapter/class_path_wildcards.h"
#include "runtimes/adapter/diagnostics.h"
#include "runtimes/adapter/options_file.h"
#include "runtimes/adapter/vm_hooks.h"
#include "runtimes/adapter/vm_library.h"
#include "runtimes/adapter/vm_options.h"

#include <stdio.h>
#include <stdlib.h>

#include "cmdline/cmdline.h"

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

// What the adapter explains during one launch; the VM's hooks add to it.
static Diagnostics diagnostics;

static void reportMissingVmLibrary(const char* home) {
    reportDiagnostic(&diagnostics, ADAPTER_NAME ": no Java VM library under %s (looked for", home);
    for (const char* const* place = vmLibraryPlaces; *place != nullptr; place++) {
        reportDiagnostic(&diagnostics, "%s %s", place == vmLibraryPlaces ? "" : ",", *place);
    }
    reportDiagnostic(&diagnostics, ")\n");
}

// The options of a VM's launch: those before launchStart are the
// adapter's own hooks.
struct LaunchOptions {
    VmOptionList list;
    int launchStart;
};

// Names each option of the file by its line: as refused where the VM's
// complaint names it, otherwise each one, so the user can look them over.
static void reportFileOptions(const OptionsFile* file) {
    const char* vmText = vmCreationOutput();
    bool named = false;
    for (int index = 0; index < file->count; index++) {
        const char* option = file->options[index];
        if (isOptionNamedIn(option, vmText)) {
            reportDiagnostic(&diagnostics, ADAPTER_NAME ": %s:%d: the Java VM refused %s\n",
                             file->path, file->lineNumbers[index], option);
            named = true;
        }
    }
    for (int index = 0; !named && index < file->count; index++) {
        reportDiagnostic(&diagnostics, ADAPTER_NAME ": %s:%d: %s\n", file->path,
                         file->lineNumbers[index], file->options[index]);
    }
}

static void reportRefusedOptions(const char* path, jint result, const LaunchOptions* options,
                                 const OptionsFile* file) {
    reportDiagnostic(&diagnostics,
                     ADAPTER_NAME ": the Java VM %s refused to start (error %ld) with options:",
                     path, static_cast<long>(result));
    for (int index = options->launchStart; index < options->list.count; index++) {
        reportDiagnostic(&diagnostics, " %s", options->list.items[index].optionString);
    }
    reportDiagnostic(&diagnostics, "\n");
    reportFileOptions(file);
}

// The VM's own library entry, or null after saying why.
static ModernCreateJavaVMEntry openVm(const char* home, char** path) {
    if (findVmLibrary(home, path) != 0) {
        reportMissingVmLibrary(home);
        return nullptr;
    }
    char reason[512];
    void* library = loadVmLibrary(*path, reason, sizeof reason);
    if (library == nullptr) {
        reportDiagnostic(&diagnostics, ADAPTER_NAME ": could not load the Java VM %s: %s\n", *path,
                         reason);
        return nullptr;
    }
    void* entry = findVmEntry(library, JNI_CREATE_JAVA_VM_NAME);
    if (entry == nullptr) {
        reportDiagnostic(&diagnostics,
                         ADAPTER_NAME ": %s has no entry point " JNI_CREATE_JAVA_VM_NAME "\n",
                         *path);
    }
    return reinterpret_cast<ModernCreateJavaVMEntry>(entry);
}

// The file beside the executable, read whole before anything is started.
static int readOwnOptionsFile(OptionsFile* file) {
    *file = {nullptr, 0, nullptr, nullptr};
    char* path = nullptr;
    int found = findOptionsFilePath(&path);
    if (found == OWN_PATH_UNKNOWN) {
        return 0;
    }
    // Its name in the code page would be another file's: never read that.
    if (found == OWN_PATH_NOT_IN_CODE_PAGE) {
        int exists = ownOptionsFileExists();
        if (exists) {
            reportDiagnostic(&diagnostics,
                             ADAPTER_NAME ": the options file %s cannot be read, as the system's "
                                          "code page cannot write its folder's name\n",
                             path);
        }
        free(path);
        return exists ? -1 : 0;
    }
    // A directory the code page loses is not known: a line using %~dp0 is
    // refused.
    char* directory = nullptr;
    bool known = findOwnDirectory(&directory) == OWN_PATH_FOUND;
    int result = readOptionsFile(path, known ? directory : nullptr, file, &diagnostics);
    free(directory);
    free(path);
    return result;
}

// The hooks, the translated record, then the file's options, which so win
// over the record's. The option texts stay allocated: the VM may keep
// pointers to them.
static int collectOptions(const JDK1_1InitArgs* record, const OptionsFile* file,
                          LaunchOptions* options) {
    options->list = {0, 0, nullptr};
    options->launchStart = addCreationHooks(record, &options->list);
    if (options->launchStart < 0 || translateInitArgs(record, &unsetHeap, &currentHeap,
                                                      HOST_PATH_SEPARATOR, &options->list) != 0) {
        return -1;
    }
    for (int index = 0; index < file->count; index++) {
        int refused = 0;
        char* option =
            expandFileClassPathOption(file->options[index], file->path, file->lineNumbers[index],
                                      HOST_PATH_SEPARATOR, &diagnostics, &refused);
        int result = option != nullptr ? addVmOption(&options->list, option, nullptr) : -1;
        free(option);
        if (result != 0) {
            return -1;
        }
        if (refused) {
            return 1;
        }
    }
    return 0;
}

// The launch's class path in the host's form, checked as the VM will get
// it: 0 to go on, 1 after a diagnostic, -1 when out of memory.
static int checkRecordClassPath(const JDK1_1InitArgs* record) {
    if (record->classpath == nullptr) {
        return 0;
    }
    char* translated = translateClassPath(record->classpath, HOST_PATH_SEPARATOR);
    if (translated == nullptr) {
        return -1;
    }
    int result = checkLaunchClassPath(translated, HOST_PATH_SEPARATOR, &diagnostics);
    free(translated);
    return result;
}

// The cache's options go after the hooks, which the VM must see first, and
// before the launch's own, which so still win over them.
static int addClassDataCache(const char* home, const char* vmPath, LaunchOptions* options) {
    VmOptionList launch = {0, 0, nullptr};
    for (int index = options->launchStart; index < options->list.count; index++) {
        const JavaVMOption& option = options->list.items[index];
        if (addVmOption(&launch, option.optionString, option.extraInfo) != 0) {
            return -1;
        }
    }
    if (applyClassDataCache(home, vmPath, &launch) != 0) {
        return -1;
    }
    options->list.count = options->launchStart;
    for (int index = 0; index < launch.count; index++) {
        const JavaVMOption& option = launch.items[index];
        if (addVmOption(&options->list, option.optionString, option.extraInfo) != 0) {
            return -1;
        }
    }
    return 0;
}

static jint createModernVm(JavaVM** vm, JNIEnv** env, const JDK1_1InitArgs* record) {
    const char* home = findPropertyValue(record->properties, "java.home");
    if (home == nullptr || home[0] == '\0') {
        reportDiagnostic(&diagnostics,
                         ADAPTER_NAME ": no java.home property names the Java runtime home\n");
        return JNI_ERR;
    }
    OptionsFile file;
    if (readOwnOptionsFile(&file) != 0) {
        return JNI_ERR;
    }
    char* path = nullptr;
    ModernCreateJavaVMEntry createVm = openVm(home, &path);
    if (createVm == nullptr) {
        return JNI_ERR;
    }
    LaunchOptions options;
    int collected = checkRecordClassPath(record);
    if (collected == 0) {
        collected = collectOptions(record, &file, &options);
    }
    if (collected > 0) {
        return JNI_ERR;
    }
    if (collected < 0 || addClassDataCache(home, path, &options) != 0) {
        reportDiagnostic(&diagnostics, ADAPTER_NAME ": out of memory translating the VM options\n");
        return JNI_ERR;
    }
    JavaVMInitArgs modern = {JNI_VERSION_1_8, options.list.count, options.list.items, 0};
    beginVmCreation(&diagnostics);
    jint result = createVm(vm, reinterpret_cast<void**>(env), &modern);
    endVmCreation();
    if (result != JNI_OK) {
        reportRefusedOptions(path, result, &options, &file);
    }
    return result;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* args) {
    JDK1_1InitArgs* record = static_cast<JDK1_1InitArgs*>(args);
    if (vm == nullptr || env == nullptr || record == nullptr ||
        record->version != JNI_VERSION_1_1) {
        return JNI_EVERSION;
    }
    startDiagnostics(&diagnostics, !standardErrorUsable(), showErrorBox);
    jint result = createModernVm(vm, env, record);
    // A VM that started may still have warned on the way: no box for that.
    if (result == JNI_OK) {
        startDiagnostics(&diagnostics, diagnostics.toBox, showErrorBox);
    }
    showDiagnostics(&diagnostics);
    return result;
}
