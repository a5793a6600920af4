/*
 * Rewrites the launch structure of a 1.1 Java VM as the option strings a modern VM takes.
 * translateInitArgs is the entry to the translation: it hands the structure to one helper per
 * group of fields, and each helper appends what it finds set to the same VmOptionList. Every
 * append ends in addVmOption, which stores its own copy of the text, so the helpers may build
 * options in short-lived buffers. A failed allocation travels up as -1 and stops the work, leaving
 * the options added so far in the list.
 */
#include "runtimes/adapter/vm_options.h"

#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// These defaults, passed unchanged to translateInitArgs, add no option at all. The version field
// is left as the caller set it.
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
    // This switch is on by default: addSwitches reacts to 0, so a zero here would pass -Xnoclassgc
    // for every launch that leaves it alone.
    args->enableClassGC = 1;
    args->enableVerboseGC = 0;
    args->disableAsyncGC = 0;
    args->verbose = 0;
    args->debugging = 0;
    args->debugPort = 0;
}

void fillDefaultHeapOptions(HeapOptions* heap) {
    heap->minf = UNSET_HEAP_FRACTION;
    heap->maxf = UNSET_HEAP_FRACTION;
    heap->mine = 0;
    heap->maxe = 0;
}

// Capacity goes 16, 32, 64 and so on. The first call passes a null items pointer, for which
// realloc acts as malloc.
static int growVmOptions(VmOptionList* list) {
    int capacity = list->capacity == 0 ? 16 : list->capacity * 2;
    void* items = realloc(list->items, sizeof(JavaVMOption) * capacity);
    // The old block is still valid after a failed realloc, so the list keeps its pointer and
    // capacity until the new block is known to exist.
    if (items == nullptr) {
        return -1;
    }
    list->items = static_cast<JavaVMOption*>(items);
    list->capacity = capacity;
    return 0;
}

// The text is copied, while extraInfo is stored as the bare pointer. The count moves only after
// both allocations succeeded, so a failure never leaves a half-filled entry within it.
int addVmOption(VmOptionList* list, const char* text, void* extraInfo) {
    if (list->count == list->capacity && growVmOptions(list) != 0) {
        return -1;
    }
    char* copy = strdup(text);
    if (copy == nullptr) {
        return -1;
    }
    list->items[list->count].optionString = copy;
    list->items[list->count].extraInfo = extraInfo;
    list->count++;
    return 0;
}

static int addFormattedVmOption(VmOptionList* list, const char* format, ...) {
    char text[64];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(text, sizeof text, format, values);
    va_end(values);
    // vsnprintf returns the length it wanted to write, so 64 or more means the text was cut.
    // Failing is better than passing a number that lost its last digits.
    if (length < 0 || length >= static_cast<int>(sizeof text)) {
        return -1;
    }
    return addVmOption(list, text, nullptr);
}

// The value of text when it is name=value or the bare name, else null.
static const char* propertyValue(const char* text, const char* name) {
    // For the name java.home, "java.home=/jre" gives "/jre", the bare "java.home" gives "", and
    // "java.home.dir=x" gives null because a '.' follows the name. The result points into text and
    // is not a new allocation.
    size_t length = strlen(name);
    if (strncmp(text, name, length) != 0) {
        return nullptr;
    }
    if (text[length] == '\0') {
        return text + length;
    }
    return text[length] == '=' ? text + length + 1 : nullptr;
}

// The last match wins, as the loop runs on after a hit. The result points into the caller's
// property text and lives only as long as that does; a null array counts as empty.
const char* findPropertyValue(char** properties, const char* name) {
    const char* found = nullptr;
    for (char** text = properties; text != nullptr && *text != nullptr; text++) {
        const char* value = propertyValue(*text, name);
        if (value != nullptr) {
            found = value;
        }
    }
    return found;
}

