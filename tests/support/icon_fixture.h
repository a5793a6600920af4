// Icon files made in memory: bitmap and PNG images of any size, put
// together in a .ico directory, so tests can make good and bad icons.
#ifndef TESTS_SUPPORT_ICON_FIXTURE_H
#define TESTS_SUPPORT_ICON_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace icons {

// bytes little-endian bytes of value; past the fourth they are zero.
inline void putLittle(std::string* out, uint32_t value, int bytes) {
    for (int index = 0; index < bytes; index++)
        out->push_back(index < 4 ? (char)(value >> (8 * index)) : '\0');
}

inline void putBig32(std::string* out, uint32_t value) {
    for (int index = 3; index >= 0; index--)
        out->push_back((char)(value >> (8 * index)));
}

inline uint32_t crc32Of(const std::string& data) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 1 ? crc >> 1 ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    putBig32(&chunk, (uint32_t)data.size());
    chunk += type + data;
    putBig32(&chunk, crc32Of(type + data));
    return chunk;
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline std::string storedZlib(const std::string& data) {
    std::string out = "\x78\x01";
    size_t at = 0;
    do {
        size_t take = data.size() - at > 65535 ? 65535 : data.size() - at;
        out.push_back(at + take == data.size() ? 1 : 0);
        putLittle(&out, (uint32_t)take, 2);
        putLittle(&out, (uint32_t)~take & 0xffff, 2);
        out += data.substr(at, take);
        at += take;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(&out, b << 16 | a);
    return out;
}

// An RGBA PNG of one colour; extra chunks go before the image data.
inline std::string png(uint32_t width, uint32_t height, uint32_t rgba,
                       const std::string& extraChunks = "") {
    std::string header;
    putBig32(&header, width);
    putBig32(&header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string pixels;
    for (uint32_t row = 0; row < height; row++) {
        pixels.push_back(0); // no filter
        for (uint32_t column = 0; column < width; column++)
            putBig32(&pixels, rgba);
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extraChunks +
           pngChunk("IDAT", storedZlib(pixels)) + pngChunk("IEND", "");
}

// A 32-bit device-independent bitmap as icons hold it: the colour plane
// of one BGRA colour, then an all-visible mask.
inline std::string bitmap(uint32_t width, uint32_t height, uint32_t bgra) {
    std::string out;
    putLittle(&out, 40, 4);
    putLittle(&out, width, 4);
    putLittle(&out, 2 * height, 4);
    putLittle(&out, 1, 2);
    putLittle(&out, 32, 2);
    out += std::string(24, '\0');
    for (uint32_t pixel = 0; pixel < width * height; pixel++)
        putLittle(&out, bgra, 4);
    out += std::string((size_t)height * ((width + 31) / 32 * 4), '\0');
    return out;
}

struct Image {
    uint32_t width;
    uint32_t height;
    std::string data;
    uint16_t bitCount = 32;
};

// The .ico file of the images, in order, data right after the directory.
inline std::string iconFile(const std::vector<Image>& images) {
    std::string out;
    putLittle(&out, 0, 2);
    putLittle(&out, 1, 2);
    putLittle(&out, (uint32_t)images.size(), 2);
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    std::string data;
    for (const Image& image : images) {
        out.push_back((char)(image.width & 0xff));
        out.push_back((char)(image.height & 0xff));
        out.push_back(0);
        out.push_back(0);
        putLittle(&out, 1, 2);
        putLittle(&out, image.bitCount, 2);
        putLittle(&out, (uint32_t)image.data.size(), 4);
        putLittle(&out, offset + (uint32_t)data.size(), 4);
        data += image.data;
    }
    return out + data;
}

// The icon most tests set: a 16x16 bitmap and a 32x32 PNG.
inline std::string twoImageIcon() {
    return iconFile({{16, 16, bitmap(16, 16, 0xff0000ff)}, {32, 32, png(32, 32, 0x00ff00ff)}});
}

} // namespace icons

#endif
