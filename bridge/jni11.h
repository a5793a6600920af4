// Our declarations of the JNI 1.1 invocation interface: the records, the
// two function tables and the entry points a runtime library exports.
//
// Slots keep the standard order, so a real VM's tables fit; the slots the
// launcher and our runtimes never call are kept as untyped placeholders.
#ifndef BRIDGE_JNI11_H
#define BRIDGE_JNI11_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit Windows runtime library expects the called function to clear the stack; a mismatch
// between the two sides would corrupt it. Other targets, 64-bit Windows included, need no mark
// because their default convention serves.
#define JNICALL __stdcall
#else
#define JNICALL
#endif
// Variadic functions always use the caller-cleans convention.
#define JNICALL_VARARGS

#ifdef _WIN32
// Puts the function into the library's export table, where a lookup by name can find it.
#define JNIEXPORT __declspec(dllexport)
#else
// Keeps the symbol visible to a lookup by name even when the library is built with hidden symbols
// as the default.
#define JNIEXPORT __attribute__((visibility("default")))
#endif

// Fixed-width types rather than int or long: a long has 32 bits on 64-bit Windows but 64 on 64-bit
// Linux, and these values cross into separately built libraries.
typedef int32_t jint;
typedef int64_t jlong;
// Signed, as in Java: the byte 0xFF reads as -1, so it has to be converted to an unsigned type
// before it is used as raw data.
typedef int8_t jbyte;
// One byte wide, unlike the jint flags of the init record.
typedef uint8_t jboolean;
// One UTF-16 unit, not one character: a character beyond U+FFFF takes two of them, and lengths
// given to NewString count units.
typedef uint16_t jchar;
typedef int16_t jshort;
typedef float jfloat;
typedef double jdouble;
// Signed, so a size_t length has to be checked against the jint range before it is passed as one.
typedef jint jsize;

// The struct is never defined here: a reference is an opaque handle to pass back to the VM, not
// memory to read.
typedef struct JavaObject* jobject;
// The reference types from here to jbyteArray are aliases of one pointer type, so the compiler
// does not notice a jstring passed where a jclass belongs.
typedef jobject jclass;
typedef jobject jstring;
typedef jobject jthrowable;
typedef jobject jarray;
typedef jarray jobjectArray;
typedef jarray jbyteArray;
// Method and field IDs have struct types of their own, so mixing them with each other or with an
// object reference does not compile.
typedef struct JavaMethod* jmethodID;
typedef struct JavaField* jfieldID;

#define JNI_OK 0
// The parentheses keep the minus sign attached when the name is used inside a larger expression.
#define JNI_ERR (-1)
// The major number is in the upper 16 bits and the minor in the lower: 0x00010001 is 1.1.
#define JNI_VERSION_1_1 0x00010001

// Declared ahead because the definitions depend on each other: JNIEnv points to the table, and the
// table's functions take a JNIEnv*.
struct JNINativeInterface;
struct JNIInvokeInterface;
// JNIEnv is itself a pointer to the table, and functions receive a pointer to that pointer. Hence
// the form (*env)->FindClass(env, name): one step reaches the table, and env is passed again as
// the first argument.
typedef const struct JNINativeInterface* JNIEnv;
// Built like JNIEnv, so calls read (*vm)->DestroyJavaVM(vm).
typedef const struct JNIInvokeInterface* JavaVM;

