/*
 * Turns a JNI 1.1 launch record into option strings for a modern VM. translateInitArgs bundles its
 * arguments into one LaunchSettings and runs the rows of translationTable from top to bottom; a
 * row looks at its own fields and appends to the shared list, or adds nothing when the setting
 * asks for nothing special. Row functions answer 0 for success, which includes having nothing to
 * add, and the first other answer ends the run. The two default fillers choose values for which no
 * row adds an option, so an untouched launch translates to an empty list.
 */
#include "adapter/vm_options.h"

#include "adapter/class_path_wildcards.h"

#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// Sets every field but version, which keeps whatever the caller put there.
void fillDefaultInitArgs(JDK1_1InitArgs* args) {
    // Zero sizes and null texts mean "not set": nothing is passed for them.
    args->properties = nullptr;
    args->checkSource = 0;
    args->nativeStackSize = 0;
    args->javaStackSize = 0;
    args->minHeapSize = 0;
    args->maxHeapSize = 0;
    // Remote-only verification is what a modern VM does by itself.
    args->verifyMode = 1;
    args->classpath = nullptr;
    args->vfprintf = nullptr;
    args->exit = nullptr;
    args->abort = nullptr;
    // On by default, because addClassGc passes an option only for 0.
    args->enableClassGC = 1;
    args->enableVerboseGC = 0;
    args->disableAsyncGC = 0;
    args->verbose = 0;
    args->debugging = 0;
    args->debugPort = 0;
}

void fillDefaultHeapOptions(HeapOptions* heap) {
    // Being -1, the unset mark lies outside 0 to 1, so addFreeRatio passes nothing for a fraction
    // that still holds it.
    heap->minf = UNSET_HEAP_FRACTION;
    heap->maxf = UNSET_HEAP_FRACTION;
    heap->mine = 0;
    heap->maxe = 0;
}

static int addFormattedVmOption(VmOptionList* list, const char* format, ...) {
    char text[64];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(text, sizeof text, format, values);
    va_end(values);
    // A text that does not fit is refused, not passed on cut. The formats used here stay far below
    // the 63 characters available: "-XX:MinHeapFreeRatio=100" takes 24.
    if (length < 0 || length >= (int)(sizeof text)) {
        return -1;
    }
    return addVmOption(list, text, nullptr);
}

// The value of text when it is name=value or the bare name, else null.
static const char* propertyValue(const char* text, const char* name) {
    size_t length = strlen(name);
    if (strncmp(text, name, length) != 0) {
        return nullptr;
    }
    // A bare name gives a pointer to its own terminator, that is "" and not null, so callers can
    // tell it from an absent name.
    if (text[length] == '\0') {
        return text + length;
    }
    // The character after the name must be '=': "java.home.dir=x" starts with java.home but has
    // '.' there and does not match.
    return text[length] == '=' ? text + length + 1 : nullptr;
}

const char* findPropertyValue(char** properties, const char* name) {
    const char* found = nullptr;
    for (char** text = properties; text != nullptr && *text != nullptr; text++) {
        const char* value = propertyValue(*text, name);
        if (value != nullptr) {
            // Later matches overwrite earlier ones: for a, the texts "a=1", "a", "b=2" give "".
            // The result points into the caller's text, so it must not be freed and lives only as
            // long as that text.
            found = value;
        }
    }
    return found;
}

char* translateClassPath(const char* classPath, char separator) {
    static const char lineSeparators[] = {LINE_CLASS_PATH_SEPARATOR, '\0'};
    // The input's length is enough: a separator is replaced by one character, and entries are only
    // ever left out.
    char* result = (char*)(malloc(strlen(classPath) + 1));
    if (result == nullptr) {
        return nullptr;
    }
    char* end = result;
    const char* entry = classPath;
    bool first = true;
    for (;;) {
        size_t length = strcspn(entry, lineSeparators);
        // With ':' as the host's separator, "a;b:c;d" becomes "a:d", since b:c would read as two
        // entries. With ';' no entry can hold the separator after the split, so the search is
        // skipped.
        bool expressible = separator == ';' || memchr(entry, separator, length) == nullptr;
        if (expressible) {
            // The separator goes before an entry, not after it, so a left-out first or last entry
            // leaves no stray one. Empty entries are kept: "a;;b" becomes "a::b".
            if (!first) {
                *end++ = separator;
            }
            memcpy(end, entry, length);
            end += length;
            first = false;
        }
        if (entry[length] == '\0') {
            break;
        }
        entry += length + 1;
    }
    *end = '\0';
    return result;
}

