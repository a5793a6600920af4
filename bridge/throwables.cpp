/*
 * Describes a Java throwable as C text by calling its own Java methods through JNI. The small
 * helpers look a method up, call it and turn every failure into null with no exception left
 * pending, so a description can go on with whatever parts it did get. describeThrowable builds on
 * them, appending the throwable, its frames and then its causes to one caller-supplied buffer. No
 * exception may be pending on entry, so a caught one has to be cleared before it is described
 * here.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/bridge.h"

static const char stringResult[] = "()Ljava/lang/String;";

// A method of no arguments on object, or null (with nothing left pending)
// when its class has none: an old runtime lacks the later ones.
static jmethodID findMethod(JNIEnv* env, jobject object, const char* name, const char* signature) {
    // The lookup goes through the object's actual class, so an override in a subclass is the one
    // that runs.
    jclass type = (*env)->GetObjectClass(env, object);
    if (type == nullptr)
        return nullptr;
    jmethodID method = (*env)->GetMethodID(env, type, name, signature);
    if (method == nullptr)
        (*env)->ExceptionClear(env);
    return method;
}

static jobject callObjectMethod(JNIEnv* env, jobject object, const char* name,
                                const char* signature) {
    jmethodID method = findMethod(env, object, name, signature);
    if (method == nullptr)
        return nullptr;
    jobject result = (*env)->CallObjectMethod(env, object, method);
    // An exception thrown by the called method is dropped here: the next JNI call would not be
    // allowed with it pending, and it would hide the throwable being described.
    if ((*env)->ExceptionOccurred(env) != nullptr) {
        (*env)->ExceptionClear(env);
        return nullptr;
    }
    return result;
}

// What a String-returning method answers, as a new text; null for a null
// answer or any failure.
static char* callStringMethod(JNIEnv* env, jobject object, const char* name) {
    jstring string = (jstring)callObjectMethod(env, object, name, stringResult);
    if (string == nullptr)
        return nullptr;
    const char* chars = (*env)->GetStringUTFChars(env, string, nullptr);
    if (chars == nullptr) {
        (*env)->ExceptionClear(env);
        return nullptr;
    }
    // The characters belong to the VM and end with the release, so the caller gets a malloc copy
    // and must free it.
    char* copy = strdup(chars);
    (*env)->ReleaseStringUTFChars(env, string, chars);
    return copy;
}

// GetObjectClass yields the Class object, and getName is called on that object, giving a dotted
// name such as java.lang.Error.
char* throwableClassName(JNIEnv* env, jthrowable thrown) {
    jclass type = (*env)->GetObjectClass(env, thrown);
    return type != nullptr ? callStringMethod(env, type, "getName") : nullptr;
}

// Null also stands for a throwable that simply has no message. The caller frees the text.
char* throwableMessage(JNIEnv* env, jthrowable thrown) {
    return callStringMethod(env, thrown, "getMessage");
}

// Appends text to the buffer, cutting what does not fit.
static void appendText(char* buffer, size_t size, const char* text) {
    // The end is found with strlen, so the buffer must already hold a terminated text. With size 8
    // and "abcde" in it, used is 5 and snprintf gets 3 bytes: two more characters and the
    // terminator. A full buffer is left alone.
    size_t used = strlen(buffer);
    if (used + 1 < size)
        snprintf(buffer + used, size - used, "%s", text);
}

// "Class: message" as the throwable's toString gives it, or the class name
// alone when that fails.
static void appendThrowableLine(JNIEnv* env, jthrowable thrown, char* buffer, size_t size) {
    char* line = callStringMethod(env, thrown, "toString");
    if (line == nullptr)
        line = throwableClassName(env, thrown);
    appendText(buffer, size, line != nullptr ? line : "an exception that does not describe itself");
    // The literal was only passed on, never stored in line, so this frees a copy or null, and free
    // accepts null.
    free(line);
}

// Writes at most frames lines and then the number left out: 12 frames with a limit of 5 give five
// lines and "... 7 more". A null trace, from a failed call or a runtime without getStackTrace,
// adds nothing.
static void appendFrames(JNIEnv* env, jthrowable thrown, int frames, char* buffer, size_t size) {
    jobjectArray trace = (jobjectArray)callObjectMethod(env, thrown, "getStackTrace",
                                                        "()[Ljava/lang/StackTraceElement;");
    if (trace == nullptr)
        return;
    jsize count = (*env)->GetArrayLength(env, trace);
    for (jsize index = 0; index < count && index < frames; index++) {
        jobject frame = (*env)->GetObjectArrayElement(env, trace, index);
        char* text = frame != nullptr ? callStringMethod(env, frame, "toString") : nullptr;
        if (text != nullptr) {
            appendText(buffer, size, "\n\tat ");
            appendText(buffer, size, text);
        }
        free(text);
    }
    if (count > frames) {
        // The longest text, with a ten-digit count, takes 22 bytes including the terminator.
        char more[32];
        snprintf(more, sizeof more, "\n\t... %d more", (int)(count - frames));
        appendText(buffer, size, more);
    }
}

void describeThrowable(JNIEnv* env, jthrowable thrown, int frames, char* buffer, size_t size) {
    if (size == 0)
        return;
    // appendText measures what is already there, so the buffer has to start as an empty text.
    buffer[0] = '\0';
    appendThrowableLine(env, thrown, buffer, size);
    if (frames > 0)
        appendFrames(env, thrown, frames, buffer, size);
    // A long chain is cut; the first causes say most.
    jthrowable cause = thrown;
    // Stops at the first null cause; the limit also ends a chain that loops back on itself. With
    // frames at 0 or below the text stays on the pattern "A, caused by B"; otherwise each cause
    // starts a new line and shows a single frame.
    for (int depth = 0; depth < THROWABLE_CAUSE_LIMIT; depth++) {
        jthrowable next =
            (jthrowable)callObjectMethod(env, cause, "getCause", "()Ljava/lang/Throwable;");
        if (next == nullptr)
            return;
        cause = next;
        appendText(buffer, size, frames > 0 ? "\nCaused by: " : ", caused by ");
        appendThrowableLine(env, cause, buffer, size);
        if (frames > 0)
            appendFrames(env, cause, 1, buffer, size);
    }
}
