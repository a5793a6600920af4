// The first start's side: a thread of its own takes each later start's
// message and hands it to the VM.
#include <stdlib.h>
#include <string.h>

#include "adapter/launch_trace/launch_trace.h"
#include "adapter/single_instance/instance_state.h"
#include "adapter/single_instance/single_instance.h"
#include "bridge/bridge.h"

struct Serving {
    JavaVM* vm;
    // Null to bring the windows to the front.
    char* className;
    char* methodName;
};

// What the VM threw is described on its standard error and dropped: a
// later start must never end the first.
static void dropThrown(JNIEnv* env, const char* doing) {
    if ((*env)->ExceptionOccurred(env) != nullptr) {
        traceLaunch("one instance: %s threw", doing);
        (*env)->ExceptionDescribe(env);
        (*env)->ExceptionClear(env);
    }
}

static jobjectArray messageArray(JNIEnv* env, const InstanceMessage* message) {
#ifdef _WIN32
    uint16_t** units = (uint16_t**)(message->texts);
#else
    uint16_t** units = nullptr;
#endif
    return makeJavaStringArray(env, message->texts, units, message->count);
}

static void callReceiver(JNIEnv* env, const Serving* serving, const InstanceMessage* message) {
    jclass receiver = (*env)->FindClass(env, serving->className);
    jmethodID method = receiver != nullptr
                           ? (*env)->GetStaticMethodID(env, receiver, serving->methodName,
                                                       "([Ljava/lang/String;)V")
                           : nullptr;
    jobjectArray texts = method != nullptr ? messageArray(env, message) : nullptr;
    if (texts != nullptr) {
        (*env)->CallStaticVoidMethod(env, receiver, method, texts);
        traceLaunch("one instance: %d texts handed to %s.%s", message->count, serving->className,
                    serving->methodName);
    }
    dropThrown(env, "the receiver");
}

// Without a receiver the later start at least shows the running one.
static void bringWindowsToFront(JNIEnv* env) {
    jclass windowClass = (*env)->FindClass(env, "java/awt/Window");
    jmethodID all =
        windowClass != nullptr
            ? (*env)->GetStaticMethodID(env, windowClass, "getWindows", "()[Ljava/awt/Window;")
            : nullptr;
    jmethodID toFront =
        all != nullptr ? (*env)->GetMethodID(env, windowClass, "toFront", "()V") : nullptr;
    jobjectArray windows =
        toFront != nullptr ? (jobjectArray)((*env)->CallStaticObjectMethod(env, windowClass, all))
                           : nullptr;
    jsize count = windows != nullptr ? (*env)->GetArrayLength(env, windows) : 0;
    for (jsize index = 0; index < count && (*env)->ExceptionOccurred(env) == nullptr; index++) {
        jobject window = (*env)->GetObjectArrayElement(env, windows, index);
        (*env)->CallVoidMethod(env, window, toFront);
        (*env)->DeleteLocalRef(env, window);
    }
    traceLaunch("one instance: %d windows brought to the front", (int)(count));
    dropThrown(env, "bringing the windows to the front");
}

static void handToVm(const Serving* serving, const InstanceMessage* message) {
    JNIEnv* env = nullptr;
    if ((*serving->vm)->AttachCurrentThread(serving->vm, (void**)(&env), nullptr) != JNI_OK) {
        traceLaunch("one instance: no thread could be attached to the VM");
        return;
    }
    if (serving->className != nullptr) {
        callReceiver(env, serving, message);
    } else {
        bringWindowsToFront(env);
    }
    // Attached for each message only: a thread left attached would keep
    // the VM from ending.
    (*serving->vm)->DetachCurrentThread(serving->vm);
}

// A start that connects but sends nothing, or something else, is let go
// after the wait, so the next start is heard.
static void serveOneStart(const Serving* serving, OsInstanceChannel* channel) {
    InstanceMessage message;
    int got = receiveInstanceMessage(channel, instanceWaitMilliseconds(), &message);
    if (got == 0) {
        unsigned char answer = INSTANCE_ANSWER;
        sendInstanceBytes(channel, &answer, 1, instanceWaitMilliseconds());
    }
    closeInstanceChannel(channel);
    if (got != 0) {
        traceLaunch("one instance: a start sent no message it could read");
        return;
    }
    handToVm(serving, &message);
    releaseInstanceMessage(&message);
}

static void serveStarts(void* context) {
    const Serving* serving = (const Serving*)(context);
    for (;;) {
        OsInstanceChannel* channel = nullptr;
        long user = -1;
        int accepted = acceptInstanceStart(instanceServer, &channel, &user);
        if (accepted < 0) {
            traceLaunch("one instance: the server failed; later starts start as usual");
            withdrawInstanceEndpoint(instanceServer);
            return;
        }
        if (accepted > 0) {
            traceLaunch("one instance: a start of user %ld was refused", user);
            continue;
        }
        serveOneStart(serving, channel);
    }
}

void serveInstance(JavaVM* vm, const InstanceSettings* settings) {
    if (instanceServer == nullptr) {
        return;
    }
    // Kept for the process's life: the thread serves until it ends.
    Serving* serving = (Serving*)(calloc(1, sizeof(Serving)));
    if (serving != nullptr) {
        serving->vm = vm;
    }
    if (serving == nullptr ||
        (settings->receiver != nullptr &&
         splitReceiverName(settings->receiver, &serving->className, &serving->methodName) != 0) ||
        startDetachedThread(serveStarts, serving) != 0) {
        traceLaunch("one instance: later starts cannot be served; they start as usual");
        abandonInstance();
    }
}
