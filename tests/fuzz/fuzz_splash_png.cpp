// Any bytes as a splash image: the first byte chooses whether the chunks'
// CRCs are made true first, so that inputs reach the header, palette and
// image data rather than stopping at the checksum. An accepted image lies
// within the limits, comes from a file with the signature, IHDR first and
// an IEND, and the same bytes read twice give the same pixels.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "splash/splash.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"

static uint32_t bigEndianAt(const unsigned char* bytes) {
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

// Rewrites the CRC of each whole chunk after the signature.
static void makeCrcsTrue(std::vector<unsigned char>* file) {
    size_t at = 8;
    while (at + 12 <= file->size()) {
        uint32_t length = bigEndianAt(file->data() + at);
        if (length > file->size() - at - 12)
            return;
        uint32_t crc = (uint32_t)crc32(0L, file->data() + at + 4, length + 4);
        unsigned char* place = file->data() + at + 8 + length;
        for (int index = 0; index < 4; index++)
            place[index] = (unsigned char)(crc >> (24 - 8 * index));
        at += 12 + length;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::vector<unsigned char> file(data + 1, data + size);
    if (data[0] & 1)
        makeCrcsTrue(&file);

    SplashPixels first, second;
    startTrackingAllocations();
    int result = decodeSplashPng(file.data(), file.size(), &first);
    int again = decodeSplashPng(file.data(), file.size(), &second);
    stopTrackingAllocations();

    fuzzRequire(result == again, "the same bytes read differently");
    if (result != 0) {
        fuzzRequire(first.rgba == nullptr && first.width == 0, "a refused image left pixels");
    } else {
        fuzzRequire(file.size() >= 8 + 25 + 12 && memcmp(file.data() + 12, "IHDR", 4) == 0,
                    "accepted without IHDR first");
        fuzzRequire(memmem(file.data(), file.size(), "IEND", 4) != nullptr,
                    "accepted without IEND");
        fuzzRequire(first.width >= 1 && first.height >= 1 && first.width <= SPLASH_MAX_SIDE &&
                        first.height <= SPLASH_MAX_SIDE &&
                        (uint64_t)first.width * first.height <= SPLASH_MAX_PIXELS,
                    "sides past the limits");
        fuzzRequire(first.width == bigEndianAt(file.data() + 16) &&
                        first.height == bigEndianAt(file.data() + 20),
                    "sides not the header's");
        fuzzRequire(second.width == first.width && second.height == first.height &&
                        memcmp(first.rgba, second.rgba, (size_t)first.width * first.height * 4) ==
                            0,
                    "the same bytes gave other pixels");
    }
    releaseTrackedAllocations();
    return 0;
}
