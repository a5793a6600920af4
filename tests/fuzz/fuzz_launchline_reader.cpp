// launchline on arbitrary file contents: finding the field, the PE checks,
// and storing a line, which may change nothing but the field and the PE
// checksum. The line stored is the input's own leading text, so lines that
// hold the marker are tried too.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "tests/support/os_stand_in.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"

static const unsigned char marker[EMBEDDED_MARKER_SIZE] = EMBEDDED_MARKER_TEXT;

// Markers with a whole field after them, and where the first field starts.
static int referenceFieldCount(const uint8_t* data, size_t size, size_t* firstField) {
    int count = 0;
    const size_t record = EMBEDDED_MARKER_SIZE + EMBEDDED_COMMAND_LINE_SIZE;
    for (size_t at = 0; size >= record && at <= size - record; at++)
        if (memcmp(data + at, marker, EMBEDDED_MARKER_SIZE) == 0 && count++ == 0)
            *firstField = at + EMBEDDED_MARKER_SIZE;
    return count;
}

static void silenceMessages(const char*, const char*) {}

// The explanation is written, so its printing runs too, and thrown away.
// The stream and its buffer are set up before any input, so releasing an
// input's allocations never takes them.
static FILE* explanationSink;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char buffer[BUFSIZ];
    explanationSink = fopen("/dev/null", "w");
    if (explanationSink == NULL || setvbuf(explanationSink, buffer, _IOFBF, sizeof buffer) != 0)
        abort();
    return 0;
}

// Every byte outside the field and the checksum is as it was.
static void checkOnlyFieldChanged(const std::vector<uint8_t>& before,
                                  const std::vector<uint8_t>& after, size_t field, int hasChecksum,
                                  size_t checksum) {
    for (size_t at = 0; at < before.size(); at++) {
        bool inField = at >= field && at < field + EMBEDDED_COMMAND_LINE_SIZE;
        bool inChecksum = hasChecksum && at >= checksum && at < checksum + 4;
        if (!inField && !inChecksum)
            fuzzRequire(before[at] == after[at], "a byte outside the field changed");
    }
}

static uint32_t checksumAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return (uint32_t)bytes[offset] | (uint32_t)bytes[offset + 1] << 8 |
           (uint32_t)bytes[offset + 2] << 16 | (uint32_t)bytes[offset + 3] << 24;
}

static void checkStamped(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                         size_t field, const char* line, size_t length) {
    size_t checksum = 0;
    int hasChecksum = findPeChecksum(before.data(), before.size(), &checksum) == 0;
    checkOnlyFieldChanged(before, after, field, hasChecksum, checksum);
    fuzzRequire(memcmp(after.data() + field, line, length) == 0, "the line is not in the field");
    for (size_t at = field + length; at < field + EMBEDDED_COMMAND_LINE_SIZE; at++)
        fuzzRequire(after[at] == 0, "the field is not zero-padded");
    size_t foundAgain = 0;
    fuzzRequire(countLineFields(after.data(), after.size(), &foundAgain) == 1 &&
                    foundAgain == field,
                "the stamped field cannot be found again");
    if (hasChecksum && checksumAt(before, checksum) != 0)
        fuzzRequire(checksumAt(after, checksum) ==
                        computePeChecksum(after.data(), after.size(), checksum),
                    "the PE checksum is stale");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hostSetMessageBoxHook(silenceMessages);
    size_t field = 0, expectedField = 0;
    int fields = countLineFields(data, size, &field);
    int expected = referenceFieldCount(data, size, &expectedField);
    fuzzRequire(fields == expected && (fields == 0 || field == expectedField),
                "fields counted differently");
    hasPeCertificateTable(data, size);
    if (fields != 1)
        return 0;
    if (isWellFormedField(data + field)) {
        // The parser behind it keeps what it allocates, as in the launcher.
        startTrackingAllocations();
        explainLine((const char*)data + field, explanationSink);
        stopTrackingAllocations();
        releaseTrackedAllocations();
    }

    std::string line = leadingText(
        data, size < EMBEDDED_COMMAND_LINE_SIZE ? size : EMBEDDED_COMMAND_LINE_SIZE - 1);
    std::vector<uint8_t> before(data, data + size), image(data, data + size);
    FileBytes file = {image.data(), image.size()};
    int force = size > 0 && (data[size - 1] & 1);
    size_t checksum = 0;
    size_t record = field - EMBEDDED_MARKER_SIZE;
    bool checksumInField = findPeChecksum(data, size, &checksum) == 0 && checksum + 4 > record &&
                           checksum < field + EMBEDDED_COMMAND_LINE_SIZE;
    int stamped = stampImage("input", &file, line.c_str(), line.size(), force);
    fuzzRequire(!(stamped == 0 && checksumInField), "stamped over a checksum inside the field");
    if (stamped == 0)
        checkStamped(before, image, field, line.c_str(), line.size());
    return 0;
}
