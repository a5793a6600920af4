// Version texts of the registry: splitVersion against the accepted forms
// digits.digits and digits.digits.alnum, nothing before or after, and
// joinVersion putting major and minor back together.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "discovery/discovery.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"

// Splits the input text twice, once with a plain left-to-right scan written here and once with
// splitVersion, and aborts when the two disagree. The scan measures a run of digits, a dot, a
// second run and perhaps a third part, and gives up at the first thing out of place. The code
// under test runs between the start and stop of allocation tracking, and its blocks are released
// after the checks have read them.
static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

static bool isAsciiAlnum(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the run of bytes from at that pass test.
static size_t runLength(const std::string& text, size_t at, bool (*test)(char)) {
    size_t end = at;
    while (end < text.size() && test(text[end]))
        end++;
    return end - at;
}

// The text fields mean something only when wellFormed is true: a refusal late in the scan leaves
// major and minor already filled in.
struct ReferenceVersion {
    bool wellFormed;
    std::string major, minor, micro;
    bool hasMicro;
};

static ReferenceVersion referenceSplit(const std::string& text) {
    ReferenceVersion version = {false, "", "", "", false};
    size_t majorLength = runLength(text, 0, isDigit);
    if (majorLength == 0 || majorLength == text.size() || text[majorLength] != '.')
        return version;
    size_t minorAt = majorLength + 1;
    size_t minorLength = runLength(text, minorAt, isDigit);
    // "1." ends here: minorAt equals the text's size, so the run is empty.
    if (minorLength == 0)
        return version;
    version.major = text.substr(0, majorLength);
    version.minor = text.substr(minorAt, minorLength);
    size_t after = minorAt + minorLength;
    if (after == text.size()) {
        version.wellFormed = true;
        return version;
    }
    if (text[after] != '.')
        return version;
    size_t microLength = runLength(text, after + 1, isAsciiAlnum);
    // The run must reach the end of the text. In "1.8.0_1" it starts at 4 and stops at the
    // underscore after one character, and 4 + 1 is not 7, so the text is refused.
    if (microLength == 0 || after + 1 + microLength != text.size())
        return version;
    version.micro = text.substr(after + 1);
    version.hasMicro = true;
    version.wellFormed = true;
    return version;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = leadingText(data, size);
    ReferenceVersion expected = referenceSplit(text);

    // A micro that splitVersion does not set stays NULL, which the check for two-part versions
    // relies on.
    char *major = NULL, *minor = NULL, *micro = NULL;
    startTrackingAllocations();
    int result = splitVersion(text.c_str(), &major, &minor, &micro);
    char* joined = result == 0 ? joinVersion(major, minor) : NULL;
    stopTrackingAllocations();

    fuzzRequire((result == 0) == expected.wellFormed, "accepted differently", text);
    if (result == 0) {
        fuzzRequire(major != NULL && expected.major == major, "major differs", text);
        fuzzRequire(minor != NULL && expected.minor == minor, "minor differs", text);
        if (expected.hasMicro)
            fuzzRequire(micro != NULL && expected.micro == micro, "micro differs", text);
        else
            fuzzRequire(micro == NULL, "micro where there is none", text);
        fuzzRequire(joined != NULL && expected.major + "." + expected.minor == joined,
                    "joined differs", text);
    }
    releaseTrackedAllocations();
    return 0;
}