// Splits at ';' and joins with separator, leaving out entries that contain the separator
// themselves. With ':' the path "c:a.jar;b.jar;;d.jar" becomes "b.jar::d.jar": the drive entry
// goes, the empty one stays. The caller frees the result, which is "" when no entry is kept.
char* translateClassPath(const char* classPath, char separator) {
    // The input's length is enough, since each separator written stands for a ';' that was read.
    char* result = static_cast<char*>(malloc(strlen(classPath) + 1));
    if (result == nullptr) {
        return nullptr;
    }
    char* end = result;
    const char* entry = classPath;
    // A flag is needed because an empty first entry writes nothing yet still counts: ";a.jar"
    // becomes ":a.jar", while a dropped first entry leaves no separator behind.
    bool first = true;
    for (;;) {
        size_t length = strcspn(entry, ";");
        bool expressible = separator == ';' || memchr(entry, separator, length) == nullptr;
        if (expressible) {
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
    char* option = static_cast<char*>(malloc(prefixLength + textLength + 1));
    if (option == nullptr) {
        return -1;
    }
    memcpy(option, prefix, prefixLength);
    memcpy(option + prefixLength, text, textLength + 1);
    int result = addVmOption(list, option, nullptr);
    free(option);
    return result;
}

// A null class path adds nothing, but an empty one still adds "-Djava.class.path=" with no value.
static int addClassPath(const JDK1_1InitArgs* args, char separator, VmOptionList* list) {
    if (args->classpath == nullptr) {
        return 0;
    }
    char* classPath = translateClassPath(args->classpath, separator);
    if (classPath == nullptr) {
        return -1;
    }
    int result = addPrefixedVmOption(list, "-Djava.class.path=", classPath);
    free(classPath);
    return result;
}

// java.home only names where the VM lives, and java.compiler has no
// modern meaning except that "" or NONE asks for the interpreter alone;
// the last java.compiler text decides.
static int addProperties(char** properties, VmOptionList* list) {
    bool interpreterOnly = false;
    for (char** text = properties; text != nullptr && *text != nullptr; text++) {
        if (propertyValue(*text, "java.home") != nullptr) {
            continue;
        }
        const char* compiler = propertyValue(*text, "java.compiler");
        if (compiler != nullptr) {
            // Assigned afresh each time, so NONE followed by another compiler name ends as false.
            // The comparison is case-sensitive.
            interpreterOnly = compiler[0] == '\0' || strcmp(compiler, "NONE") == 0;
            continue;
        }
        // The text goes over whole, "a=b" as "-Da=b", and repeated names are all passed in their
        // given order.
        if (addPrefixedVmOption(list, "-D", *text) != 0) {
            return -1;
        }
    }
    return interpreterOnly ? addVmOption(list, "-Xint", nullptr) : 0;
}

// A modern thread has one stack for Java and native frames alike, so it
// gets the larger of the two sizes.
static int addStackSize(const JDK1_1InitArgs* args, VmOptionList* list) {
    // With 131072 native and 409600 Java the option is -Xss409600, in bytes as there is no unit
    // suffix. Zero or negative sizes add nothing.
    jint size =
        args->nativeStackSize > args->javaStackSize ? args->nativeStackSize : args->javaStackSize;
    return size > 0 ? addFormattedVmOption(list, "-Xss%ld", static_cast<long>(size)) : 0;
}

// Each size is judged alone; a minimum above the maximum is passed on as given.
static int addHeapSizes(const JDK1_1InitArgs* args, VmOptionList* list) {
    if (args->minHeapSize > 0 &&
        addFormattedVmOption(list, "-Xms%ld", static_cast<long>(args->minHeapSize)) != 0) {
        return -1;
    }
    if (args->maxHeapSize > 0 &&
        addFormattedVmOption(list, "-Xmx%ld", static_cast<long>(args->maxHeapSize)) != 0) {
        return -1;
    }
    return 0;
}

// Each option is appended only when its field departs from the default, so -1 here means a failed
// append. A verifyMode other than 0 or 2 adds nothing.
static int addSwitches(const JDK1_1InitArgs* args, VmOptionList* list) {
    // Mode 1, remote classes only, is the VM's own default.
    if (args->verifyMode == 0 && addVmOption(list, "-Xverify:none", nullptr) != 0) {
        return -1;
    }
    if (args->verifyMode == 2 && addVmOption(list, "-Xverify:all", nullptr) != 0) {
        return -1;
    }
    if (args->enableClassGC == 0 && addVmOption(list, "-Xnoclassgc", nullptr) != 0) {
        return -1;
    }
    if (args->enableVerboseGC != 0 && addVmOption(list, "-verbose:gc", nullptr) != 0) {
        return -1;
    }
    if (args->verbose != 0 && addVmOption(list, "-verbose:class", nullptr) != 0) {
        return -1;
    }
    return 0;
}

// Only a fraction from 0 to 1 is a ratio (a NaN is none).
static int addFreeRatio(const char* name, float reported, float adopted, VmOptionList* list) {
    // The range test is negated as a whole because each comparison with a NaN is false; testing
    // for below 0 or above 1 instead would let a NaN through to lround.
    if (adopted == reported || !(adopted >= 0.0f && adopted <= 1.0f)) {
        return 0;
    }
    // 0.35f is slightly below 0.35, so the product is about 34.9999994. Rounding gives 35 where a
    // plain cast would give 34.
    long percent = lround(adopted * 100.0);
    return addFormattedVmOption(list, "-XX:%s=%ld", name, percent);
}

// The expansion sizes have no modern counterpart and are never passed.
static int addHeapTuning(const HeapOptions* reported, const HeapOptions* adopted,
                         VmOptionList* list) {
    if (addFreeRatio("MinHeapFreeRatio", reported->minf, adopted->minf, list) != 0) {
        return -1;
    }
    return addFreeRatio("MaxHeapFreeRatio", reported->maxf, adopted->maxf, list);
}

// For these options the string is only the hook's name; the function's address travels in
// extraInfo.
static int addHooks(const JDK1_1InitArgs* args, VmOptionList* list) {
    if (args->vfprintf != nullptr &&
        addVmOption(list, "vfprintf", reinterpret_cast<void*>(args->vfprintf)) != 0) {
        return -1;
    }
    if (args->exit != nullptr &&
        addVmOption(list, "exit", reinterpret_cast<void*>(args->exit)) != 0) {
        return -1;
    }
    if (args->abort != nullptr &&
        addVmOption(list, "abort", reinterpret_cast<void*>(args->abort)) != 0) {
        return -1;
    }
    return 0;
}

int translateInitArgs(const JDK1_1InitArgs* args, const HeapOptions* reported,
                      const HeapOptions* adopted, char separator, VmOptionList* list) {
    // The || chain runs left to right and stops at the first failure, so it also fixes the order
    // of the options in the list.
    if (addClassPath(args, separator, list) != 0 || addProperties(args->properties, list) != 0 ||
        addStackSize(args, list) != 0 || addHeapSizes(args, list) != 0 ||
        addSwitches(args, list) != 0 || addHeapTuning(reported, adopted, list) != 0 ||
        addHooks(args, list) != 0) {
        return -1;
    }
    return 0;
}
