// A stand-in runtime library for tests. It emulates just enough of a VM to
// run a launch, and appends a plain-text report of everything it receives
// to the file named by RECORDING_RUNTIME_REPORT (standard output when
// unset). RECORDING_RUNTIME_EMULATE lists, comma-separated, the failures to
// emulate: missing-class, missing-main, main-throws, create-fails,
// string-fails; create-waits records that the create call was reached and
// holds it until the file RECORDING_RUNTIME_RELEASE names exists, so that a
// test sees what the launcher shows before its VM starts; missing-class-raises leaves
// NoClassDefFoundError for the class, class-fails-init an ExceptionInInitializerError with a cause,
// as a VM does; exception-box makes Launch_ExceptionBox answer 1. Throwables answer
// getClass().getName(), getMessage, toString, getCause and getStackTrace; describing-crashes makes
// every such call end the process at once, as a VM whose describing methods fail through JNI does.
// Built with RECORDING_REFUSES_VERSION_1_1, its defaults call answers as a modern VM's own library
// does: it refuses JNI 1.1. For a program run as a service, where no environment of the test's
// reaches the process, the property recording.emulate=LIST stands for RECORDING_RUNTIME_EMULATE and
// recording.report=PATH for RECORDING_RUNTIME_REPORT; main-waits keeps main running until a static
// stop method "()V" is called on an attached thread (stop-ignored: never), and System.exit prints a
// shutdown hook's line, calls the exit hook and ends the process. Built with RECORDING_AS_MODERN_VM
// it is a modern VM's library (jvm.dll, libjvm.so) for tests of the adapter that run main: its
// create call takes the option strings, records them, and hands out the same recording tables.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "bridge/jni11.h"
#ifdef RECORDING_AS_MODERN_VM
#include "adapter/modern_vm/modern_jni.h"
#endif
#include "tests/standins/recording_runtime/recording_runtime.h"

enum ObjectKind { CLASS_OBJECT, STRING_OBJECT, BYTE_ARRAY, OBJECT_ARRAY, THROWABLE_OBJECT };

struct JavaObject {
    ObjectKind kind;
    const char* message; // a throwable's message, or null
    jobject cause;       // a throwable's cause, or null
    int frames;          // a throwable's stack depth
    char* name;          // class name of a class object
    jbyte* bytes;        // byte array contents, or a string's bytes
    jsize length;        // elements of an array, bytes of a string
    jobject* objects;    // object array elements
    int fromUnits;       // a string made by NewString; bytes hold its UTF-8
};

struct JavaMethod {
    const char* name;
};

static JavaMethod getNameMethod = {"getName"};
static JavaMethod getMessageMethod = {"getMessage"};
static JavaMethod toStringMethod = {"toString"};
static JavaMethod getCauseMethod = {"getCause"};
static JavaMethod getStackTraceMethod = {"getStackTrace"};

static JavaMethod stringConstructor = {"<init>"};
static JavaMethod mainMethod = {"main"};
static jthrowable pendingException;

static char* defaultProperties[] = {(char*)"recording.default=1", NULL};

// The report file a property named, for a process without the test's
// environment (recording.report=PATH).
static const char* propertyReport;

static void record(const char* format, ...) {
    const char* path = getenv("RECORDING_RUNTIME_REPORT");
    if (path == NULL)
        path = propertyReport;
    FILE* report = path != NULL ? fopen(path, "a") : stdout;
    if (report == NULL)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(report, format, args);
    va_end(args);
    fputc('\n', report);
    if (report == stdout)
        fflush(report);
    else
        fclose(report);
}

// The emulations a property named, for a process without the test's
// environment.
static const char* propertyEmulations;

static int emulates(const char* failure) {
    const char* list = getenv("RECORDING_RUNTIME_EMULATE");
    if (list == NULL)
        list = propertyEmulations;
    size_t length = strlen(failure);
    for (const char* at = list; at != NULL && *at != '\0';) {
        const char* end = strchr(at, ',');
        size_t itemLength = end != NULL ? (size_t)(end - at) : strlen(at);
        if (itemLength == length && strncmp(at, failure, length) == 0)
            return 1;
        at = end != NULL ? end + 1 : NULL;
    }
    return 0;
}

static jobject newObject(ObjectKind kind) {
    jobject object = (jobject)calloc(1, sizeof(JavaObject));
    object->kind = kind;
    return object;
}