// The VM fills this table and callers find a function purely by its position, so a member may
// never be added, removed or moved. Slot n lies at n times the pointer size: FindClass, slot 6, is
// at byte 24 in a 32-bit build and 48 in a 64-bit one. To use a slot that is still void*, replace
// its type in place with the right signature and JNICALL, or JNICALL_VARARGS for a function taking
// "...".
struct JNINativeInterface {
    /*   0 */ void* reserved0;
    /*   1 */ void* reserved1;
    /*   2 */ void* reserved2;
    /*   3 */ void* reserved3;
    /*   4 */ jint(JNICALL* GetVersion)(JNIEnv* env);
    /*   5 */ void* DefineClass;
    /*   6 */ jclass(JNICALL* FindClass)(JNIEnv* env, const char* name);
    /*   7 */ void* reserved7;
    /*   8 */ void* reserved8;
    /*   9 */ void* reserved9;
    /*  10 */ void* GetSuperclass;
    /*  11 */ void* IsAssignableFrom;
    /*  12 */ void* reserved12;
    /*  13 */ void* Throw;
    /*  14 */ void* ThrowNew;
    /*  15 */ jthrowable(JNICALL* ExceptionOccurred)(JNIEnv* env);
    /*  16 */ void(JNICALL* ExceptionDescribe)(JNIEnv* env);
    /*  17 */ void(JNICALL* ExceptionClear)(JNIEnv* env);
    /*  18 */ void(JNICALL* FatalError)(JNIEnv* env, const char* message);
    /*  19 */ void* reserved19;
    /*  20 */ void* reserved20;
    /*  21 */ void* NewGlobalRef;
    /*  22 */ void* DeleteGlobalRef;
    /*  23 */ void(JNICALL* DeleteLocalRef)(JNIEnv* env, jobject object);
    /*  24 */ void* IsSameObject;
    /*  25 */ void* reserved25;
    /*  26 */ void* reserved26;
    /*  27 */ void* AllocObject;
    /*  28 */ jobject(JNICALL_VARARGS* NewObject)(JNIEnv* env, jclass clazz, jmethodID method, ...);
    /*  29 */ void* NewObjectV;
    /*  30 */ void* NewObjectA;
    /*  31 */ jclass(JNICALL* GetObjectClass)(JNIEnv* env, jobject object);
    /*  32 */ void* IsInstanceOf;
    /*  33 */ jmethodID(JNICALL* GetMethodID)(JNIEnv* env, jclass clazz, const char* name,
                                              const char* signature);
    /*  34 */ jobject(JNICALL_VARARGS* CallObjectMethod)(JNIEnv* env, jobject object,
                                                         jmethodID method, ...);
    /*  35 */ void* CallObjectMethodV;
    /*  36 */ void* CallObjectMethodA;
    /*  37 */ void* CallBooleanMethod;
    /*  38 */ void* CallBooleanMethodV;
    /*  39 */ void* CallBooleanMethodA;
    /*  40 */ void* CallByteMethod;
    /*  41 */ void* CallByteMethodV;
    /*  42 */ void* CallByteMethodA;
    /*  43 */ void* CallCharMethod;
    /*  44 */ void* CallCharMethodV;
    /*  45 */ void* CallCharMethodA;
    /*  46 */ void* CallShortMethod;
    /*  47 */ void* CallShortMethodV;
    /*  48 */ void* CallShortMethodA;
    /*  49 */ void* CallIntMethod;
    /*  50 */ void* CallIntMethodV;
    /*  51 */ void* CallIntMethodA;
    /*  52 */ void* CallLongMethod;
    /*  53 */ void* CallLongMethodV;
    /*  54 */ void* CallLongMethodA;
    /*  55 */ void* CallFloatMethod;
    /*  56 */ void* CallFloatMethodV;
    /*  57 */ void* CallFloatMethodA;
    /*  58 */ void* CallDoubleMethod;
    /*  59 */ void* CallDoubleMethodV;
    /*  60 */ void* CallDoubleMethodA;
    /*  61 */ void(JNICALL_VARARGS* CallVoidMethod)(JNIEnv* env, jobject object, jmethodID method,
                                                    ...);
    /*  62 */ void* CallVoidMethodV;
    /*  63 */ void* CallVoidMethodA;
    /*  64 */ void* CallNonvirtualObjectMethod;
    /*  65 */ void* CallNonvirtualObjectMethodV;
    /*  66 */ void* CallNonvirtualObjectMethodA;
    /*  67 */ void* CallNonvirtualBooleanMethod;
    /*  68 */ void* CallNonvirtualBooleanMethodV;
    /*  69 */ void* CallNonvirtualBooleanMethodA;
    /*  70 */ void* CallNonvirtualByteMethod;
    /*  71 */ void* CallNonvirtualByteMethodV;
    /*  72 */ void* CallNonvirtualByteMethodA;
    /*  73 */ void* CallNonvirtualCharMethod;
    /*  74 */ void* CallNonvirtualCharMethodV;
    /*  75 */ void* CallNonvirtualCharMethodA;
    /*  76 */ void* CallNonvirtualShortMethod;
    /*  77 */ void* CallNonvirtualShortMethodV;
    /*  78 */ void* CallNonvirtualShortMethodA;
    /*  79 */ void* CallNonvirtualIntMethod;
    /*  80 */ void* CallNonvirtualIntMethodV;
    /*  81 */ void* CallNonvirtualIntMethodA;
    /*  82 */ void* CallNonvirtualLongMethod;
    /*  83 */ void* CallNonvirtualLongMethodV;
    /*  84 */ void* CallNonvirtualLongMethodA;
    /*  85 */ void* CallNonvirtualFloatMethod;
    /*  86 */ void* CallNonvirtualFloatMethodV;
    /*  87 */ void* CallNonvirtualFloatMethodA;
    /*  88 */ void* CallNonvirtualDoubleMethod;
    /*  89 */ void* CallNonvirtualDoubleMethodV;
    /*  90 */ void* CallNonvirtualDoubleMethodA;
    /*  91 */ void* CallNonvirtualVoidMethod;
    /*  92 */ void* CallNonvirtualVoidMethodV;
    /*  93 */ void* CallNonvirtualVoidMethodA;
    /*  94 */ void* GetFieldID;
    /*  95 */ void* GetObjectField;
    /*  96 */ void* GetBooleanField;
    /*  97 */ void* GetByteField;
    /*  98 */ void* GetCharField;
    /*  99 */ void* GetShortField;
    /* 100 */ void* GetIntField;
    /* 101 */ void* GetLongField;
    /* 102 */ void* GetFloatField;
    /* 103 */ void* GetDoubleField;
    /* 104 */ void* SetObjectField;
    /* 105 */ void* SetBooleanField;
    /* 106 */ void* SetByteField;
    /* 107 */ void* SetCharField;
    /* 108 */ void* SetShortField;
    /* 109 */ void* SetIntField;
    /* 110 */ void* SetLongField;
    /* 111 */ void* SetFloatField;
    /* 112 */ void* SetDoubleField;
    /* 113 */ jmethodID(JNICALL* GetStaticMethodID)(JNIEnv* env, jclass clazz, const char* name,
                                                    const char* signature);
    /* 114 */ jobject(JNICALL_VARARGS* CallStaticObjectMethod)(JNIEnv* env, jclass clazz,
                                                               jmethodID method, ...);
    /* 115 */ void* CallStaticObjectMethodV;
    /* 116 */ void* CallStaticObjectMethodA;
    /* 117 */ jboolean(JNICALL_VARARGS* CallStaticBooleanMethod)(JNIEnv* env, jclass clazz,
                                                                 jmethodID method, ...);
    /* 118 */ void* CallStaticBooleanMethodV;
    /* 119 */ void* CallStaticBooleanMethodA;
    /* 120 */ void* CallStaticByteMethod;
    /* 121 */ void* CallStaticByteMethodV;
    /* 122 */ void* CallStaticByteMethodA;
    /* 123 */ void* CallStaticCharMethod;
    /* 124 */ void* CallStaticCharMethodV;
    /* 125 */ void* CallStaticCharMethodA;
    /* 126 */ void* CallStaticShortMethod;
    /* 127 */ void* CallStaticShortMethodV;
    /* 128 */ void* CallStaticShortMethodA;
    /* 129 */ void* CallStaticIntMethod;
    /* 130 */ void* CallStaticIntMethodV;
    /* 131 */ void* CallStaticIntMethodA;
    /* 132 */ void* CallStaticLongMethod;
    /* 133 */ void* CallStaticLongMethodV;
    /* 134 */ void* CallStaticLongMethodA;
    /* 135 */ void* CallStaticFloatMethod;
    /* 136 */ void* CallStaticFloatMethodV;
    /* 137 */ void* CallStaticFloatMethodA;
    /* 138 */ void* CallStaticDoubleMethod;
    /* 139 */ void* CallStaticDoubleMethodV;
    /* 140 */ void* CallStaticDoubleMethodA;
    /* 141 */ void(JNICALL_VARARGS* CallStaticVoidMethod)(JNIEnv* env, jclass clazz,
                                                          jmethodID method, ...);
    /* 142 */ void* CallStaticVoidMethodV;
    /* 143 */ void* CallStaticVoidMethodA;
    /* 144 */ void* GetStaticFieldID;
    /* 145 */ void* GetStaticObjectField;
    /* 146 */ void* GetStaticBooleanField;
    /* 147 */ void* GetStaticByteField;
    /* 148 */ void* GetStaticCharField;
    /* 149 */ void* GetStaticShortField;
    /* 150 */ void* GetStaticIntField;
    /* 151 */ void* GetStaticLongField;
    /* 152 */ void* GetStaticFloatField;
    /* 153 */ void* GetStaticDoubleField;
    /* 154 */ void* SetStaticObjectField;
    /* 155 */ void* SetStaticBooleanField;
    /* 156 */ void* SetStaticByteField;
    /* 157 */ void* SetStaticCharField;
    /* 158 */ void* SetStaticShortField;
    /* 159 */ void* SetStaticIntField;
    /* 160 */ void* SetStaticLongField;
    /* 161 */ void* SetStaticFloatField;
    /* 162 */ void* SetStaticDoubleField;
    /* 163 */ jstring(JNICALL* NewString)(JNIEnv* env, const jchar* units, jsize length);
    /* 164 */ void* GetStringLength;
    /* 165 */ void* GetStringChars;
    /* 166 */ void* ReleaseStringChars;
    /* 167 */ jstring(JNICALL* NewStringUTF)(JNIEnv* env, const char* bytes);
    /* 168 */ void* GetStringUTFLength;
    /* 169 */ const char*(JNICALL* GetStringUTFChars)(JNIEnv* env, jstring string,
                                                      jboolean* isCopy);
    /* 170 */ void(JNICALL* ReleaseStringUTFChars)(JNIEnv* env, jstring string, const char* chars);
    /* 171 */ jsize(JNICALL* GetArrayLength)(JNIEnv* env, jarray array);
    /* 172 */ jobjectArray(JNICALL* NewObjectArray)(JNIEnv* env, jsize length, jclass elementClass,
                                                    jobject initial);
    /* 173 */ jobject(JNICALL* GetObjectArrayElement)(JNIEnv* env, jobjectArray array, jsize index);
    /* 174 */ void(JNICALL* SetObjectArrayElement)(JNIEnv* env, jobjectArray array, jsize index,
                                                   jobject value);
    /* 175 */ void* NewBooleanArray;
    /* 176 */ jbyteArray(JNICALL* NewByteArray)(JNIEnv* env, jsize length);
    /* 177 */ void* NewCharArray;
    /* 178 */ void* NewShortArray;
    /* 179 */ void* NewIntArray;
    /* 180 */ void* NewLongArray;
    /* 181 */ void* NewFloatArray;
    /* 182 */ void* NewDoubleArray;
    /* 183 */ void* GetBooleanArrayElements;
    /* 184 */ void* GetByteArrayElements;
    /* 185 */ void* GetCharArrayElements;
    /* 186 */ void* GetShortArrayElements;
    /* 187 */ void* GetIntArrayElements;
    /* 188 */ void* GetLongArrayElements;
    /* 189 */ void* GetFloatArrayElements;
    /* 190 */ void* GetDoubleArrayElements;
    /* 191 */ void* ReleaseBooleanArrayElements;
    /* 192 */ void* ReleaseByteArrayElements;
    /* 193 */ void* ReleaseCharArrayElements;
    /* 194 */ void* ReleaseShortArrayElements;
    /* 195 */ void* ReleaseIntArrayElements;
    /* 196 */ void* ReleaseLongArrayElements;
    /* 197 */ void* ReleaseFloatArrayElements;
    /* 198 */ void* ReleaseDoubleArrayElements;
    /* 199 */ void* GetBooleanArrayRegion;
    /* 200 */ void(JNICALL* GetByteArrayRegion)(JNIEnv* env, jbyteArray array, jsize start,
                                                jsize length, jbyte* buffer);
    /* 201 */ void* GetCharArrayRegion;
    /* 202 */ void* GetShortArrayRegion;
    /* 203 */ void* GetIntArrayRegion;
    /* 204 */ void* GetLongArrayRegion;
    /* 205 */ void* GetFloatArrayRegion;
    /* 206 */ void* GetDoubleArrayRegion;
    /* 207 */ void* SetBooleanArrayRegion;
    /* 208 */ void(JNICALL* SetByteArrayRegion)(JNIEnv* env, jbyteArray array, jsize start,
                                                jsize length, const jbyte* buffer);
    /* 209 */ void* SetCharArrayRegion;
    /* 210 */ void* SetShortArrayRegion;
    /* 211 */ void* SetIntArrayRegion;
    /* 212 */ void* SetLongArrayRegion;
    /* 213 */ void* SetFloatArrayRegion;
    /* 214 */ void* SetDoubleArrayRegion;
    /* 215 */ void* RegisterNatives;
    /* 216 */ void* UnregisterNatives;
    /* 217 */ void* MonitorEnter;
    /* 218 */ void* MonitorExit;
    /* 219 */ jint(JNICALL* GetJavaVM)(JNIEnv* env, JavaVM** vm);
};

