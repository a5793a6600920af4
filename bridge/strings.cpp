#include <stdlib.h>
#include <string.h>

#include "bridge/bridge.h"

static const char stringClassName[] = "java/lang/String";

// The byte-array constructor decodes with the runtime's default encoding,
// which is what the launched program expects of its arguments.
static jstring constructString(JNIEnv* env, jclass stringClass, jmethodID constructor,
                               const char* text) {
    jsize length = (jsize)strlen(text);
    jbyteArray bytes = (*env)->NewByteArray(env, length);
    if (bytes == NULL)
        return NULL;
    (*env)->SetByteArrayRegion(env, bytes, 0, length, (const jbyte*)text);
    jstring result = NULL;
    if ((*env)->ExceptionOccurred(env) == NULL)
        result = (jstring)(*env)->NewObject(env, stringClass, constructor, bytes);
    (*env)->DeleteLocalRef(env, bytes);
    return result;
}

jstring makeJavaString(JNIEnv* env, const char* text) {
    jclass stringClass = (*env)->FindClass(env, stringClassName);
    if (stringClass == NULL)
        return NULL;
    jmethodID constructor = (*env)->GetMethodID(env, stringClass, "<init>", "([B)V");
    if (constructor == NULL)
        return NULL;
    return constructString(env, stringClass, constructor, text);
}

static jsize unitCount(const uint16_t* units) {
    jsize length = 0;
    while (units[length] != 0)
        length++;
    return length;
}

static jstring makeElement(JNIEnv* env, char** texts, uint16_t** wideTexts, int index) {
    if (wideTexts != NULL && wideTexts[index] != NULL)
        return (*env)->NewString(env, wideTexts[index], unitCount(wideTexts[index]));
    return makeJavaString(env, texts[index]);
}

jobjectArray makeJavaStringArray(JNIEnv* env, char** texts, uint16_t** wideTexts, int count) {
    jclass stringClass = (*env)->FindClass(env, stringClassName);
    if (stringClass == NULL)
        return NULL;
    jobjectArray array = (*env)->NewObjectArray(env, count, stringClass, NULL);
    if (array == NULL)
        return NULL;
    for (int index = 0; index < count; index++) {
        jstring element = makeElement(env, texts, wideTexts, index);
        if (element == NULL)
            return NULL;
        (*env)->SetObjectArrayElement(env, array, index, element);
        (*env)->DeleteLocalRef(env, element);
    }
    return array;
}

void failWithJavaError(JNIEnv* env, const char* message) {
    if ((*env)->ExceptionOccurred(env) != NULL)
        (*env)->ExceptionDescribe(env);
    (*env)->FatalError(env, message);
    // FatalError ends the process; a runtime whose FatalError returns must
    // still not let the launch go on.
    exit(1);
}