static char* hexOf(const jbyte* bytes, jsize length) {
    char* hex = (char*)calloc((size_t)length * 2 + 1, 1);
    for (jsize i = 0; i < length; i++)
        snprintf(hex + 2 * i, 3, "%02x", (unsigned char)bytes[i]);
    return hex;
}

static jthrowable newThrowable(const char* type, const char* message, int frames) {
    jthrowable thrown = newObject(THROWABLE_OBJECT);
    thrown->name = strdup(type);
    thrown->message = message;
    thrown->frames = frames;
    return thrown;
}

static void raise(const char* what) {
    pendingException = newThrowable(what, NULL, 0);
}

static char* copySlashName(const char* name) {
    char* dotted = strdup(name);
    for (char* at = dotted; *at != '\0'; at++)
        if (*at == '.')
            *at = '/';
    return dotted;
}

// As a VM leaves it when the class or its initialization fails.
static void raiseClassFailure(const char* name) {
    if (emulates("missing-class-raises")) {
        pendingException = newThrowable("java.lang.NoClassDefFoundError", copySlashName(name), 2);
    } else {
        pendingException = newThrowable("java.lang.ExceptionInInitializerError", NULL, 2);
        pendingException->cause =
            newThrowable("recording.EmulatedFailure", "static block failed", 3);
    }
}

static jint JNICALL getVersion(JNIEnv*) {
    return JNI_VERSION_1_1;
}

static jclass JNICALL findClass(JNIEnv*, const char* name) {
    record("FindClass %s", name);
    int mainClass = strcmp(name, "java/lang/String") != 0;
    if (mainClass && emulates("missing-class"))
        return NULL;
    if (mainClass && (emulates("missing-class-raises") || emulates("class-fails-init"))) {
        raiseClassFailure(name);
        return NULL;
    }
    jclass found = newObject(CLASS_OBJECT);
    found->name = strdup(name);
    return found;
}

static jthrowable JNICALL exceptionOccurred(JNIEnv*) {
    return pendingException;
}

static void JNICALL exceptionDescribe(JNIEnv*) {
    const char* name = pendingException != NULL ? pendingException->name : "none";
    record("ExceptionDescribe %s", name);
    fprintf(stderr, "Exception in thread \"main\" %s\n", name);
    pendingException = NULL;
}

static void JNICALL exceptionClear(JNIEnv*) {
    pendingException = NULL;
}

static void JNICALL fatalError(JNIEnv*, const char* message) {
    char* hex = hexOf((const jbyte*)message, (jsize)strlen(message));
    record("FatalError %s", hex);
    fprintf(stderr, "FATAL ERROR in native method: %s", message);
    exit(RECORDING_FATAL_ERROR_STATUS);
}

static void JNICALL deleteLocalRef(JNIEnv*, jobject) {}

static jclass JNICALL getObjectClass(JNIEnv*, jobject object) {
    jclass type = newObject(CLASS_OBJECT);
    type->name = strdup(object->kind == CLASS_OBJECT ? "java.lang.Class" : object->name);
    return type;
}

static jstring newUtfString(const char* text) {
    jobject string = newObject(STRING_OBJECT);
    string->length = (jsize)strlen(text);
    string->bytes = (jbyte*)strdup(text);
    return string;
}

static jobject describingString(jobject object, jmethodID method) {
    if (method == &getNameMethod)
        return newUtfString(object->name);
    if (method == &getMessageMethod)
        return object->message != NULL ? newUtfString(object->message) : NULL;
    char text[512];
    if (object->message != NULL)
        snprintf(text, sizeof text, "%s: %s", object->name, object->message);
    else
        snprintf(text, sizeof text, "%s", object->name);
    return newUtfString(text);
}

// Frames named for the throwable and their depth: "Type.frame0(Emulated)".
static jobjectArray stackTraceOf(jobject thrown) {
    jobjectArray trace = newObject(OBJECT_ARRAY);
    trace->length = thrown->frames;
    trace->objects = (jobject*)calloc((size_t)thrown->frames + 1, sizeof(jobject));
    for (int index = 0; index < thrown->frames; index++) {
        char name[300];
        snprintf(name, sizeof name, "%s.frame%d(Emulated)", thrown->name, index);
        trace->objects[index] = newObject(CLASS_OBJECT);
        trace->objects[index]->name = strdup(name);
    }
    return trace;
}