// Adds prefix followed by text as one option.
static int addPrefixedVmOption(VmOptionList* list, const char* prefix, const char* text) {
    size_t prefixLength = strlen(prefix);
    size_t textLength = strlen(text);
    char* option = (char*)(malloc(prefixLength + textLength + 1));
    if (option == nullptr) {
        return -1;
    }
    memcpy(option, prefix, prefixLength);
    // The extra byte copies the terminator along with the text.
    memcpy(option + prefixLength, text, textLength + 1);
    int result = addVmOption(list, option, nullptr);
    free(option);
    return result;
}

// What one launch hands over, as every row of the table reads it.
struct LaunchSettings {
    // These pointers are borrowed from translateInitArgs' caller, and the record itself lives on
    // that function's stack, so a row must not keep either.
    const JDK1_1InitArgs* args;
    const HeapOptions* reported;
    const HeapOptions* adopted;
    char separator;
};

// An option that is not wanted answers 0, the same as one added successfully.
static int addWhen(bool condition, VmOptionList* list, const char* option) {
    return condition ? addVmOption(list, option, nullptr) : 0;
}

static int addClassPath(const LaunchSettings* launch, VmOptionList* list) {
    if (launch->args->classpath == nullptr) {
        return 0;
    }
    // The separators are converted first, because the expansion splits the path at the host's
    // separator.
    char* translated = translateClassPath(launch->args->classpath, launch->separator);
    if (translated == nullptr) {
        return -1;
    }
    // The adapter checked it before: here only its expansion is taken.
    ClassPathCheck check;
    char* classPath = expandClassPathChecked(translated, launch->separator, false, &check);
    releaseClassPathCheck(&check);
    free(translated);
    // Tested only after the translated text and the check are released, so the failing path leaks
    // neither.
    if (classPath == nullptr) {
        return -1;
    }
    int result = addPrefixedVmOption(list, CLASS_PATH_OPTION, classPath);
    free(classPath);
    return result;
}

// java.home only names where the VM lives, and java.compiler has no
// modern meaning except that "" or NONE asks for the interpreter alone;
// the last java.compiler text decides.
static int addProperties(const LaunchSettings* launch, VmOptionList* list) {
    bool interpreterOnly = false;
    for (char** text = launch->args->properties; text != nullptr && *text != nullptr; text++) {
        if (propertyValue(*text, "java.home") != nullptr) {
            continue;
        }
        const char* compiler = propertyValue(*text, "java.compiler");
        if (compiler != nullptr) {
            // Assigned, not accumulated: java.compiler=NONE followed by java.compiler=jit ends
            // with false and no -Xint.
            interpreterOnly = compiler[0] == '\0' || strcmp(compiler, "NONE") == 0;
            continue;
        }
        if (addPrefixedVmOption(list, "-D", *text) != 0) {
            return -1;
        }
    }
    return interpreterOnly ? addVmOption(list, "-Xint", nullptr) : 0;
}

// A modern thread has one stack for Java and native frames alike, so it
// gets the larger of the two sizes.
static int addStackSize(const LaunchSettings* launch, VmOptionList* list) {
    const JDK1_1InitArgs* args = launch->args;
    // Sizes of 131072 native and 409600 Java give -Xss409600; with both 0 the VM keeps its own
    // default.
    jint size =
        args->nativeStackSize > args->javaStackSize ? args->nativeStackSize : args->javaStackSize;
    return size > 0 ? addFormattedVmOption(list, "-Xss%ld", (long)(size)) : 0;
}

static int addMinHeapSize(const LaunchSettings* launch, VmOptionList* list) {
    jint size = launch->args->minHeapSize;
    // Without a unit letter the VM reads the number as bytes, which is how the record holds it.
    return size > 0 ? addFormattedVmOption(list, "-Xms%ld", (long)(size)) : 0;
}

static int addMaxHeapSize(const LaunchSettings* launch, VmOptionList* list) {
    jint size = launch->args->maxHeapSize;
    return size > 0 ? addFormattedVmOption(list, "-Xmx%ld", (long)(size)) : 0;
}

