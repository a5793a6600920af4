// The PNG reader against images built here from known pixels: each colour
// type and filter read back exactly, and every way a file can be broken
// refused without reading past its bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "splash/splash.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Most significant byte first, as PNG stores its numbers: 3 becomes 0, 0, 0, 3.
void putBigEndian(Bytes* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back((unsigned char)(value >> shift));
}

void putChunk(Bytes* out, const char* type, const Bytes& data) {
    // The length counts the data alone, while the CRC below covers the type and the data. An empty
    // chunk such as IEND thus still takes 12 bytes.
    putBigEndian(out, (uint32_t)data.size());
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out->insert(out->end(), typed.begin(), typed.end());
    putBigEndian(out, (uint32_t)crc32(0L, typed.data(), (uInt)typed.size()));
}

// The 13 bytes of an IHDR chunk. The two zeros in the middle are the compression and filter
// methods, for which PNG defines only 0. The defaults give eight bits a sample and no interlacing,
// and tests override them to build images that must be refused.
Bytes header(uint32_t width, uint32_t height, int colour, int depth = 8, int interlace = 0) {
    Bytes data;
    putBigEndian(&data, width);
    putBigEndian(&data, height);
    data.push_back((unsigned char)depth);
    data.push_back((unsigned char)colour);
    data.push_back(0);
    data.push_back(0);
    data.push_back((unsigned char)interlace);
    return data;
}

Bytes deflated(const Bytes& raw) {
    // compressBound gives the largest size the result could have. compress then sets size to the
    // length really written, and the resize drops the rest, so that no stray bytes follow the
    // stream in IDAT.
    uLongf size = compressBound((uLong)raw.size());
    Bytes out(size);
    compress(out.data(), &size, raw.data(), (uLong)raw.size());
    out.resize(size);
    return out;
}

// Rows of samples, each after its filter byte, filtered as that byte says
// (0 none, 1 sub, 2 up, 3 average, 4 paeth) so the reader must undo it.
Bytes filteredRows(const Bytes& samples, uint32_t rowLength, uint32_t step, int filter) {
    Bytes raw;
    // The height follows from the sample count: 18 samples in rows of 9 make 2 rows.
    size_t rows = samples.size() / rowLength;
    for (size_t y = 0; y < rows; y++) {
        raw.push_back((unsigned char)filter);
        for (uint32_t x = 0; x < rowLength; x++) {
            int value = samples[y * rowLength + x];
            // Left means the same channel one pixel back, hence step rather than 1: for RGB, x = 4
            // looks at x = 1. Neighbours outside the image count as 0. They come from the
            // unfiltered samples, because the reader has already restored those bytes when it
            // needs them.
            int left = x >= step ? samples[y * rowLength + x - step] : 0;
            int up = y > 0 ? samples[(y - 1) * rowLength + x] : 0;
            int upLeft = y > 0 && x >= step ? samples[(y - 1) * rowLength + x - step] : 0;
            // Paeth picks the neighbour nearest to left + up - upLeft, with ties going to left,
            // then up. With left 10, up 20 and upLeft 15 the estimate is 15, so upLeft wins at
            // distance 0. The order of the comparisons must stay, or ties would be filtered
            // differently from how a reader undoes them.
            int estimate = left + up - upLeft;
            int paeth = abs(estimate - left) <= abs(estimate - up) &&
                                abs(estimate - left) <= abs(estimate - upLeft)
                            ? left
                        : abs(estimate - up) <= abs(estimate - upLeft) ? up
                                                                       : upLeft;
            // Indexed by the filter number, so filter must be 0 to 4. The average is taken on
            // ints: 255 and 255 give 255, where a sum kept in a byte would wrap.
            int predicted[] = {0, left, up, (left + up) / 2, paeth};
            // The difference wraps modulo 256: 7 - 255 is stored as 8, and the reader's 8 + 255
            // wraps back to 7.
            raw.push_back((unsigned char)(value - predicted[filter]));
        }
    }
    return raw;
}

// The contents of the chunks that pngFile writes. Nothing is checked here, so a test can combine
// parts that do not belong together.
struct Image {
    Bytes header;
    Bytes palette;
    Bytes transparency;
    // The image data, cut into chunks of this many bytes (0: one chunk).
    Bytes deflated;
    size_t chunkSize;
};

