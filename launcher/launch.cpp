#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/bridge.h"
#include "cmdline/cmdline.h"
#include "discovery/discovery.h"
#include "launcher/launcher.h"

static const char mainSignature[] = "([Ljava/lang/String;)V";

[[noreturn]] static void failLaunch(const char* message) {
    if (message != NULL)
        reportLaunchError(message);
    exit(1);
}

[[noreturn]] static void failLaunchWith(const char* format, const char* value) {
    reportFormattedLaunchError(format, value);
    exit(1);
}

static void locateRuntime(InstalledRuntime& runtime) {
    if (locateFromRegistry(runtime) != 0 && locateFromOwnPath(runtime) != 0)
        failLaunch("Could not locate Java runtime");
}

static void addRuntimeProperty(const char* format, const char* value) {
    size_t size = strlen(value) + 16;
    char* property = (char*)callocOrExit(size);
    snprintf(property, size, format, value);
    addProperty(property);
}

static char* slashClassName(const char* dotted) {
    size_t length = strlen(dotted);
    char* name = (char*)callocOrExit(length + 1);
    for (size_t i = 0; i < length; i++)
        name[i] = dotted[i] == '.' ? '/' : dotted[i];
    return name;
}

int runLaunch(void) {
    ArgumentVector arguments;
    splitEmbeddedCommandLine(&arguments.count, &arguments.entries);
    char** cursor = arguments.entries;
    if (hasLeadingHelpWord(arguments.count, arguments.entries))
        failLaunch(NULL);

    InstalledRuntime runtime = {};
    locateRuntime(runtime);

    HMODULE library = loadRuntimeLibrary(runtime.library);
    if (library == NULL)
        failLaunchWith("Could not load runtime library: %s", runtime.library);
    if (runtime.home != NULL)
        addRuntimeProperty("java.home=%s", runtime.home);
    if (runtime.compiler != NULL)
        addRuntimeProperty("java.compiler=%s", runtime.compiler);

    // Not cleared first: fields the options leave alone keep the defaults.
    JDK1_1InitArgs initArgs;
    initArgs.version = JNI_VERSION_1_1;
    if (getDefaultInitArgs(library, &initArgs) != 0)
        failLaunch("Could not initialize Java VM");
    initArgs.classpath = runtime.classPath;
    initHeapOptions(library, &heapOptions);
    if (parseLaunchOptions(&arguments.count, &cursor, &initArgs) != 0)
        failLaunch(NULL);
    setHeapOptions(library, &heapOptions);

    if (*cursor == NULL)
        failLaunch(NULL);
    const char* className = *cursor;
    char* classPathName = slashClassName(className);
    cursor++;
    arguments.count--;

    char** properties = finishPropertyList();
    if (properties != NULL)
        initArgs.properties = properties;

    JavaVM* vm;
    JNIEnv* env;
    if (createJavaVm(library, &vm, &env, &initArgs) != 0)
        failLaunch("Could not create Java VM");
    if (properties != NULL)
        releasePropertyList();

    jclass mainClass = (*env)->FindClass(env, classPathName);
    if (mainClass == NULL)
        failLaunchWith("Class not found: %s", className);
    jmethodID mainMethod = (*env)->GetStaticMethodID(env, mainClass, "main", mainSignature);
    if (mainMethod == NULL)
        failLaunchWith("In class %s: public static void main(String args[]) is not defined",
                       className);
    jobjectArray mainArguments = makeJavaStringArray(env, cursor, arguments.count);
    if (mainArguments == NULL)
        failWithJavaError(env, "Couldn't build argument list for main\n");

    (*env)->CallStaticVoidMethod(env, mainClass, mainMethod, mainArguments);
    int mainThrew = (*env)->ExceptionOccurred(env) != NULL;
    if (mainThrew)
        (*env)->ExceptionDescribe(env);
    (*vm)->DestroyJavaVM(vm);
    return completedLaunchStatus(unloadRuntimeLibrary(library), mainThrew);
}