// The table behind a JavaVM, bound to its order in the same way: after three reserved slots
// DestroyJavaVM is slot 3 and DetachCurrentThread slot 5.
struct JNIInvokeInterface {
    // The reserved slots hold no function to call, but removing one would shift the three entries
    // below.
    void* reserved0;
    void* reserved1;
    void* reserved2;
    // Takes the VM, not an environment, as do the other two entries: they belong to the whole VM
    // and not to one thread.
    jint(JNICALL* DestroyJavaVM)(JavaVM* vm);
    // On success the calling thread's environment is stored through env. It is valid for that
    // thread only and must not be handed to another.
    jint(JNICALL* AttachCurrentThread)(JavaVM* vm, void** env, void* args);
    // Ends what AttachCurrentThread began for the calling thread, whose environment must not be
    // used afterwards.
    jint(JNICALL* DetachCurrentThread)(JavaVM* vm);
};

// The VM initialization record of JNI 1.1.
struct JDK1_1InitArgs {
    // Not touched by fillDefaultInitArgs, so it has to be set separately.
    jint version;
    // name=value texts ended by a null pointer; a null array means no properties. Where a name
    // occurs twice, findPropertyValue takes the last.
    char** properties;
    // Has no counterpart in a modern VM: translateInitArgs passes nothing for it.
    jint checkSource;
    // Competes with javaStackSize: the larger of the two becomes the single -Xss value.
    jint nativeStackSize;
    jint javaStackSize;
    // In bytes, like maxHeapSize; 0 or less passes no option, so the VM picks its own size. As a
    // jint it cannot go beyond 2147483647, one byte short of 2 GB.
    jint minHeapSize;
    jint maxHeapSize;
    // 0 verifies nothing, 1 only remote classes, 2 everything. Only 0 and 2 lead to an option.
    jint verifyMode;
    // Null passes no class path option at all. Otherwise translateClassPath reads it as entries
    // separated by ';', whatever the host uses.
    char* classpath;
    // Null in a launch that brings no hook of its own; addCreationHooks then puts printThroughHook
    // in the option list and leaves this field as it is.
    jint(JNICALL* vfprintf)(FILE* stream, const char* format, va_list args);
    // Receives the exit code. Our stand-by for a null field, exitThroughHook, ends the process
    // itself and does not return.
    void(JNICALL* exit)(jint code);
    // Takes no code and, in our abortThroughHook, returns to the VM, which then ends the process.
    void(JNICALL* abort)(void);
    // The one switch here that is on by default: 0 leads to -Xnoclassgc, any other value to
    // nothing.
    jint enableClassGC;
    // Nonzero leads to -verbose:gc, separate from verbose below.
    jint enableVerboseGC;
    // Accepted in the record but passed on as nothing by the translation.
    jint disableAsyncGC;
    // Nonzero reports class loading only, through -verbose:class; it does not turn on the
    // collector's messages.
    jint verbose;
    // A single byte among 4-byte fields: the compiler adds three bytes of padding after it, so
    // that debugPort starts on a 4-byte boundary.
    jboolean debugging;
    jint debugPort;
};