Bytes pngFile(const Image& image) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putChunk(&out, "IHDR", image.header);
    // A chunk the reader has no use for. Its lower-case first letter marks it as optional, so each
    // file built here also tests that such chunks are skipped.
    putChunk(&out, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
    // The palette comes before the transparency and both before the image data, as PNG requires.
    // Empty parts write no chunk at all.
    if (!image.palette.empty())
        putChunk(&out, "PLTE", image.palette);
    if (!image.transparency.empty())
        putChunk(&out, "tRNS", image.transparency);
    // With no image data step is 0, but the loop then never runs, so the file simply has no IDAT
    // chunk.
    size_t step = image.chunkSize != 0 ? image.chunkSize : image.deflated.size();
    for (size_t at = 0; at < image.deflated.size(); at += step) {
        size_t end = std::min(image.deflated.size(), at + step);
        putChunk(&out, "IDAT", Bytes(image.deflated.begin() + at, image.deflated.begin() + end));
    }
    putChunk(&out, "IEND", Bytes());
    return out;
}

int decode(const Bytes& file, SplashPixels* pixels) {
    return decodeSplashPng(file.data(), file.size(), pixels);
}

// A 3 by 2 image of each colour type, with the RGBA it must come out as.
struct ColourCase {
    const char* name;
    int colour;
    // Also the bytes per pixel, as samples are eight bits wide: a row of three pixels is 3 *
    // channels long.
    uint32_t channels;
    Bytes samples;
    Bytes palette;
    // For gray and RGB this is one key colour, two bytes a channel: {0, 128} makes gray 128
    // transparent. For a palette it is one alpha per entry, and entries past its end are opaque,
    // as the third colour in the last case shows.
    Bytes transparency;
    Bytes rgba;
};

// The keyed cases also hold near misses: RGB 1, 2, 4 stays opaque beside the key 1, 2, 3, so all
// channels must match.
const ColourCase colourCases[] = {
    {"gray", 0, 1, {0, 128, 255, 7, 9, 200}, {}, {}, {0,   0,   0,   255, 128, 128, 128, 255,
                                                      255, 255, 255, 255, 7,   7,   7,   255,
                                                      9,   9,   9,   255, 200, 200, 200, 255}},
    {"gray keyed transparent", 0, 1, {0, 128, 255, 128, 9, 1}, {}, {0, 128}, {0,   0,   0,   255,
                                                                              128, 128, 128, 0,
                                                                              255, 255, 255, 255,
                                                                              128, 128, 128, 0,
                                                                              9,   9,   9,   255,
                                                                              1,   1,   1,   255}},
    {"gray with alpha",
     4,
     2,
     {10, 0, 20, 50, 30, 100, 40, 150, 50, 200, 60, 255},
     {},
     {},
     {10, 10, 10, 0,   20, 20, 20, 50,  30, 30, 30, 100,
      40, 40, 40, 150, 50, 50, 50, 200, 60, 60, 60, 255}},
    {"rgb",
     2,
     3,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 0, 0, 0, 90, 80, 70},
     {},
     {},
     {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 250, 251, 252, 255, 0, 0, 0, 255, 90, 80, 70, 255}},
    {"rgb keyed transparent",
     2,
     3,
     {1, 2, 3, 4, 5, 6, 1, 2, 3, 1, 2, 4, 0, 0, 0, 9, 9, 9},
     {},
     {0, 1, 0, 2, 0, 3},
     {1, 2, 3, 0, 4, 5, 6, 255, 1, 2, 3, 0, 1, 2, 4, 255, 0, 0, 0, 255, 9, 9, 9, 255}},
    {"rgba",
     6,
     4,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
     {},
     {},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    {"palette with alpha for some entries",
     3,
     1,
     {0, 1, 2, 2, 1, 0},
     {10, 20, 30, 40, 50, 60, 70, 80, 90},
     {0, 128},
     {10, 20, 30, 0,   40, 50, 60, 128, 70, 80, 90, 255,
      70, 80, 90, 255, 40, 50, 60, 128, 10, 20, 30, 0}},
};

// Runs every colour case through all five filters. The expected pixels do not depend on the
// filter, so a difference between filters points at how the reader undoes them.
TEST(SplashPng, EachColourTypeAndFilterReadsBackItsPixels) {
    for (const ColourCase& item : colourCases) {
        for (int filter = 0; filter <= 4; filter++) {
            SCOPED_TRACE(std::string(item.name) + ", filter " + std::to_string(filter));
            Bytes raw = filteredRows(item.samples, 3 * item.channels, item.channels, filter);
            // Cut into small chunks: inflate must carry on across them.
            Image image = {header(3, 2, item.colour), item.palette, item.transparency,
                           deflated(raw), filter == 2 ? 5u : 0u};
            SplashPixels pixels;
            // Stops at a failed decode, since the checks below read 24 bytes through pixels.rgba
            // (3 by 2 pixels of 4 bytes).
            ASSERT_EQ(0, decode(pngFile(image), &pixels));
            EXPECT_EQ(3u, pixels.width);
            EXPECT_EQ(2u, pixels.height);
            EXPECT_EQ(item.rgba, Bytes(pixels.rgba, pixels.rgba + 24));
            releaseSplashPixels(&pixels);
        }
    }
}

