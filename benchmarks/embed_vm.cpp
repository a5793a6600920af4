// The smallest embedding of a modern VM: load its library, create the VM
// with a class path, run a class's main with no arguments, destroy the VM.
// The startup benchmark sets the launcher against it.
//
//   embed_vm VM-LIBRARY CLASS-PATH CLASS
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "adapter/modern_vm/modern_jni.h"

static int runMain(JNIEnv* env, const char* className) {
    jclass mainClass = (*env)->FindClass(env, className);
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    if (mainClass == nullptr || stringClass == nullptr) {
        fprintf(stderr, "embed_vm: class %s not found\n", className);
        return 1;
    }
    jmethodID main = (*env)->GetStaticMethodID(env, mainClass, "main", "([Ljava/lang/String;)V");
    jobjectArray args = (*env)->NewObjectArray(env, 0, stringClass, nullptr);
    if (main == nullptr || args == nullptr) {
        fprintf(stderr, "embed_vm: no main in %s\n", className);
        return 1;
    }
    (*env)->CallStaticVoidMethod(env, mainClass, main, args);
    if ((*env)->ExceptionOccurred(env) != nullptr) {
        (*env)->ExceptionDescribe(env);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: embed_vm VM-LIBRARY CLASS-PATH CLASS\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    void* entry = library != nullptr ? dlsym(library, "JNI_CreateJavaVM") : nullptr;
    if (entry == nullptr) {
        fprintf(stderr, "embed_vm: cannot load %s\n", argv[1]);
        return 1;
    }
    char classPath[4096];
    snprintf(classPath, sizeof classPath, "-Djava.class.path=%s", argv[2]);
    JavaVMOption option = {classPath, nullptr};
    JavaVMInitArgs args = {JNI_VERSION_1_8, 1, &option, 0};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    auto createVm = reinterpret_cast<ModernCreateJavaVMEntry>(entry);
    if (createVm(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        fprintf(stderr, "embed_vm: the VM did not start\n");
        return 1;
    }
    int status = runMain(env, argv[3]);
    (*vm)->DestroyJavaVM(vm);
    return status;
}