static jobject JNICALL_VARARGS callObjectMethod(JNIEnv*, jobject object, jmethodID method, ...) {
    if (emulates("describing-crashes")) {
        record("crashed calling %s", method->name);
        _Exit(RECORDING_DESCRIBING_CRASH_STATUS);
    }
    if (method == &getCauseMethod)
        return object->cause;
    if (method == &getStackTraceMethod)
        return stackTraceOf(object);
    return describingString(object, method);
}

static const char* JNICALL getStringUtfChars(JNIEnv*, jstring string, jboolean* isCopy) {
    if (isCopy != NULL)
        *isCopy = 0;
    return (const char*)string->bytes;
}

static void JNICALL releaseStringUtfChars(JNIEnv*, jstring, const char*) {}

static jobject newObjectFromBytes(jbyteArray bytes) {
    jobject string = newObject(STRING_OBJECT);
    string->length = bytes->length;
    string->bytes = (jbyte*)calloc((size_t)bytes->length + 1, 1);
    memcpy(string->bytes, bytes->bytes, (size_t)bytes->length);
    return string;
}

static jobject JNICALL_VARARGS newStringObject(JNIEnv*, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject argument = va_arg(args, jobject);
    va_end(args);
    record("NewObject %s %s", clazz->name, method->name);
    if (method != &stringConstructor)
        return NULL;
    return newObjectFromBytes((jbyteArray)argument);
}

static size_t encodeUtf8(unsigned code, char* out) {
    if (code < 0x80) {
        out[0] = (char)code;
        return 1;
    }
    if (code < 0x800) {
        out[0] = (char)(0xc0 | code >> 6);
        out[1] = (char)(0x80 | (code & 0x3f));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = (char)(0xe0 | code >> 12);
        out[1] = (char)(0x80 | ((code >> 6) & 0x3f));
        out[2] = (char)(0x80 | (code & 0x3f));
        return 3;
    }
    out[0] = (char)(0xf0 | code >> 18);
    out[1] = (char)(0x80 | ((code >> 12) & 0x3f));
    out[2] = (char)(0x80 | ((code >> 6) & 0x3f));
    out[3] = (char)(0x80 | (code & 0x3f));
    return 4;
}

// Kept as UTF-8, so the report can show it like a string made of bytes;
// a lone surrogate is kept as its own code, as Java would keep it.
static jstring JNICALL newString(JNIEnv*, const jchar* units, jsize length) {
    record("NewString %d", (int)length);
    jobject string = newObject(STRING_OBJECT);
    string->bytes = (jbyte*)calloc((size_t)length * 3 + 1, 1);
    string->fromUnits = 1;
    size_t written = 0;
    for (jsize i = 0; i < length; i++) {
        unsigned code = units[i];
        if (code >= 0xd800 && code < 0xdc00 && i + 1 < length && units[i + 1] >= 0xdc00 &&
            units[i + 1] < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (units[i + 1] - 0xdc00u);
            i++;
        }
        written += encodeUtf8(code, (char*)string->bytes + written);
    }
    string->length = (jsize)written;
    return string;
}

// ---- A program run as a service: main waits for the stop method, which
// is called on an attached thread; System.exit runs a shutdown hook's line.

static JNIEnv* attachedEnvironment(void);

#ifdef _WIN32
static HANDLE stopEvent;
static void prepareStopWait(void) {
    stopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
}
static void waitForStop(void) {
    WaitForSingleObject(stopEvent, INFINITE);
}
static void releaseStopWait(void) {
    SetEvent(stopEvent);
}
#else
static pthread_mutex_t stopLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t stopAsked = PTHREAD_COND_INITIALIZER;
static int stopped;
static void prepareStopWait(void) {}
static void waitForStop(void) {
    pthread_mutex_lock(&stopLock);
    while (!stopped)
        pthread_cond_wait(&stopAsked, &stopLock);
    pthread_mutex_unlock(&stopLock);
}
static void releaseStopWait(void) {
    pthread_mutex_lock(&stopLock);
    stopped = 1;
    pthread_cond_broadcast(&stopAsked);
    pthread_mutex_unlock(&stopLock);
}
#endif

static JavaMethod exitMethod = {"exit"};
static JavaMethod stopMethod = {"stop"};
static void(JNICALL* exitHook)(jint code);