// Mode 1, remote classes only, is the VM's own default.
static int addVerification(const LaunchSettings* launch, VmOptionList* list) {
    jint mode = launch->args->verifyMode;
    // At most one of the two tests holds, and a mode other than 0 and 2 adds nothing.
    if (addWhen(mode == 0, list, "-Xverify:none") != 0) {
        return -1;
    }
    return addWhen(mode == 2, list, "-Xverify:all");
}

static int addClassGc(const LaunchSettings* launch, VmOptionList* list) {
    return addWhen(launch->args->enableClassGC == 0, list, "-Xnoclassgc");
}

static int addVerboseGc(const LaunchSettings* launch, VmOptionList* list) {
    return addWhen(launch->args->enableVerboseGC != 0, list, "-verbose:gc");
}

static int addVerboseClassLoading(const LaunchSettings* launch, VmOptionList* list) {
    return addWhen(launch->args->verbose != 0, list, "-verbose:class");
}

// Only a changed fraction from 0 to 1 is passed (a NaN is none).
static int addFreeRatio(const char* name, float reported, float adopted, VmOptionList* list) {
    if (adopted == reported || !(adopted >= 0.0f && adopted <= 1.0f)) {
        return 0;
    }
    // Rounded because a float rarely holds a decimal fraction exactly: 0.29f times 100 is slightly
    // under 29, and cutting it off would pass 28.
    long percent = lround(adopted * 100.0);
    return addFormattedVmOption(list, "-XX:%s=%ld", name, percent);
}

static int addMinFreeRatio(const LaunchSettings* launch, VmOptionList* list) {
    return addFreeRatio("MinHeapFreeRatio", launch->reported->minf, launch->adopted->minf, list);
}

static int addMaxFreeRatio(const LaunchSettings* launch, VmOptionList* list) {
    return addFreeRatio("MaxHeapFreeRatio", launch->reported->maxf, launch->adopted->maxf, list);
}

static int addHook(const char* name, void* function, VmOptionList* list) {
    // This passes the hooks a record does have, while addCreationHooks adds ours where it has
    // none, so for the same record a hook name is not added twice.
    return function != nullptr ? addVmOption(list, name, function) : 0;
}

static int addHooks(const LaunchSettings* launch, VmOptionList* list) {
    const JDK1_1InitArgs* args = launch->args;
    if (addHook("vfprintf", (void*)(args->vfprintf), list) != 0 ||
        addHook("exit", (void*)(args->exit), list) != 0) {
        return -1;
    }
    return addHook("abort", (void*)(args->abort), list);
}

// A row answers 0 or, when an option could not be added, -1.
typedef int (*TranslateField)(const LaunchSettings* launch, VmOptionList* list);

struct TranslationRow {
    const char* field;
    // Null where the field has no modern counterpart: nothing is passed.
    TranslateField translate;
};

// The whole translation, in the order the options are passed.
static const TranslationRow translationTable[] = {
    {"classpath: -Djava.class.path", addClassPath},
    {"properties: -Dname=value, -Xint for java.compiler", addProperties},
    {"nativeStackSize, javaStackSize: -Xss", addStackSize},
    {"minHeapSize: -Xms", addMinHeapSize},
    {"maxHeapSize: -Xmx", addMaxHeapSize},
    {"verifyMode: -Xverify", addVerification},
    {"enableClassGC: -Xnoclassgc", addClassGc},
    {"enableVerboseGC: -verbose:gc", addVerboseGc},
    {"verbose: -verbose:class", addVerboseClassLoading},
    {"heap minf: -XX:MinHeapFreeRatio", addMinFreeRatio},
    {"heap maxf: -XX:MaxHeapFreeRatio", addMaxFreeRatio},
    {"heap mine, maxe: expansion sizes", nullptr},
    {"disableAsyncGC: no asynchronous collector", nullptr},
    {"checkSource, debugging, debugPort", nullptr},
    {"vfprintf, exit, abort: the hooks", addHooks},
};

int translateInitArgs(const JDK1_1InitArgs* args, const HeapOptions* reported,
                      const HeapOptions* adopted, char separator, VmOptionList* list) {
    LaunchSettings launch = {args, reported, adopted, separator};
    for (const TranslationRow& row : translationTable) {
        // Rows without a function are skipped. After a failure the options already appended stay
        // in the list, so the caller should not take it for a complete translation.
        if (row.translate != nullptr && row.translate(&launch, list) != 0) {
            return -1;
        }
    }
    return 0;
}