// One flat gray, unfiltered and in a single IDAT chunk, for tests that care about the file's
// structure and not its pixels.
Image grayImage(uint32_t width, uint32_t height) {
    Bytes samples(width * height, 77);
    return {header(width, height, 0), {}, {}, deflated(filteredRows(samples, width, 1, 0)), 0};
}

TEST(SplashPng, EveryCutShortFileIsRefused) {
    Bytes file = pngFile(grayImage(4, 4));
    SplashPixels pixels;
    // Shows first that the whole file is good, so each refusal below is due to the cut alone. The
    // longest cut lacks just the last byte of IEND's CRC.
    ASSERT_EQ(0, decode(file, &pixels));
    releaseSplashPixels(&pixels);
    for (size_t length = 0; length < file.size(); length++) {
        // A copy of exactly that length, so a read past it is caught by
        // the address sanitizer.
        Bytes cut(file.begin(), file.begin() + length);
        EXPECT_EQ(-1, decode(cut, &pixels)) << length;
        EXPECT_EQ(nullptr, pixels.rgba);
    }
}

TEST(SplashPng, AFlippedBitAnywhereIsRefused) {
    Bytes file = pngFile(grayImage(2, 2));
    // Past the signature every byte is covered by a length or a CRC.
    for (size_t at = 0; at < file.size(); at++) {
        Bytes broken = file;
        // Flips one bit in each byte in turn, the signature's included. The flips inside the tEXt
        // chunk must be caught as well, so the reader has to check the CRC even of chunks it
        // skips.
        broken[at] ^= 0x10;
        SplashPixels pixels;
        EXPECT_EQ(-1, decode(broken, &pixels)) << at;
    }
}

// For one-byte gray pixels, with filter 0. Four samples at width 2 become 6 bytes, a filter byte
// before each row.
Bytes rawOf(const Bytes& samples, uint32_t width) {
    return filteredRows(samples, width, 1, 0);
}

struct RefusedCase {
    const char* name;
    Image image;
};

// Each case is meant to break one rule. Images are 2 by 2 unless the size is the point, and rawOf
// gives the 6 bytes such a gray or palette image needs, so tooFew has 5 and tooMany 7.
TEST(SplashPng, FilesOutsideWhatIsReadAreRefused) {
    Bytes fourGray = rawOf(Bytes(4, 1), 2);
    Bytes tooFew(fourGray.begin(), fourGray.end() - 1);
    Bytes tooMany = fourGray;
    tooMany.push_back(0);
    Bytes badFilter = fourGray;
    // Patched in afterwards because filteredRows knows only filters 0 to 4.
    badFilter[0] = 5;
    // Holds index 2, one past the two entries of twoColours. The samples of fourGray are all 1,
    // which is a valid index there.
    Bytes pastPalette = rawOf(Bytes{0, 1, 2, 0}, 2);
    const Bytes twoColours = {1, 2, 3, 4, 5, 6};
    // The sides 0x10000 by 0x10000 multiply to 2^32, which is 0 in 32 bits, so a limit checked on
    // a wrapped product would let them through. Four palette bytes are one entry and a third of
    // another, and a gray key must be exactly two bytes.
    const RefusedCase cases[] = {
        {"sixteen bits", {header(2, 2, 0, 16), {}, {}, deflated(fourGray), 0}},
        {"one bit", {header(2, 2, 0, 1), {}, {}, deflated(fourGray), 0}},
        {"interlaced", {header(2, 2, 0, 8, 1), {}, {}, deflated(fourGray), 0}},
        {"unknown colour type", {header(2, 2, 5), {}, {}, deflated(fourGray), 0}},
        {"zero width", {header(0, 2, 0), {}, {}, deflated(fourGray), 0}},
        {"side past the limit", {header(SPLASH_MAX_SIDE + 1, 1, 0), {}, {}, deflated(fourGray), 0}},
        {"pixels past the limit",
         {header(SPLASH_MAX_SIDE, SPLASH_MAX_SIDE, 0), {}, {}, deflated(fourGray), 0}},
        {"sides whose product wraps", {header(0x10000, 0x10000, 0), {}, {}, deflated(fourGray), 0}},
        {"fewer bytes than the image", {header(2, 2, 0), {}, {}, deflated(tooFew), 0}},
        {"more bytes than the image", {header(2, 2, 0), {}, {}, deflated(tooMany), 0}},
        {"unknown filter", {header(2, 2, 0), {}, {}, deflated(badFilter), 0}},
        {"not deflate", {header(2, 2, 0), {}, {}, fourGray, 0}},
        {"no image data", {header(2, 2, 0), {}, {}, {}, 0}},
        {"palette image without a palette", {header(2, 2, 3), {}, {}, deflated(pastPalette), 0}},
        {"index past the palette", {header(2, 2, 3), twoColours, {}, deflated(pastPalette), 0}},
        {"palette not of whole entries",
         {header(2, 2, 3), {1, 2, 3, 4}, {}, deflated(fourGray), 0}},
        {"more alpha than palette entries",
         {header(2, 2, 3), twoColours, {1, 2, 3}, deflated(fourGray), 0}},
        {"gray key of the wrong length", {header(2, 2, 0), {}, {0, 1, 2}, deflated(fourGray), 0}},
        {"alpha chunk for an image with alpha",
         {header(2, 2, 6), {}, {0, 1}, deflated(fourGray), 0}},
    };
    for (const RefusedCase& item : cases) {
        SCOPED_TRACE(item.name);
        SplashPixels pixels;
        EXPECT_EQ(-1, decode(pngFile(item.image), &pixels));
        // A refused file leaves no pixels to own, so nothing is released here.
        EXPECT_EQ(nullptr, pixels.rgba);
    }
}

