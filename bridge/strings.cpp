/*
 * Turns C texts into Java strings and string arrays through JNI, and ends the process when the
 * Java side has failed. A narrow text is copied into a byte array that a String constructor
 * decodes, while a UTF-16 text goes straight to NewString. Where a JNI call fails and null comes
 * back, its exception is left pending, so failWithJavaError can still print it.
 */
#include <stdlib.h>
#include <string.h>

#include "bridge/bridge.h"

static const char stringClassName[] = "java/lang/String";

// The byte-array constructor decodes with the runtime's default encoding,
// which is what the launched program expects of its arguments.
static jstring constructString(JNIEnv* env, jclass stringClass, jmethodID constructor,
                               const char* text) {
    // The terminator is not counted, so it does not end up in the Java string; an empty text gives
    // an empty array.
    jsize length = (jsize)strlen(text);
    jbyteArray bytes = (*env)->NewByteArray(env, length);
    if (bytes == nullptr)
        return nullptr;
    (*env)->SetByteArrayRegion(env, bytes, 0, length, (const jbyte*)text);
    jstring result = nullptr;
    // SetByteArrayRegion returns nothing, so its failure shows only as a pending exception, and
    // NewObject must not be called while one is pending. DeleteLocalRef may be, so the array is
    // released on both paths.
    if ((*env)->ExceptionOccurred(env) == nullptr)
        result = (jstring)(*env)->NewObject(env, stringClass, constructor, bytes);
    (*env)->DeleteLocalRef(env, bytes);
    return result;
}

jstring makeJavaString(JNIEnv* env, const char* text) {
    jclass stringClass = (*env)->FindClass(env, stringClassName);
    if (stringClass == nullptr)
        return nullptr;
    jmethodID constructor = (*env)->GetMethodID(env, stringClass, "<init>", "([B)V");
    if (constructor == nullptr)
        return nullptr;
    return constructString(env, stringClass, constructor, text);
}

// Counts 16-bit units, as NewString expects, not characters: a surrogate pair counts as two.
static jsize unitCount(const uint16_t* units) {
    jsize length = 0;
    while (units[length] != 0)
        length++;
    return length;
}

// The wide form wins when there is one, as it needs no decoding; texts[index] is then not read.
static jstring makeElement(JNIEnv* env, char** texts, uint16_t** wideTexts, int index) {
    if (wideTexts != nullptr && wideTexts[index] != nullptr)
        return (*env)->NewString(env, wideTexts[index], unitCount(wideTexts[index]));
    return makeJavaString(env, texts[index]);
}

jobjectArray makeJavaStringArray(JNIEnv* env, char** texts, uint16_t** wideTexts, int count) {
    jclass stringClass = (*env)->FindClass(env, stringClassName);
    if (stringClass == nullptr)
        return nullptr;
    jobjectArray array = (*env)->NewObjectArray(env, count, stringClass, nullptr);
    if (array == nullptr)
        return nullptr;
    for (int index = 0; index < count; index++) {
        // Dropping each local reference once the array holds the element keeps a long list from
        // piling up references. A failed element gives up the whole array.
        jstring element = makeElement(env, texts, wideTexts, index);
        if (element == nullptr)
            return nullptr;
        (*env)->SetObjectArrayElement(env, array, index, element);
        (*env)->DeleteLocalRef(env, element);
    }
    return array;
}

// The pending exception is printed first, because FatalError normally does not return.
void failWithJavaError(JNIEnv* env, const char* message) {
    if ((*env)->ExceptionOccurred(env) != nullptr)
        (*env)->ExceptionDescribe(env);
    (*env)->FatalError(env, message);
    // FatalError ends the process; a runtime whose FatalError returns must
    // still not let the launch go on.
    exit(1);
}
