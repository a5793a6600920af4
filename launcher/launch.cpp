#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/bridge.h"
#include "cmdline/cmdline.h"
#include "discovery/discovery.h"
#include "launcher/launcher.h"
#include "payload/payload.h"
#include "splash/splash.h"

static const char mainSignature[] = "([Ljava/lang/String;)V";
// The frames shown for an exception that ended main, and room for them.
#define MAIN_EXCEPTION_FRAMES 8
#define MAIN_EXCEPTION_TEXT_SIZE 2048

// Shown from the launch's start until the VM is made; closed before any
// message of a failed launch, so that it never stands over the message.
static OsSplashWindow* ownSplash;

static void closeOwnSplash(void) {
    osCloseSplashWindow(ownSplash);
    ownSplash = nullptr;
}

static const LaunchHooks* launchHooks;

void setLaunchHooks(const LaunchHooks* hooks) {
    launchHooks = hooks;
}

[[noreturn]] static void failLaunch(const char* message) {
    closeOwnSplash();
    if (message != nullptr)
        reportLaunchError(message);
    exit(1);
}

[[noreturn]] static void failLaunchWith(const char* format, const char* value) {
    closeOwnSplash();
    reportFormattedLaunchError(format, value);
    exit(1);
}

static int lineUsesOwnDirectory(const ArgumentVector& arguments) {
    for (int index = 0; index < arguments.count; index++)
        if (holdsOwnDirectoryWord(arguments.entries[index]))
            return 1;
    return 0;
}

// The directory %~dp0 stands for, or null when the system cannot tell. A
// directory that would not reach the VM as the one the launcher sits in
// stops the launch.
static char* usableOwnDirectory(void) {
    char* directory = nullptr;
    int found = findOwnDirectory(&directory);
    if (found == OWN_PATH_NOT_IN_CODE_PAGE)
        failLaunchWith(OWN_DIRECTORY_NOT_IN_CODE_PAGE_MESSAGE, directory);
    char separator = found == OWN_PATH_FOUND ? separatorSplittingName(directory, strlen(directory),
                                                                      PLATFORM_LIST_SEPARATOR, 1)
                                             : 0;
    if (separator != 0) {
        // The separator goes in first; the directory, which may hold a
        // '%', only as the value.
        char format[LAUNCH_MESSAGE_SIZE];
        snprintf(format, sizeof format, OWN_DIRECTORY_HOLDS_SEPARATOR_MESSAGE, separator, "%s");
        failLaunchWith(format, directory);
    }
    return found == OWN_PATH_FOUND ? directory : nullptr;
}

// Replaces the line's words %~files, %* and %~dp0; a line without them
// stays as it was split. Returns the folder of the embedded files when the
// line names it, else null.
static char* expandWords(ArgumentVector& arguments) {
    char* embeddedFiles = nullptr;
    if (lineUsesEmbeddedFiles(arguments.count, arguments.entries)) {
        embeddedFiles = preparePayloadFolder();
        expandEmbeddedFilesWord(&arguments, embeddedFiles);
    }
    if (!lineUsesWords(arguments.count, arguments.entries))
        return embeddedFiles;
    ProcessArguments process;
    if (getProcessArguments(&process) != 0) {
        perror("calloc");
        exit(1);
    }
    const char* ownDirectory = lineUsesOwnDirectory(arguments) ? usableOwnDirectory() : nullptr;
    if (expandLaunchWords(&arguments, &process, ownDirectory) != 0)
        exit(1);
    return embeddedFiles;
}

// The runtime the launcher carries: the embedded files' folder for a
// single file, otherwise the one it sits in.
static int locateOwnRuntime(InstalledRuntime& runtime, char* embeddedFiles) {
    if (embeddedFiles == nullptr)
        return locateFromOwnPath(runtime);
    locateFromHome(runtime, embeddedFiles);
    return 0;
}

// A runtime ready for the launch: its library loaded and the init record
// holding that library's defaults.
struct OpenedRuntime {
    HMODULE library;
    // -1 when the library lacks the defaults entry point.
    int defaults;
    jint defaultsAnswer;
};