// The heap tuning record exchanged with Opt_InitHeapOptions and
// Opt_SetHeapOptions.
struct HeapOptions {
    // A fraction and not a percentage: 0.4 becomes -XX:MinHeapFreeRatio=40. It is passed on only
    // if it differs from the reported value and lies within 0 to 1.
    float minf;
    // Treated like minf, but for -XX:MaxHeapFreeRatio.
    float maxf;
    // An expansion size, as is maxe; neither is translated for a modern VM.
    int32_t mine;
    int32_t maxe;
};

// Four 4-byte fields without padding. The record is filled and read by a separately built library
// through a pointer, so a different size would make the two sides disagree about its fields.
static_assert(sizeof(HeapOptions) == 16, "HeapOptions is a 16-byte record");
// A slot lost or doubled while editing the table would make later calls reach the wrong function.
// These checks stop the build instead, and the first to fail narrows the place: if slot 113 passes
// and 117 fails, the mistake lies after 113 and no later than 117.
static_assert(offsetof(JNINativeInterface, FindClass) == 6 * sizeof(void*), "JNI slot order");
static_assert(offsetof(JNINativeInterface, GetStaticMethodID) == 113 * sizeof(void*),
              "JNI slot order");
static_assert(offsetof(JNINativeInterface, CallStaticBooleanMethod) == 117 * sizeof(void*),
              "JNI slot order");