// Chunks put together by hand, for orders pngFile never writes.
TEST(SplashPng, ChunksInAnOrderThatIsNoImageAreRefused) {
    Bytes good = deflated(rawOf(Bytes(4, 1), 2));
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    struct Order {
        const char* name;
        // Written after the signature in just this order, each with a correct length and CRC, so
        // only the order or content can be the reason for a refusal.
        std::vector<std::pair<const char*, Bytes>> chunks;
        int expected;
    };
    // The first row shows that these parts do make an image. An empty IDAT after the stream's end
    // is accepted, but one with bytes is not. ABCD is refused where tEXt is skipped, because an
    // upper-case first letter marks a chunk a reader must understand.
    const Order orders[] = {
        {"the plain order", {{"IHDR", header(2, 2, 0)}, {"IDAT", good}, {"IEND", {}}}, 0},
        {"an empty chunk of data after the stream's end",
         {{"IHDR", header(2, 2, 0)}, {"IDAT", good}, {"IDAT", {}}, {"IEND", {}}},
         0},
        {"no end", {{"IHDR", header(2, 2, 0)}, {"IDAT", good}}, -1},
        {"data before the header", {{"IDAT", good}, {"IHDR", header(2, 2, 0)}, {"IEND", {}}}, -1},
        {"two headers",
         {{"IHDR", header(2, 2, 0)}, {"IHDR", header(2, 2, 0)}, {"IDAT", good}, {"IEND", {}}},
         -1},
        {"an unknown critical chunk",
         {{"IHDR", header(2, 2, 0)}, {"ABCD", {1}}, {"IDAT", good}, {"IEND", {}}},
         -1},
        {"data after the stream's end",
         {{"IHDR", header(2, 2, 0)}, {"IDAT", good}, {"IDAT", good}, {"IEND", {}}},
         -1},
        {"an end that holds bytes", {{"IHDR", header(2, 2, 0)}, {"IDAT", good}, {"IEND", {0}}}, -1},
        {"a header of the wrong length",
         {{"IHDR", Bytes(14, 1)}, {"IDAT", good}, {"IEND", {}}},
         -1},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        Bytes file = signature;
        for (const auto& chunk : order.chunks)
            putChunk(&file, chunk.first, chunk.second);
        SplashPixels pixels;
        EXPECT_EQ(order.expected, decode(file, &pixels));
        // Runs after refusals too, so releaseSplashPixels has to accept what a failed decode
        // leaves behind.
        releaseSplashPixels(&pixels);
    }
}

// The lengths are picked to upset the arithmetic of a bounds check: 0x80000000 is negative as a
// signed 32-bit number, and 0xffffffff wraps to a small one once the 12 bytes around the data are
// added. The file's own size looks possible, but the data starts at byte 16 and so would run past
// the end.
TEST(SplashPng, AChunkLengthPastTheFileIsRefused) {
    Bytes file = pngFile(grayImage(2, 2));
    // The IHDR chunk's length, made to reach past the end (its CRC cannot
    // be checked without reading there).
    for (uint32_t length : {0x7fffffffu, 0x80000000u, 0xffffffffu, (uint32_t)file.size()}) {
        Bytes broken = file;
        // Bytes 8 to 11 hold the first chunk's length, right after the 8 bytes of signature.
        broken[8] = (unsigned char)(length >> 24);
        broken[9] = (unsigned char)(length >> 16);
        broken[10] = (unsigned char)(length >> 8);
        broken[11] = (unsigned char)length;
        SplashPixels pixels;
        EXPECT_EQ(-1, decode(broken, &pixels)) << length;
    }
}

} // namespace
