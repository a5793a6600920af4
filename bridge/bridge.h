// The Java runtime bridge: binding the runtime library's entry points, and
// the Java string array handed to main.
#ifndef BRIDGE_BRIDGE_H
#define BRIDGE_BRIDGE_H

#include "bridge/jni11.h"
#include "os/os.h"

HMODULE loadRuntimeLibrary(const char* path);
int unloadRuntimeLibrary(HMODULE library);
// 0 when the entry point was called, whatever it answered (its defaults
// stand); the answer goes to *answer.
int getDefaultInitArgs(HMODULE library, JDK1_1InitArgs* args, jint* answer);
int createJavaVm(HMODULE library, JavaVM** vm, JNIEnv** env, JDK1_1InitArgs* args);
int initHeapOptions(HMODULE library, HeapOptions* heap);
int setHeapOptions(HMODULE library, HeapOptions* heap);

jstring makeJavaString(JNIEnv* env, const char* text);
// A String[] of count elements from texts; an element with a UTF-16 form in
// wideTexts (which may be null) is made from it, so no character is lost to
// a code page.
jobjectArray makeJavaStringArray(JNIEnv* env, char** texts, uint16_t** wideTexts, int count);
// Whether the runtime asks for an exception that ends main to be shown in
// a box (its optional LAUNCH_EXCEPTION_BOX_NAME entry answers 1).
int runtimeWantsExceptionBox(HMODULE library);

// The class name and the message of a throwable, as new texts; null when
// there is none or the runtime cannot tell. Nothing may be pending.
char* throwableClassName(JNIEnv* env, jthrowable thrown);
char* throwableMessage(JNIEnv* env, jthrowable thrown);

#define THROWABLE_CAUSE_LIMIT 4
// "Class: message" of the throwable into buffer, cut to size, then with
// frames > 0 its first frames, and its causes (each with its first frame);
// with frames 0 the causes follow on the same line.
void describeThrowable(JNIEnv* env, jthrowable thrown, int frames, char* buffer, size_t size);

[[noreturn]] void failWithJavaError(JNIEnv* env, const char* message);

#endif