[[maybe_unused]] static void takeServiceEmulations(const JDK1_1InitArgs* args) {
    static const char emulate[] = "recording.emulate=";
    static const char report[] = "recording.report=";
    for (char** property = args->properties; property != NULL && *property != NULL; property++) {
        if (strncmp(*property, emulate, sizeof emulate - 1) == 0)
            propertyEmulations = *property + sizeof emulate - 1;
        if (strncmp(*property, report, sizeof report - 1) == 0)
            propertyReport = *property + sizeof report - 1;
    }
    exitHook = args->exit;
    prepareStopWait();
}

static jint JNICALL attachCurrentThread(JavaVM*, void** env, void*) {
    record("AttachCurrentThread");
    *env = attachedEnvironment();
    return 0;
}

static jint JNICALL detachCurrentThread(JavaVM*) {
    record("DetachCurrentThread");
    return 0;
}

// System.exit and any static "()V" method but main; null for the others.
static JavaMethod* serviceStaticMethod(const char* name, const char* signature) {
    if (strcmp(name, "exit") == 0 && strcmp(signature, "(I)V") == 0)
        return &exitMethod;
    if (strcmp(name, "main") != 0 && strcmp(signature, "()V") == 0) {
        stopMethod.name = strdup(name);
        return &stopMethod;
    }
    return NULL;
}

// 1 when the call was System.exit's or the stop method's.
static int callServiceMethod(jclass clazz, jmethodID method, va_list args) {
    if (method == &exitMethod) {
        jint status = va_arg(args, jint);
        record("System.exit %d", (int)status);
        record("shutdown hook");
        if (exitHook != NULL)
            exitHook(status);
        exit((int)status);
    }
    if (method != &stopMethod)
        return 0;
    record("stop called %s.%s", clazz->name, method->name);
    if (!emulates("stop-ignored"))
        releaseStopWait();
    return 1;
}

static jmethodID JNICALL getMethodID(JNIEnv*, jclass clazz, const char* name,
                                     const char* signature) {
    // The methods that describe a throwable are answered unrecorded: the
    // report keeps what the launch hands the VM.
    static JavaMethod* const describing[] = {&getNameMethod, &getMessageMethod, &toStringMethod,
                                             &getCauseMethod, &getStackTraceMethod};
    for (JavaMethod* method : describing)
        if (strcmp(name, method->name) == 0)
            return method;
    record("GetMethodID %s %s %s", clazz->name, name, signature);
    if (strcmp(name, "<init>") == 0 && strcmp(signature, "([B)V") == 0)
        return &stringConstructor;
    return NULL;
}

static jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass clazz, const char* name,
                                           const char* signature) {
    record("GetStaticMethodID %s %s %s", clazz->name, name, signature);
    JavaMethod* service = serviceStaticMethod(name, signature);
    if (service != NULL)
        return service;
    if (emulates("missing-main") || strcmp(name, "main") != 0 ||
        strcmp(signature, "([Ljava/lang/String;)V") != 0)
        return NULL;
    return &mainMethod;
}

static void recordMainArguments(jobjectArray array) {
    record("main.argc %d", (int)array->length);
    for (jsize i = 0; i < array->length; i++) {
        jobject element = array->objects[i];
        char* hex = element != NULL ? hexOf(element->bytes, element->length) : strdup("null");
        record("main.arg %d %s%s", (int)i, element != NULL && element->fromUnits ? "utf16:" : "",
               hex);
        free(hex);
    }
}

static void JNICALL_VARARGS callStaticVoidMethod(JNIEnv*, jclass clazz, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    if (callServiceMethod(clazz, method, args)) {
        va_end(args);
        return;
    }
    jobjectArray array = (jobjectArray)va_arg(args, jobject);
    va_end(args);
    record("CallStaticVoidMethod %s %s", clazz->name, method->name);
    recordMainArguments(array);
    if (emulates("main-waits"))
        waitForStop();
    if (emulates("main-throws"))
        raise("recording.EmulatedException");
    if (emulates("main-throws-with-cause")) {
        pendingException = newThrowable("recording.EmulatedException", "main failed", 12);
        pendingException->cause = newThrowable("recording.EmulatedCause", "the reason", 2);
    }
}

static jsize JNICALL getArrayLength(JNIEnv*, jarray array) {
    return array->length;
}

static jobjectArray JNICALL newObjectArray(JNIEnv*, jsize length, jclass elementClass,
                                           jobject initial) {
    record("NewObjectArray %d %s", (int)length, elementClass->name);
    jobjectArray array = newObject(OBJECT_ARRAY);
    array->length = length;
    array->objects = (jobject*)calloc((size_t)length + 1, sizeof(jobject));
    for (jsize i = 0; i < length; i++)
        array->objects[i] = initial;
    return array;
}