static_assert(offsetof(JNINativeInterface, CallStaticVoidMethod) == 141 * sizeof(void*),
              "JNI slot order");
static_assert(offsetof(JNINativeInterface, GetStringUTFChars) == 169 * sizeof(void*),
              "JNI slot order");
static_assert(offsetof(JNINativeInterface, SetByteArrayRegion) == 208 * sizeof(void*),
              "JNI slot order");
// Slots 0 to 219 make 220. This also catches a mistake after slot 208, which the offset checks
// above cannot see.
static_assert(sizeof(JNINativeInterface) == 220 * sizeof(void*), "JNI 1.1 table size");

// Entry points of a runtime library, as the launcher looks them up.
typedef jint(JNICALL* GetDefaultJavaVMInitArgsEntry)(void* args);
// args is untyped here, so the compiler does not check the record: a runtime reached through this
// type expects a JDK1_1InitArgs, and createJavaVm passes one.
typedef jint(JNICALL* CreateJavaVMEntry)(JavaVM** vm, JNIEnv** env, void* args);
// One type serves both Opt_InitHeapOptions and Opt_SetHeapOptions, since both take just the heap
// record.
typedef jint(JNICALL* HeapOptionsEntry)(HeapOptions* heap);

// These names must match the library's exports letter for letter, because a lookup by name fails
// on any difference.
#define JNI_GET_DEFAULT_INIT_ARGS_NAME "JNI_GetDefaultJavaVMInitArgs"
#define JNI_CREATE_JAVA_VM_NAME "JNI_CreateJavaVM"
#define OPT_INIT_HEAP_OPTIONS_NAME "Opt_InitHeapOptions"
#define OPT_SET_HEAP_OPTIONS_NAME "Opt_SetHeapOptions"
// Optional: answers 1 when the launch asked for an exception that ends
// main to be shown in a box; a runtime without it is asked nothing.
typedef jint(JNICALL* ExceptionBoxEntry)(void);
// Looked up by name like the others, but its absence is a normal case and no failure.
#define LAUNCH_EXCEPTION_BOX_NAME "Launch_ExceptionBox"

#endif