static OpenedRuntime openRuntime(const InstalledRuntime& runtime, JDK1_1InitArgs* initArgs) {
    OpenedRuntime opened = {loadRuntimeLibrary(runtime.library), -1, JNI_ERR};
    if (opened.library != nullptr) {
        initArgs->version = JNI_VERSION_1_1;
        opened.defaults = getDefaultInitArgs(opened.library, initArgs, &opened.defaultsAnswer);
    }
    return opened;
}

static int isUsable(const OpenedRuntime& opened) {
    return opened.library != nullptr && opened.defaults == 0 && opened.defaultsAnswer == JNI_OK;
}

// A registry entry can name a runtime that cannot serve this launcher (a
// modern VM's own library, which refuses JNI 1.1): a runtime the launcher
// sits in then gets its chance. Its library must at least load; otherwise
// the registry's runtime goes on as it would have.
static void preferOwnRuntime(InstalledRuntime& runtime, OpenedRuntime& opened,
                             JDK1_1InitArgs* initArgs, char* embeddedFiles) {
    InstalledRuntime own = {};
    if (locateOwnRuntime(own, embeddedFiles) != 0)
        return;
    // The record is written only when the library loads, and then the
    // launch goes on with this runtime.
    OpenedRuntime ownOpened = openRuntime(own, initArgs);
    if (ownOpened.library == nullptr)
        return;
    if (opened.library != nullptr)
        unloadRuntimeLibrary(opened.library);
    runtime = own;
    opened = ownOpened;
}

static HMODULE locateAndOpenRuntime(InstalledRuntime& runtime, JDK1_1InitArgs* initArgs,
                                    char* embeddedFiles) {
    int fromRegistry = locateFromRegistry(runtime) == 0;
    if (!fromRegistry && locateOwnRuntime(runtime, embeddedFiles) != 0)
        failLaunch("Could not locate Java runtime");
    OpenedRuntime opened = openRuntime(runtime, initArgs);
    if (fromRegistry && !isUsable(opened))
        preferOwnRuntime(runtime, opened, initArgs, embeddedFiles);
    if (opened.library == nullptr)
        failLaunchWith("Could not load runtime library: %s", runtime.library);
    if (opened.defaults != 0)
        failLaunch("Could not initialize Java VM");
    return opened.library;
}

static void addRuntimeProperty(PropertyList* properties, const char* format, const char* value) {
    size_t size = strlen(value) + 16;
    char* property = (char*)callocOrExit(size);
    snprintf(property, size, format, value);
    addProperty(properties, property);
}

static char* slashClassName(const char* dotted) {
    size_t length = strlen(dotted);
    char* name = (char*)callocOrExit(length + 1);
    for (size_t i = 0; i < length; i++)
        name[i] = dotted[i] == '.' ? '/' : dotted[i];
    return name;
}

static int namesClass(const char* text, const char* className) {
    size_t length = strlen(className);
    if (text == nullptr || strlen(text) != length)
        return 0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i] == '/' ? '.' : text[i];
        if (c != className[i])
            return 0;
    }
    return 1;
}

// Whether the exception FindClass left says that the class itself is
// missing, rather than that it exists and failed to load or initialize
// (its superclass missing, its static initializer throwing).
static int saysClassIsMissing(JNIEnv* env, jthrowable thrown, const char* className) {
    char* type = throwableClassName(env, thrown);
    if (type == nullptr)
        return 1;
    int missing = 0;
    if (strcmp(type, "java.lang.ClassNotFoundException") == 0 ||
        strcmp(type, "java.lang.NoClassDefFoundError") == 0) {
        char* message = throwableMessage(env, thrown);
        missing = namesClass(message, className);
        free(message);
    }
    free(type);
    return missing;
}

[[noreturn]] static void failClassLookup(JNIEnv* env, const char* className) {
    jthrowable thrown = (*env)->ExceptionOccurred(env);
    if (thrown == nullptr)
        failLaunchWith("Class not found: %s", className);
    (*env)->ExceptionClear(env);
    if (saysClassIsMissing(env, thrown, className))
        failLaunchWith("Class not found: %s", className);
    char message[LAUNCH_MESSAGE_SIZE];
    snprintf(message, sizeof message, "Could not load class %s: ", className);
    size_t used = strlen(message);
    describeThrowable(env, thrown, 0, message + used, sizeof message - used);
    failLaunch(message);
}