static jobject JNICALL getObjectArrayElement(JNIEnv*, jobjectArray array, jsize index) {
    return array->objects[index];
}

static void JNICALL setObjectArrayElement(JNIEnv*, jobjectArray array, jsize index, jobject value) {
    array->objects[index] = value;
}

static jbyteArray JNICALL newByteArray(JNIEnv*, jsize length) {
    jbyteArray array = newObject(BYTE_ARRAY);
    array->length = length;
    array->bytes = (jbyte*)calloc((size_t)length + 1, 1);
    return array;
}

static void JNICALL setByteArrayRegion(JNIEnv*, jbyteArray array, jsize start, jsize length,
                                       const jbyte* buffer) {
    if (emulates("string-fails")) {
        raise("recording.EmulatedCopyFailure");
        return;
    }
    memcpy(array->bytes + start, buffer, (size_t)length);
}

static jint JNICALL destroyJavaVm(JavaVM*) {
    record("DestroyJavaVM");
    return 0;
}

static JNINativeInterface nativeInterface;
static JNIInvokeInterface invokeInterface;
[[maybe_unused]] static JNIEnv environment = &nativeInterface;
[[maybe_unused]] static JavaVM machine = &invokeInterface;

static JNIEnv* attachedEnvironment(void) {
    return &environment;
}

[[maybe_unused]] static void fillInterfaces(void) {
    JNINativeInterface* native = &nativeInterface;
    native->GetVersion = getVersion;
    native->FindClass = findClass;
    native->ExceptionOccurred = exceptionOccurred;
    native->ExceptionDescribe = exceptionDescribe;
    native->ExceptionClear = exceptionClear;
    native->FatalError = fatalError;
    native->DeleteLocalRef = deleteLocalRef;
    native->GetObjectClass = getObjectClass;
    native->CallObjectMethod = callObjectMethod;
    native->GetStringUTFChars = getStringUtfChars;
    native->ReleaseStringUTFChars = releaseStringUtfChars;
    native->NewObject = newStringObject;
    native->NewString = newString;
    native->GetMethodID = getMethodID;
    native->GetStaticMethodID = getStaticMethodID;
    native->CallStaticVoidMethod = callStaticVoidMethod;
    native->GetArrayLength = getArrayLength;
    native->NewObjectArray = newObjectArray;
    native->GetObjectArrayElement = getObjectArrayElement;
    native->SetObjectArrayElement = setObjectArrayElement;
    native->NewByteArray = newByteArray;
    native->SetByteArrayRegion = setByteArrayRegion;
    invokeInterface.DestroyJavaVM = destroyJavaVm;
    invokeInterface.AttachCurrentThread = attachCurrentThread;
    invokeInterface.DetachCurrentThread = detachCurrentThread;
}

static const char* textOrNull(const char* text) {
    return text != NULL ? text : "(null)";
}

static void recordProperties(char** properties) {
    if (properties == defaultProperties) {
        record("args.properties default");
        return;
    }
    if (properties == NULL) {
        record("args.properties null");
        return;
    }
    int count = 0;
    while (properties[count] != NULL)
        count++;
    record("args.properties %d", count);
    for (int i = 0; i < count; i++)
        record("property %d %s", i, properties[i]);
}

[[maybe_unused]] static void recordInitArgs(const JDK1_1InitArgs* args) {
    record("args.version 0x%08x", (unsigned)args->version);
    recordProperties(args->properties);
    record("args.checkSource %d", (int)args->checkSource);
    record("args.nativeStackSize %d", (int)args->nativeStackSize);
    record("args.javaStackSize %d", (int)args->javaStackSize);
    record("args.minHeapSize %d", (int)args->minHeapSize);
    record("args.maxHeapSize %d", (int)args->maxHeapSize);
    record("args.verifyMode %d", (int)args->verifyMode);
    record("args.classpath %s", textOrNull(args->classpath));
    record("args.hooks %s %s %s", args->vfprintf ? "vfprintf" : "-", args->exit ? "exit" : "-",
           args->abort ? "abort" : "-");
    record("args.enableClassGC %d", (int)args->enableClassGC);
    record("args.enableVerboseGC %d", (int)args->enableVerboseGC);
    record("args.disableAsyncGC %d", (int)args->disableAsyncGC);
    record("args.verbose %d", (int)args->verbose);
    record("args.debugging %d %d", (int)args->debugging, (int)args->debugPort);
}

