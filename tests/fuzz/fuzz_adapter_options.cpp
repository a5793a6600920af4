// The adapter's translation of a JNI 1.1 launch into a modern VM's option
// strings, for any init record, properties, class path and heap records.
//
// Input: the separator choice, the numeric fields and both heap records,
// then NUL-separated texts: the class path first, then the properties.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter/vm_options.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"

// Reads the next bytes of the input as a value; zeros once it runs out.
struct InputReader {
    const uint8_t* data;
    size_t size;
};

template <typename Value> static Value take(InputReader* input) {
    Value value = {};
    size_t length = input->size < sizeof value ? input->size : sizeof value;
    memcpy(&value, input->data, length);
    input->data += length, input->size -= length;
    return value;
}

static std::vector<std::string> textsOf(InputReader* input) {
    std::vector<std::string> texts;
    while (input->size > 0) {
        size_t length = strnlen((const char*)input->data, input->size);
        texts.emplace_back((const char*)input->data, length);
        size_t used = length < input->size ? length + 1 : length;
        input->data += used, input->size -= used;
    }
    return texts;
}

// The ;-separated entries that the separator does not occur in, joined
// with it.
static std::string referenceClassPath(const std::string& classPath, char separator) {
    std::string joined;
    bool first = true;
    size_t start = 0;
    for (;;) {
        size_t end = classPath.find(';', start);
        std::string entry = classPath.substr(start, end == std::string::npos ? end : end - start);
        if (separator == ';' || entry.find(separator) == std::string::npos) {
            joined += (first ? "" : std::string(1, separator)) + entry;
            first = false;
        }
        if (end == std::string::npos)
            return joined;
        start = end + 1;
    }
}

// An entry whose last part is "*" stands for the jars of a directory,
// which depend on the file system; the unit and real-VM tests pin those.
static bool holdsWildcardEntry(const std::string& classPath) {
    size_t start = 0;
    for (;;) {
        size_t end = classPath.find(';', start);
        std::string entry = classPath.substr(start, end == std::string::npos ? end : end - start);
        size_t length = entry.size();
        if (length > 0 && entry[length - 1] == '*' &&
            (length == 1 || entry[length - 2] == '/' || entry[length - 2] == '\\'))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

static bool namesProperty(const std::string& text, const char* name) {
    size_t length = strlen(name);
    return text.compare(0, length, name) == 0 && (text.size() == length || text[length] == '=');
}

static void checkOptions(const VmOptionList& list, const std::vector<std::string>& properties,
                         const std::string* classPath, char separator) {
    size_t option = 0;
    for (int index = 0; index < list.count; index++)
        fuzzRequire(list.items[index].optionString != NULL, "an option without its text");
    if (classPath != NULL) {
        std::string first = list.count > 0 ? list.items[0].optionString : "";
        if (holdsWildcardEntry(*classPath))
            fuzzRequire(first.compare(0, 18, "-Djava.class.path=") == 0, "no class path option");
        else
            fuzzRequire(first == "-Djava.class.path=" + referenceClassPath(*classPath, separator),
                        "class path translated differently");
        option = 1;
    }
    // Every property but java.home and java.compiler, in order, as -D.
    for (const std::string& text : properties) {
        if (namesProperty(text, "java.home") || namesProperty(text, "java.compiler"))
            continue;
        fuzzRequire(option < (size_t)list.count && "-D" + text == list.items[option].optionString,
                    "a property was not passed as it stood");
        option++;
    }
    for (; option < (size_t)list.count; option++) {
        const char* text = list.items[option].optionString;
        fuzzRequire(strncmp(text, "-D", 2) != 0, "a -D option that no property asked for");
        int percent;
        if (sscanf(text, "-XX:%*[A-Za-z]=%d", &percent) == 1)
            fuzzRequire(percent >= 0 && percent <= 100, "a free ratio outside 0 to 100");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input = {data, size};
    char separator = take<uint8_t>(&input) & 1 ? ';' : ':';
    JDK1_1InitArgs args;
    fillDefaultInitArgs(&args);
    args.nativeStackSize = take<jint>(&input);
    args.javaStackSize = take<jint>(&input);
    args.minHeapSize = take<jint>(&input);
    args.maxHeapSize = take<jint>(&input);
    args.verifyMode = take<jint>(&input);
    args.enableClassGC = take<jint>(&input);
    args.enableVerboseGC = take<jint>(&input);
    args.verbose = take<jint>(&input);
    HeapOptions reported = take<HeapOptions>(&input), adopted = take<HeapOptions>(&input);

    std::vector<std::string> texts = textsOf(&input);
    std::string classPath = texts.empty() ? "" : texts[0];
    std::vector<std::string> properties(texts.size() > 1 ? texts.begin() + 1 : texts.end(),
                                        texts.end());
    std::vector<char*> propertyArray;
    for (std::string& text : properties)
        propertyArray.push_back(text.data());
    propertyArray.push_back(NULL);
    args.classpath = texts.empty() ? NULL : classPath.data();
    args.properties = propertyArray.data();

    VmOptionList list = {0, 0, NULL};
    startTrackingAllocations();
    int result = translateInitArgs(&args, &reported, &adopted, separator, &list);
    stopTrackingAllocations();
    fuzzRequire(result == 0, "the translation failed with memory to spare");
    checkOptions(list, properties, texts.empty() ? NULL : &classPath, separator);
    releaseTrackedAllocations();
    return 0;
}
