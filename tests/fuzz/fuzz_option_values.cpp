// Size and fraction values of the launch options, against a reference
// written from the rules rather than from the parser: strtol-like reading,
// k and m suffixes that must end the text, sizes whose true value exceeds
// 32 bits refused, negative ones kept at the lowest 32-bit value, and
// decimal-only fractions narrowed to float.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <string>

#include "bridge/jni11.h"
#include "cmdline/cmdline.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"

static bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the digits of a number start: after white space and one sign.
static size_t skipSpaceAndSign(const std::string& text, bool* negative) {
    size_t at = 0;
    while (at < text.size() && isCSpace(text[at]))
        at++;
    *negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        at++;
    return at;
}

// The true value in 64 bits, with magnitudes capped well beyond anything a
// suffix can bring back into range; -1 when too large or malformed.
static int32_t referenceSize(const std::string& text) {
    bool negative;
    size_t at = skipSpaceAndSign(text, &negative);
    int64_t magnitude = 0;
    size_t end = at;
    while (end < text.size() && isDigit(text[end])) {
        magnitude = magnitude * 10 + (text[end] - '0');
        if (magnitude > 4294967296LL)
            magnitude = 4294967296LL;
        end++;
    }
    // Without digits nothing was read, not even the space or the sign.
    if (end == at)
        end = 0;
    int64_t value = negative ? -magnitude : magnitude;
    if (end == text.size())
        return value > INT32_MAX ? -1 : value < INT32_MIN ? INT32_MIN : (int32_t)value;
    int64_t factor = 0;
    if (text[end] == 'k' || text[end] == 'K')
        factor = 1024;
    if (text[end] == 'm' || text[end] == 'M')
        factor = 1048576;
    if (factor == 0 || end + 1 != text.size())
        return -1;
    int64_t scaled = value * factor;
    return scaled > INT32_MAX ? -1 : scaled < INT32_MIN ? INT32_MIN : (int32_t)scaled;
}

// A fraction the reference knows exactly, or a reading out of the double
// range (huge, or too small), where only "0 or not stored" can be said.
struct ReferenceFraction {
    bool exact;
    float value;
};

static ReferenceFraction referenceFraction(const std::string& text) {
    bool negative;
    size_t at = skipSpaceAndSign(text, &negative);
    bool startsNumber =
        at < text.size() &&
        (isDigit(text[at]) || (text[at] == '.' && at + 1 < text.size() && isDigit(text[at + 1])));
    if (!startsNumber)
        return {true, 0.0f};
    double number = 0.0;
    std::from_chars_result read = std::from_chars(text.data() + at, text.data() + text.size(),
                                                  number, std::chars_format::general);
    if (read.ec != std::errc())
        return {false, 0.0f};
    return {true, (float)(negative ? -number : number)};
}

static HeapOptions heapOptions;

// Applies one option entry as the parser does and returns the arguments.
static void applyOption(const std::string& entry, JDK1_1InitArgs* args) {
    std::string copy = entry;
    char* entries[] = {copy.data(), NULL};
    char** cursor = entries;
    LaunchSettings settings = {args, &heapOptions, {}};
    startTrackingAllocations();
    int result = applyLaunchOption(&cursor, &settings);
    stopTrackingAllocations();
    releaseTrackedAllocations();
    fuzzRequire(result == 0 && cursor == entries, "option refused or value taken", entry);
}

static void checkSizes(const std::string& text) {
    int32_t expected = referenceSize(text);
    fuzzRequire(parseSizeValue(text.c_str()) == expected, "size differs", text);

    const jint untouched = -7;
    JDK1_1InitArgs args = {};
    args.maxHeapSize = args.nativeStackSize = untouched;
    applyOption("-mx" + text, &args);
    applyOption("-ss" + text, &args);
    jint heap = expected >= 1000 ? expected : untouched;
    fuzzRequire(args.maxHeapSize == heap && args.nativeStackSize == heap, "heap or stack size",
                text);

    heapOptions.maxe = untouched;
    applyOption("-maxe" + text, &args);
    fuzzRequire(heapOptions.maxe == (expected >= 0 ? expected : untouched), "expansion", text);
}

static void checkFraction(const std::string& text) {
    const float untouched = -2.0f;
    heapOptions.maxf = untouched;
    JDK1_1InitArgs args = {};
    applyOption("-maxf" + text, &args);
    ReferenceFraction expected = referenceFraction(text);
    if (!expected.exact) {
        fuzzRequire(heapOptions.maxf == untouched || heapOptions.maxf == 0.0f,
                    "out-of-range fraction stored", text);
        return;
    }
    bool inRange = expected.value >= 0.0f && expected.value <= 1.0f;
    fuzzRequire(heapOptions.maxf == (inRange ? expected.value : untouched), "fraction differs",
                text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = leadingText(data, size);
    checkSizes(text);
    checkFraction(text);
    return 0;
}
