// Reading back the screen an X server keeps in a file (Xvfb -fbdir).
#ifndef TESTS_SUPPORT_FRAMEBUFFER_H
#define TESTS_SUPPORT_FRAMEBUFFER_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// The screen Xvfb keeps in its framebuffer file (X window dump format):
// the colour at x, y as 0xRRGGBB, or -1 when the file does not read.
inline long framebufferPixel(const std::string& dump, int x, int y) {
    if (dump.size() < 100)
        return -1;
    const unsigned char* bytes = (const unsigned char*)dump.data();
    // The header's fields are 32-bit in either order: version 7 tells.
    bool bigEndian = bytes[7] == 7;
    auto field = [&](int index) {
        const unsigned char* at = bytes + 4 * index;
        return bigEndian ? (uint32_t)at[0] << 24 | at[1] << 16 | at[2] << 8 | at[3]
                         : (uint32_t)at[3] << 24 | at[2] << 16 | at[1] << 8 | at[0];
    };
    uint32_t headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11);
    uint32_t lineBytes = field(12), redMask = field(14), greenMask = field(15),
             blueMask = field(16), colours = field(19);
    size_t offset = headerSize + 12u * colours + (size_t)y * lineBytes + (size_t)x * 4;
    if (bitsPerPixel != 32 || offset + 4 > dump.size())
        return -1;
    const unsigned char* at = bytes + offset;
    uint32_t value = byteOrder != 0 ? (uint32_t)at[0] << 24 | at[1] << 16 | at[2] << 8 | at[3]
                                    : (uint32_t)at[3] << 24 | at[2] << 16 | at[1] << 8 | at[0];
    auto channel = [&](uint32_t mask) {
        int shift = __builtin_ctz(mask);
        return (value & mask) >> shift;
    };
    return (long)(channel(redMask) << 16 | channel(greenMask) << 8 | channel(blueMask));
}

#endif
