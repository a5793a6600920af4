// The end of a training start: what the VM wrote moved into place at
// exit, the AOT cache assembled, and the disk space held for the VM's
// writing given back in its shutdown.
#include "adapter/class_data_cache/cache_plan.h"

#include <stdlib.h>
#include <string.h>

static CachePlan pendingTraining;

// The program and its arguments in UTF-8, as the process service takes
// them; the code-page texts convert exactly. -1 when out of memory.
static int runInUtf8(const char* program, const char* const* arguments) {
    size_t count = 0;
    while (arguments[count] != nullptr) {
        count++;
    }
    char** texts = (char**)(calloc(count + 1, sizeof *texts));
    char* utf8Program = texts != nullptr ? utf8FromCodePage(program) : nullptr;
    bool whole = utf8Program != nullptr;
    for (size_t index = 0; whole && index < count; index++) {
        texts[index] = utf8FromCodePage(arguments[index]);
        whole = texts[index] != nullptr;
    }
    int status = whole ? runQuietly(utf8Program, texts) : -1;
    for (size_t index = 0; texts != nullptr && index < count; index++) {
        free(texts[index]);
    }
    free(texts);
    free(utf8Program);
    return status;
}

static void assembleAotCache(const void* context) {
    const CachePlan* plan = (const CachePlan*)(context);
    if (runInUtf8(plan->javaProgram, plan->assemblyArguments) == 0) {
        publishCache(plan, plan->assembledFile);
    } else {
        removeLaunchFile(plan->assembledFile);
    }
    removeLaunchFile(plan->writtenFile);
}

// Runs at exit, after the VM has written what it records at its own exit
// (at DestroyJavaVM and at System.exit alike). The assembly of an AOT cache
// takes several times as long as the start itself, so where the system
// allows it runs on after this process has ended.
static void finishTraining(void) {
    const CachePlan* plan = &pendingTraining;
    if (plan->reserveFile != nullptr) {
        removeLaunchFile(plan->reserveFile);
    }
    if (plan->mechanism != CLASS_DATA_AOT_CACHE) {
        publishCache(plan, plan->writtenFile);
        return;
    }
    if (fileSize(plan->writtenFile) <= 0) {
        removeLaunchFile(plan->writtenFile);
        return;
    }
    if (runDetached(assembleAotCache, plan) != 0) {
        assembleAotCache(plan);
    }
}

void finishTrainingAtExit(const CachePlan* plan) {
    pendingTraining = *plan;
    atexit(finishTraining);
}

static bool isAscii(const char* text) {
    for (const char* at = text; *at != '\0'; at++) {
        if ((unsigned char)(*at) >= 0x80) {
            return false;
        }
    }
    return true;
}

// new java.io.File(path).deleteOnExit(); false when any step fails. Only
// an ASCII path is the same file to Java whatever its encoding.
static bool deleteAtShutdown(JNIEnv* env, const char* path) {
    if (!isAscii(path)) {
        return false;
    }
    jclass fileClass = (*env)->FindClass(env, "java/io/File");
    jmethodID create = fileClass != nullptr
                           ? (*env)->GetMethodID(env, fileClass, "<init>", "(Ljava/lang/String;)V")
                           : nullptr;
    jmethodID deleteOnExit =
        create != nullptr ? (*env)->GetMethodID(env, fileClass, "deleteOnExit", "()V") : nullptr;
    jstring name = deleteOnExit != nullptr ? (*env)->NewStringUTF(env, path) : nullptr;
    jobject file = name != nullptr ? (*env)->NewObject(env, fileClass, create, name) : nullptr;
    if (file != nullptr) {
        (*env)->CallVoidMethod(env, file, deleteOnExit);
    }
    bool armed = file != nullptr && (*env)->ExceptionOccurred(env) == nullptr;
    (*env)->ExceptionClear(env);
    return armed;
}

// Made only once the VM runs: a VM that ends the process while it starts
// leaves nothing behind.
void holdCacheReserveUntilShutdown(JNIEnv* env) {
    CachePlan* plan = &pendingTraining;
    if (plan->writtenFile == nullptr) {
        return;
    }
    char* reserve = temporaryPath(plan, "reserve");
    char* file = reserve != nullptr ? pathFromLaunch(reserve) : nullptr;
    int reserved = file != nullptr ? reserveDiskSpace(file, CLASS_DATA_CACHE_RESERVE_BYTES) : -1;
    free(file);
    if (reserved != 0) {
        free(reserve);
        return;
    }
    if (!deleteAtShutdown(env, reserve)) {
        removeLaunchFile(reserve);
        free(reserve);
        return;
    }
    plan->reserveFile = reserve;
}