#ifndef RECORDING_WITHOUT_DEFAULT_ARGS
extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* argsPointer) {
    JDK1_1InitArgs* args = (JDK1_1InitArgs*)argsPointer;
    record("JNI_GetDefaultJavaVMInitArgs 0x%08x", (unsigned)args->version);
#ifdef RECORDING_REFUSES_VERSION_1_1
    if (args->version == JNI_VERSION_1_1) {
        args->version = 0x00010002;
        return JNI_ERR;
    }
#endif
    if (args->version != JNI_VERSION_1_1)
        return JNI_ERR;
    args->properties = defaultProperties;
    args->checkSource = 0;
    args->nativeStackSize = RECORDING_DEFAULT_NATIVE_STACK;
    args->javaStackSize = RECORDING_DEFAULT_JAVA_STACK;
    args->minHeapSize = RECORDING_DEFAULT_MIN_HEAP;
    args->maxHeapSize = RECORDING_DEFAULT_MAX_HEAP;
    args->verifyMode = 1;
    args->classpath = (char*)RECORDING_DEFAULT_CLASS_PATH;
    args->vfprintf = NULL;
    args->exit = NULL;
    args->abort = NULL;
    args->enableClassGC = 1;
    args->enableVerboseGC = 0;
    args->disableAsyncGC = 0;
    args->verbose = 0;
    args->debugging = 0;
    args->debugPort = 0;
    return JNI_OK;
}
#endif

#ifdef RECORDING_AS_MODERN_VM
// One line an option, hooks marked: the adapter passes vfprintf, exit and
// abort with their functions in extraInfo.
extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* argsPointer) {
    const JavaVMInitArgs* args = (const JavaVMInitArgs*)argsPointer;
    record("JNI_CreateJavaVM modern 0x%08x", (unsigned)args->version);
    for (jint index = 0; index < args->nOptions; index++)
        record("option %s%s", args->options[index].optionString,
               args->options[index].extraInfo != NULL ? " (with hook)" : "");
    if (emulates("create-fails"))
        return JNI_ERR;
    fillInterfaces();
    *vm = &machine;
    *env = &environment;
    return JNI_OK;
}
#elif !defined(RECORDING_WITHOUT_CREATE)
static void pauseBriefly(void) {
#ifdef _WIN32
    Sleep(10);
#else
    usleep(10000);
#endif
}

// Held until told; a test that never tells is let go after a minute, so
// the stand-in never outlives it for long.
static void waitForRelease(void) {
    record("JNI_CreateJavaVM waits");
    const char* release = getenv("RECORDING_RUNTIME_RELEASE");
    for (int tries = 0; release != NULL && tries < 6000; tries++) {
        FILE* file = fopen(release, "rb");
        if (file != NULL) {
            fclose(file);
            return;
        }
        pauseBriefly();
    }
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* argsPointer) {
    takeServiceEmulations((const JDK1_1InitArgs*)argsPointer);
    if (emulates("create-waits"))
        waitForRelease();
    record("JNI_CreateJavaVM");
    recordInitArgs((const JDK1_1InitArgs*)argsPointer);
    if (emulates("create-fails"))
        return JNI_ERR;
    fillInterfaces();
    *vm = &machine;
    *env = &environment;
    return JNI_OK;
}
#endif

#ifndef RECORDING_WITHOUT_HEAP_OPTIONS
extern "C" JNIEXPORT jint JNICALL Opt_InitHeapOptions(HeapOptions* heap) {
    record("Opt_InitHeapOptions");
    heap->minf = RECORDING_DEFAULT_MINF;
    heap->maxf = RECORDING_DEFAULT_MAXF;
    heap->mine = RECORDING_DEFAULT_MINE;
    heap->maxe = RECORDING_DEFAULT_MAXE;
    return 0;
}

extern "C" JNIEXPORT jint JNICALL Opt_SetHeapOptions(HeapOptions* heap) {
    record("Opt_SetHeapOptions %.9g %.9g %d %d", (double)heap->minf, (double)heap->maxf,
           (int)heap->mine, (int)heap->maxe);
    return 0;
}
#endif

#ifndef RECORDING_AS_MODERN_VM
extern "C" JNIEXPORT jint JNICALL Launch_ExceptionBox(void) {
    return emulates("exception-box") ? 1 : 0;
}
#endif