// Says what the exception that ended main was; the box only in a launcher
// that shows one and when the runtime asks for it. The box's text is read
// only then: the console launcher asks nothing more of the exception.
static void describeMainException(JNIEnv* env, HMODULE library) {
    jthrowable thrown = (*env)->ExceptionOccurred(env);
    (*env)->ExceptionDescribe(env);
    int hooked = launchHooks != nullptr && launchHooks->mainThrew != nullptr;
    if (!hooked && (!showsMainExceptionBox() || !runtimeWantsExceptionBox(library)))
        return;
    // Its methods are called with nothing pending, also where a runtime's
    // ExceptionDescribe leaves it so.
    (*env)->ExceptionClear(env);
    char text[MAIN_EXCEPTION_TEXT_SIZE];
    describeThrowable(env, thrown, MAIN_EXCEPTION_FRAMES, text, sizeof text);
    if (hooked)
        launchHooks->mainThrew(text);
    else
        reportMainException(text);
}

int runLaunch(void) {
    ownSplash = showOwnSplashWindow();
    ArgumentVector arguments = {};
    splitEmbeddedCommandLine(&arguments.count, &arguments.entries);
    char* embeddedFiles = expandWords(arguments);
    char** cursor = arguments.entries;
    if (hasLeadingHelpWord(arguments.count, arguments.entries))
        failLaunch(nullptr);

    // Fields the options leave alone keep what the defaults call stored;
    // zero where a runtime stores nothing (one that refuses JNI 1.1).
    JDK1_1InitArgs initArgs = {};
    HeapOptions heap = {};
    LaunchSettings settings = {&initArgs, &heap, {}};
    InstalledRuntime runtime = {};
    HMODULE library = locateAndOpenRuntime(runtime, &initArgs, embeddedFiles);
    if (runtime.home != nullptr)
        addRuntimeProperty(&settings.properties, "java.home=%s", runtime.home);
    if (runtime.compiler != nullptr)
        addRuntimeProperty(&settings.properties, "java.compiler=%s", runtime.compiler);

    initArgs.classpath = runtime.classPath;
    initHeapOptions(library, &heap);
    if (parseLaunchOptions(&arguments.count, &cursor, &settings) != 0)
        failLaunch(nullptr);
    setHeapOptions(library, &heap);

    if (*cursor == nullptr)
        failLaunch(nullptr);
    const char* className = *cursor;
    char* classPathName = slashClassName(className);
    cursor++;
    arguments.count--;

    char** properties = finishPropertyList(&settings.properties);
    if (properties != nullptr)
        initArgs.properties = properties;

    if (launchHooks != nullptr && launchHooks->beforeVm != nullptr)
        launchHooks->beforeVm(&initArgs);
    JavaVM* vm;
    JNIEnv* env;
    int created = createJavaVm(library, &vm, &env, &initArgs);
    // The runtime's own splash, if it has one, now shows the image.
    closeOwnSplash();
    if (created != 0)
        failLaunch(VM_NOT_CREATED_MESSAGE);
    if (properties != nullptr)
        releasePropertyList(&settings.properties);

    jclass mainClass = (*env)->FindClass(env, classPathName);
    if (mainClass == nullptr)
        failClassLookup(env, className);
    jmethodID mainMethod = (*env)->GetStaticMethodID(env, mainClass, "main", mainSignature);
    if (mainMethod == nullptr)
        failLaunchWith("In class %s: public static void main(String args[]) is not defined",
                       className);
    uint16_t** wideCursor = arguments.wideEntries != nullptr
                                ? arguments.wideEntries + (cursor - arguments.entries)
                                : nullptr;
    jobjectArray mainArguments = makeJavaStringArray(env, cursor, wideCursor, arguments.count);
    if (mainArguments == nullptr)
        failWithJavaError(env, "Couldn't build argument list for main\n");

    if (launchHooks != nullptr && launchHooks->mainStarting != nullptr)
        launchHooks->mainStarting(vm);
    (*env)->CallStaticVoidMethod(env, mainClass, mainMethod, mainArguments);
    int mainThrew = (*env)->ExceptionOccurred(env) != nullptr;
    if (mainThrew)
        describeMainException(env, library);
    (*vm)->DestroyJavaVM(vm);
    return completedLaunchStatus(unloadRuntimeLibrary(library), mainThrew);
}
