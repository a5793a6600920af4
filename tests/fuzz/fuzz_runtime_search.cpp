// The runtime search's readers over any bytes: a release file's
// JAVA_VERSION, a registry key or folder name as a version text, a VM
// library's header, and %NAME% in an options-file line.
//
// Input: one byte choosing the reader, then its text. Version texts are
// checked against a reference written from the rules: the first run of
// digits, or after "1." the next one, between 2 and 999.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "adapter/class_data_cache/class_data_cache.h"
#include "adapter/runtime_search/runtime_search.h"
#include "adapter/user_options/user_options.h"
#include "tests/fuzz/fuzz_support.h"

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number of the digits from start (its end in *end); -1 above 999.
static long numberAt(const std::string& text, size_t start, size_t* end) {
    *end = start;
    while (*end < text.size() && isDigit(text[*end]))
        (*end)++;
    std::string digits = text.substr(start, *end - start);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits.size() > 3 ? -1 : digits.empty() ? 0 : strtol(digits.c_str(), nullptr, 10);
}

// -1 for no version.
static int referenceVersion(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && !isDigit(text[start]))
        start++;
    if (start == text.size())
        return -1;
    size_t end = 0;
    long value = numberAt(text, start, &end);
    if (value == 1 && end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1]))
        value = numberAt(text, end + 1, &end);
    return value >= 2 ? static_cast<int>(value) : -1;
}

static void checkVersionText(const std::string& text) {
    int version = -7;
    int result = parseJavaVersionText(text.c_str(), &version);
    int expected = referenceVersion(text);
    fuzzRequire((result == 0) == (expected > 0), "read a version differently", text);
    fuzzRequire(result != 0 || version == expected, "a different version", text);
}

static void checkRelease(const std::string& text) {
    int version = -7;
    if (parseReleaseVersion(text.c_str(), &version) == 0)
        fuzzRequire(version >= 0, "a negative release version", text);
}

static void checkHeader(const uint8_t* data, size_t size) {
    VmLibraryKind kind = {-1, -1};
    if (parseVmLibraryHeader(data, size, &kind) == 0) {
        fuzzRequire(kind.bits == 32 || kind.bits == 64, "a width that is neither",
                    std::string(reinterpret_cast<const char*>(data), size));
        fuzzRequire(size >= 20, "a header read from too few bytes",
                    std::string(reinterpret_cast<const char*>(data), size));
    }
}

static void checkNames(const std::string& text) {
    char* expanded = nullptr;
    char* missing = nullptr;
    int result = expandEnvironmentNames(text.c_str(), &expanded, &missing);
    fuzzRequire(result >= 0, "expanding failed with memory to spare", text);
    fuzzRequire(result == 0 || (missing != nullptr && missing[0] != '\0' && expanded == nullptr),
                "an unset name not told", text);
    free(missing);
    // Without a %NAME% the text stays as it is.
    if (result == 0 && expanded == nullptr) {
        for (const char* at = strchr(text.c_str(), '%'); at != nullptr; at = strchr(at + 1, '%')) {
            size_t length = strspn(at + 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789_");
            bool name = length > 0 && !isDigit(at[1]) && at[1 + length] == '%';
            fuzzRequire(!name, "a name left unexpanded", text);
        }
    }
    free(expanded);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string text = leadingText(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        checkVersionText(text);
        break;
    case 1:
        checkRelease(text);
        break;
    case 2:
        checkHeader(data + 1, size - 1);
        break;
    default:
        checkNames(text);
        break;
    }
    return 0;
}
