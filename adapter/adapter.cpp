// The runtime library the launcher loads: the four JNI 1.1 entry points,
// served by a modern VM found under the java.home property's directory.
#include "adapter/class_data_cache/class_data_cache.h"
#include "adapter/class_path_wildcards.h"
#include "adapter/diagnostics/diagnostics.h"
#include "adapter/exception_box.h"
#include "adapter/reduced_signals/reduced_signals.h"
#include "adapter/launch_trace/launch_trace.h"
#include "adapter/options_file/options_file.h"
#include "adapter/restart/restart.h"
#include "adapter/runtime_search/runtime_search.h"
#include "adapter/single_instance/single_instance.h"
#include "adapter/splash_screen/splash_screen.h"
#include "adapter/user_options/user_options.h"
#include "adapter/vm_hooks/vm_hooks.h"
#include "adapter/modern_vm/vm_library.h"
#include "adapter/vm_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"
#include "os/os.h"
#include "payload/payload.h"

static const HeapOptions unsetHeap = {UNSET_HEAP_FRACTION, UNSET_HEAP_FRACTION, 0, 0};
// Adopted by Opt_SetHeapOptions; only what differs from unsetHeap reaches
// the VM.
static HeapOptions currentHeap = unsetHeap;

extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args) {
    JDK1_1InitArgs* record = (JDK1_1InitArgs*)(args);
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

// Set while the VM is created, asked for once main has ended.
static bool exceptionBoxWanted;

extern "C" JNIEXPORT jint JNICALL Launch_ExceptionBox(void) {
    return exceptionBoxWanted ? 1 : 0;
}

// The single file's lines, the file beside the executable, the java
// command's JDK_JAVA_OPTIONS, the user's file.
#define OPTIONS_FILE_COUNT 4
#define JAVA_OPTIONS_INDEX 2
#define EMBEDDED_OPTIONS_PLACE                                                                     \
    PLATFORM_DIR_SEPARATOR_TEXT PAYLOAD_BIN_FOLDER PLATFORM_DIR_SEPARATOR_TEXT PAYLOAD_OPTIONS_NAME

// What the adapter explains during one launch; the VM's hooks add to it.
static Diagnostics diagnostics;

// "PLACE, PLACE, ...": where a home's VM library is looked for.
static char* listedVmLibraryPlaces(void) {
    VmLibraryPlaces places;
    listOwnVmLibraryPlaces(&places);
    TextBuffer list = {};
    for (int index = 0; index < places.count; index++) {
        appendFormatToText(&list, "%s%s", index == 0 ? "" : ", ", places.places[index]);
    }
    return takeText(&list);
}

static void reportMissingVmLibrary(const char* home) {
    char* places = listedVmLibraryPlaces();
    reportDiagnostic(&diagnostics, ADAPTER_NAME ": no Java VM library under %s (looked for %s)\n",
                     home, places != nullptr ? places : "its usual places");
    free(places);
}

// A line of an options file as the VM got it, its class path expanded:
// expanded once, when the options are collected, and looked up by text
// since.
struct FileOption {
    char* text;
    const OptionsFile* file;
    int line;
    // The line's place among all files' lines: the first to give a text
    // is the one named for it.
    int order;
};

// The options of a VM's launch: those before launchStart are the
// adapter's own hooks.
struct LaunchOptions {
    VmOptionList list;
    int launchStart;
    // How many the class-data cache put in front of the launch's own.
    int cacheCount;
    // Every file's lines in order, and the same sorted by text.
    FileOption* fileOptions;
    int fileOptionCount;
    const FileOption** byText;
};

static int compareFileOptions(const void* a, const void* b) {
    const FileOption* left = *(const FileOption* const*)(a);
    const FileOption* right = *(const FileOption* const*)(b);
    int order = strcmp(left->text, right->text);
    return order != 0 ? order : left->order - right->order;
}

static int compareTexts(const void* a, const void* b) {
    return strcmp(*(const char* const*)(a), *(const char* const*)(b));
}

static int sortFileOptions(LaunchOptions* options) {
    size_t count = (size_t)(options->fileOptionCount);
    options->byText = (const FileOption**)(malloc((count + 1) * sizeof(FileOption*)));
    if (options->byText == nullptr) {
        return -1;
    }
    for (size_t index = 0; index < count; index++) {
        options->byText[index] = &options->fileOptions[index];
    }
    qsort(options->byText, count, sizeof(FileOption*), compareFileOptions);
    return 0;
}

// The first line, in the files' order, that gave the VM text; null when
// none did.
static const FileOption* findFileOption(const LaunchOptions* options, const char* text) {
    int low = 0;
    int high = options->fileOptionCount;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (strcmp(options->byText[middle]->text, text) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < options->fileOptionCount && strcmp(options->byText[low]->text, text) == 0
               ? options->byText[low]
               : nullptr;
}

// The launch's own options (the adapter takes its switches out before
// the VM gets them), sorted to be looked up; null when out of memory.
static const char** sortedLaunchTexts(const LaunchOptions* options, int* count) {
    *count = options->list.count - options->launchStart;
    const char** texts = (const char**)(malloc((size_t)(*count + 1) * sizeof(char*)));
    for (int index = 0; texts != nullptr && index < *count; index++) {
        texts[index] = options->list.items[options->launchStart + index].optionString;
    }
    if (texts != nullptr) {
        qsort(texts, (size_t)(*count), sizeof(char*), compareTexts);
    }
    return texts;
}

// Whether the VM got a file's line.
static bool vmWasGiven(const char** launchTexts, int count, const FileOption* option) {
    return bsearch(&option->text, launchTexts, (size_t)(count), sizeof(char*), compareTexts) !=
           nullptr;
}

// Names each option of the files that the VM got by its line: as refused
// where the VM's complaint names it, otherwise each one, so the user can
// look them over.
static void reportFileOptions(const LaunchOptions* options) {
    int count = 0;
    const char** launchTexts = sortedLaunchTexts(options, &count);
    if (launchTexts == nullptr) {
        return;
    }
    const char* vmText = vmCreationOutput();
    bool named = false;
    for (int index = 0; index < options->fileOptionCount; index++) {
        const FileOption* given = &options->fileOptions[index];
        const char* option = given->file->options[given->line];
        if (vmWasGiven(launchTexts, count, given) && isOptionNamedIn(option, vmText)) {
            reportDiagnostic(&diagnostics, ADAPTER_NAME ": %s:%d: the Java VM refused %s\n",
                             given->file->path, given->file->lineNumbers[given->line], option);
            named = true;
        }
    }
    for (int index = 0; !named && index < options->fileOptionCount; index++) {
        const FileOption* given = &options->fileOptions[index];
        if (vmWasGiven(launchTexts, count, given)) {
            reportDiagnostic(&diagnostics, ADAPTER_NAME ": %s:%d: %s\n", given->file->path,
                             given->file->lineNumbers[given->line],
                             given->file->options[given->line]);
        }
    }
    free(launchTexts);
}

static void reportRefusedOptions(const char* path, jint result, const LaunchOptions* options) {
    reportDiagnostic(&diagnostics,
                     ADAPTER_NAME ": the Java VM %s refused to start (error %ld) with options:",
                     path, (long)(result));
    for (int index = options->launchStart; index < options->list.count; index++) {
        reportDiagnostic(&diagnostics, " %s", options->list.items[index].optionString);
    }
    reportDiagnostic(&diagnostics, "\n");
    reportFileOptions(options);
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
    return (ModernCreateJavaVMEntry)(entry);
}

// The directory %~dp0 stands for in the options files. %~files is
// replaced after it, so a directory holding that word is taken as unknown
// rather than have its name replaced again.
static bool ownDirectoryForOptions(char** directory) {
    if (findOwnDirectory(directory) != OWN_PATH_FOUND) {
        return false;
    }
    return strstr(*directory, EMBEDDED_FILES_WORD) == nullptr;
}

// The file beside the executable, or the user's own, read whole before
// anything is started, under the trust rules given.
static int readOwnOptionsFile(OptionsFile* file, int (*findPath)(char** path), unsigned trust) {
    *file = {nullptr, 0, nullptr, nullptr};
    char* path = nullptr;
    int found = findPath(&path);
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
    bool known = ownDirectoryForOptions(&directory);
    int result = readOptionsFile(path, known ? directory : nullptr, trust, file, &diagnostics);
    free(directory);
    free(path);
    return result;
}

// The options lines a single file carries, written with its other files
// into the launch's home.
static int readEmbeddedOptionsFile(OptionsFile* file, const char* home) {
    *file = {nullptr, 0, nullptr, nullptr};
    size_t length = strlen(home);
    size_t size = length + sizeof EMBEDDED_OPTIONS_PLACE;
    char* path = (char*)(malloc(size));
    if (path == nullptr) {
        return -1;
    }
    snprintf(path, size, "%s" EMBEDDED_OPTIONS_PLACE, home);
    char* directory = nullptr;
    bool known = ownDirectoryForOptions(&directory);
    int result = readOptionsFile(path, known ? directory : nullptr, OS_TRUST_REFUSE_LINK, file,
                                 &diagnostics);
    free(directory);
    free(path);
    return result;
}

// The single file's lines, then the file beside the executable and the
// user's own. Beside a single file (in a download folder, on a stick)
// anything may have been dropped, so that file is read only when the
// single file's own lines ask for it; links there could lead anywhere and
// are refused. The user's own file lies in the user's own folder, where a
// link is the user's choice.
static int readOptionsFiles(OptionsFile* files, const char* launchHome) {
    files[1] = files[2] = files[3] = {nullptr, 0, nullptr, nullptr};
    if (readEmbeddedOptionsFile(&files[0], launchHome) != 0) {
        return -1;
    }
    bool singleFile = files[0].path != nullptr;
    bool besideWanted = takeOptionsBesideSwitch(&files[0]) != 0;
    if (singleFile && !besideWanted) {
        traceLaunch("the options file beside a single file is not read unless it asks for it");
    } else if (readOwnOptionsFile(&files[1], findOptionsFilePath, OS_TRUST_REFUSE_LINK) != 0) {
        return -1;
    }
    if (readJavaOptionsVariable(&files[JAVA_OPTIONS_INDEX], &diagnostics) != 0 ||
        readOwnOptionsFile(&files[3], findUserOptionsFilePath, 0) != 0) {
        return -1;
    }
    // Only the single file's own lines may ask for it.
    for (int index = 1; index < OPTIONS_FILE_COUNT; index++) {
        takeOptionsBesideSwitch(&files[index]);
    }
    return 0;
}

static int countFileLines(const OptionsFile* files, int fileCount) {
    int count = 0;
    for (const OptionsFile* file = files; file < files + fileCount; file++) {
        count += file->count;
    }
    return count;
}

// The hooks, the translated record, then the file's options, which so win
// over the record's. The option texts stay allocated: the VM may keep
// pointers to them, and the file's lines are looked up by them later.
static int collectOptions(const JDK1_1InitArgs* record, const OptionsFile* files, int fileCount,
                          LaunchOptions* options) {
    options->list = {0, 0, nullptr};
    options->cacheCount = 0;
    options->fileOptionCount = 0;
    options->byText = nullptr;
    int lines = countFileLines(files, fileCount);
    options->fileOptions = (FileOption*)(malloc((size_t)(lines + 1) * sizeof(FileOption)));
    options->launchStart = addCreationHooks(record, &options->list);
    if (options->fileOptions == nullptr || options->launchStart < 0 ||
        translateInitArgs(record, &unsetHeap, &currentHeap, PLATFORM_LIST_SEPARATOR,
                          &options->list) != 0) {
        return -1;
    }
    for (const OptionsFile* file = files; file < files + fileCount; file++) {
        for (int index = 0; index < file->count; index++) {
            int refused = 0;
            char* option = expandFileClassPathOption(
                file->options[index], file->path, file->lineNumbers[index], PLATFORM_LIST_SEPARATOR,
                &diagnostics, &refused);
            if (option == nullptr || addVmOption(&options->list, option, nullptr) != 0) {
                free(option);
                return -1;
            }
            int order = options->fileOptionCount++;
            options->fileOptions[order] = {option, file, index, order};
            if (refused) {
                return 1;
            }
        }
    }
    return sortFileOptions(options);
}

static bool isCacheSwitch(const char* option) {
    size_t length = sizeof CLASS_DATA_CACHE_SWITCH - 1;
    return strncmp(option, CLASS_DATA_CACHE_SWITCH, length) == 0 &&
           (option[length] == '\0' || option[length] == '=');
}

// The launch's class path in the host's form, checked as the VM will get
// it: 0 to go on, 1 after a diagnostic, -1 when out of memory.
static int checkRecordClassPath(const JDK1_1InitArgs* record) {
    return checkLaunchClassPath(record->classpath, PLATFORM_LIST_SEPARATOR, &diagnostics);
}

// The cache's options go after the hooks, which the VM must see first, and
// before the launch's own, which so still win over them. A single file's
// cache belongs to the folder of its files, which every copy shares.
static int addClassDataCache(const char* home, const char* vmPath, const char* embeddedFiles,
                             LaunchOptions* options) {
    VmOptionList launch = {0, 0, nullptr};
    for (int index = options->launchStart; index < options->list.count; index++) {
        const JavaVMOption& option = options->list.items[index];
        if (addVmOption(&launch, option.optionString, option.extraInfo) != 0) {
            return -1;
        }
    }
    int before = launch.count;
    for (int index = 0; index < launch.count; index++) {
        before -= isCacheSwitch(launch.items[index].optionString);
    }
    if (applyClassDataCache(home, vmPath, embeddedFiles, &launch) != 0) {
        return -1;
    }
    options->cacheCount = launch.count - before;
    options->list.count = options->launchStart;
    for (int index = 0; index < launch.count; index++) {
        const JavaVMOption& option = launch.items[index];
        if (addVmOption(&options->list, option.optionString, option.extraInfo) != 0) {
            return -1;
        }
    }
    return 0;
}

// Where an option of the launch came from: a hook, the cache, a file's
// line, or the launch itself.
static void traceOption(const LaunchOptions* options, int index) {
    const char* text = options->list.items[index].optionString;
    if (index < options->launchStart) {
        traceLaunch("option %d: %s (the adapter's hook)", index, text);
        return;
    }
    if (index < options->launchStart + options->cacheCount) {
        traceLaunch("option %d: %s (the class-data cache)", index, text);
        return;
    }
    const FileOption* given = findFileOption(options, text);
    if (given != nullptr) {
        traceLaunch("option %d: %s (%s:%d)", index, text, given->file->path,
                    given->file->lineNumbers[given->line]);
        return;
    }
    traceLaunch("option %d: %s (the launch)", index, text);
}

static void traceOptions(const LaunchOptions* options) {
    if (!launchTraceOn()) {
        return;
    }
    for (int index = 0; index < options->list.count; index++) {
        traceOption(options, index);
    }
}

// The VM's entry in the library at path, or null with why in reason. A
// library without the entry is let go again, so that nothing of it stays
// for the next runtime tried.
static ModernCreateJavaVMEntry loadVmEntry(const char* path, char* reason, size_t size) {
    void* library = loadVmLibrary(path, reason, size);
    if (library == nullptr) {
        return nullptr;
    }
    void* entry = findVmEntry(library, JNI_CREATE_JAVA_VM_NAME);
    if (entry == nullptr) {
        snprintf(reason, size, "no entry point " JNI_CREATE_JAVA_VM_NAME);
        unloadVmLibrary(library);
    }
    return (ModernCreateJavaVMEntry)(entry);
}

// The first installed runtime that fits and whose VM loads: its home in a
// new text, its VM library's path in *path and its entry in *createVm.
// Each that did not load is passed over with why, and named with the rest
// when none serves, with runtimeFolder as where a runtime of the
// application's own would go (null for none).
static char* openInstalledRuntime(const char* launchHome, const char* runtimeFolder,
                                  const RuntimeRequirements* requirements, char** path,
                                  ModernCreateJavaVMEntry* createVm) {
    // A folder without a runtime of its own is how a small download is
    // made: only the trace tells what was looked for.
    char* places = listedVmLibraryPlaces();
    traceLaunch("no VM library under the launch's home %s (looked for %s): searching", launchHome,
                places != nullptr ? places : "its usual places");
    free(places);
    RuntimeSearch search;
    findInstalledRuntime(requirements, &search);
    traceStep("the runtime search");
    char* home = nullptr;
    while (home == nullptr && search.chosen >= 0) {
        const RuntimeCandidate* chosen = &search.candidates[search.chosen];
        char reason[512];
        *createVm = loadVmEntry(chosen->vmLibrary, reason, sizeof reason);
        traceStep("loading the VM library");
        if (*createVm != nullptr) {
            *path = strdup(chosen->vmLibrary);
            home = strdup(chosen->home);
        } else {
            findNextInstalledRuntime(requirements, &search, reason);
        }
    }
    if (home == nullptr) {
        *createVm = nullptr;
        char* name = findProgramName();
        reportJavaNeeded(requirements, &search, name, runtimeFolder, &diagnostics);
        free(name);
    }
    releaseRuntimeSearch(&search);
    return home;
}

// The launch's home and its VM when it holds a VM library, else an
// installed runtime that fits; null after saying what was looked at. A
// single file's home is the folder its files were written to: no place to
// put a runtime in.
static char* openRuntime(const char* launchHome, bool singleFile,
                         const RuntimeRequirements* requirements, char** path,
                         ModernCreateJavaVMEntry* createVm) {
    char* library = nullptr;
    if (findVmLibrary(launchHome, &library) != 0) {
        const char* runtimeFolder = singleFile ? nullptr : launchHome;
        return openInstalledRuntime(launchHome, runtimeFolder, requirements, path, createVm);
    }
    traceLaunch("runtime: %s, the launch's home", library);
    free(library);
    *createVm = openVm(launchHome, path);
    traceStep("loading the VM library");
    return *createVm != nullptr ? strdup(launchHome) : nullptr;
}

// One instance, when the files ask for it, is settled before any runtime
// is looked for: a later start hands its files over and ends here with
// status 0, no VM loaded. -1 after a diagnostic.
static InstanceSettings instanceSettings;

static int decideInstance(OptionsFile* files) {
    for (OptionsFile* file = files; file < files + OPTIONS_FILE_COUNT; file++) {
        if (takeInstanceSettings(file, &instanceSettings, &diagnostics) != 0) {
            return -1;
        }
    }
    InstanceStart start = startInstance(&instanceSettings, &diagnostics);
    if (instanceSettings.mode != INSTANCE_OFF) {
        traceStep("settling one instance");
    }
    if (start == INSTANCE_START_HANDED_OVER) {
        exit(0);
    }
    return start == INSTANCE_START_NO_ANSWER ? -1 : 0;
}

static jint createModernVm(JavaVM** vm, JNIEnv** env, const JDK1_1InitArgs* record) {
    const char* named = findPropertyValue(record->properties, "java.home");
    if (named == nullptr || named[0] == '\0') {
        reportDiagnostic(&diagnostics,
                         ADAPTER_NAME ": no java.home property names the Java runtime home\n");
        return JNI_ERR;
    }
    // As the paths that begin with it (%~files) and the trace show it.
    // Kept for the launch: the cache's key and plans name it.
    char* launchHome = canonicalOwnPathText(named, 0);
    if (launchHome == nullptr) {
        reportDiagnostic(&diagnostics, ADAPTER_NAME ": out of memory translating the VM options\n");
        return JNI_ERR;
    }
    // A single file's own lines come first, the file beside the executable
    // next, then JDK_JAVA_OPTIONS and the user's file last, so the later
    // options win.
    OptionsFile files[OPTIONS_FILE_COUNT];
    RuntimeRequirements requirements;
    startRuntimeRequirements(&requirements);
    if (readOptionsFiles(files, launchHome) != 0) {
        return JNI_ERR;
    }
    const char* embeddedFiles = files[0].path != nullptr ? launchHome : nullptr;
    for (OptionsFile* file = files; file < files + OPTIONS_FILE_COUNT; file++) {
        // The java command's variable is taken as java takes it.
        bool takesWords = file != &files[JAVA_OPTIONS_INDEX];
        if ((takesWords && replaceEmbeddedFilesWords(file, embeddedFiles, &diagnostics) != 0) ||
            takeRuntimeSettings(file, &requirements, &diagnostics) != 0) {
            return JNI_ERR;
        }
    }
    traceStep("reading the options files");
    if (decideInstance(files) != 0) {
        releaseRuntimeRequirements(&requirements);
        return JNI_ERR;
    }
    // Kept for the launch: the cache's key and plans name it.
    char* path = nullptr;
    ModernCreateJavaVMEntry createVm = nullptr;
    char* home = openRuntime(launchHome, embeddedFiles != nullptr, &requirements, &path, &createVm);
    releaseRuntimeRequirements(&requirements);
    if (home == nullptr || path == nullptr) {
        return JNI_ERR;
    }
    LaunchOptions options;
    int collected = checkRecordClassPath(record);
    if (collected == 0) {
        collected = collectOptions(record, files, OPTIONS_FILE_COUNT, &options);
    }
    if (collected > 0) {
        return JNI_ERR;
    }
    if (collected < 0 || addClassDataCache(home, path, embeddedFiles, &options) != 0 ||
        takeReducedSignalsSwitch(&options.list, options.launchStart) != 0) {
        reportDiagnostic(&diagnostics, ADAPTER_NAME ": out of memory translating the VM options\n");
        return JNI_ERR;
    }
    takeExceptionBoxSwitch(&options.list, options.launchStart, &exceptionBoxWanted);
    int restartStatus = -1;
    const char* badRestart = nullptr;
    if (takeRestartSetting(&options.list, options.launchStart, &restartStatus, &badRestart) != 0) {
        reportDiagnostic(&diagnostics,
                         ADAPTER_NAME ": " RESTART_STATUS_SETTING
                                      " takes an exit status from 0 to %d, not \"%s\"\n",
                         RESTART_STATUS_LIMIT, badRestart);
        return JNI_ERR;
    }
    traceStep("translating the options and planning the cache");
    traceOptions(&options);
    JavaVMInitArgs modern = {JNI_VERSION_1_8, options.list.count, options.list.items, 0};
    HandedSplash splash;
    handSplashToRuntime(home, &splash);
    beginVmCreation(&diagnostics);
    jint result = createVm(vm, (void**)(env), &modern);
    endVmCreation();
    traceStep("creating the VM");
    if (result != JNI_OK) {
        closeHandedSplash(&splash);
        reportRefusedOptions(path, result, &options);
    } else {
        holdCacheReserveUntilShutdown(*env);
        noteShippedCacheRefusal(*env);
        serveInstance(*vm, &instanceSettings);
        armRestart(restartStatus);
    }
    return result;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* args) {
    JDK1_1InitArgs* record = (JDK1_1InitArgs*)(args);
    if (vm == nullptr || env == nullptr || record == nullptr ||
        record->version != JNI_VERSION_1_1) {
        return JNI_EVERSION;
    }
    startDiagnostics(&diagnostics, !standardErrorUsable(), showErrorBox);
    startLaunchTrace();
    holdClassPathListings();
    jint result = createModernVm(vm, env, record);
    releaseClassPathListings();
    if (result != JNI_OK) {
        abandonInstance();
    }
    // A VM that started may still have warned on the way: no box for that.
    if (result == JNI_OK) {
        startDiagnostics(&diagnostics, diagnostics.toBox, showErrorBox);
        return result;
    }
    // The launcher's splash must not stand over the box.
    osDismissSplashWindows();
    // The box just shown closed with the launcher's own message: ending
    // here keeps the launch to that one box, with the launcher's status.
    if (showLaunchFailure(&diagnostics)) {
        exit(1);
    }
    return result;
}
