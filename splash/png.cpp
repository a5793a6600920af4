// A small, strict PNG reader: only what a splash image needs, each length
// checked against the bytes that are there before it is used.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "splash/splash.h"

static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Four bytes each for a chunk's length, type and CRC, which surround its data.
#define CHUNK_OVERHEAD 12u
#define IHDR_SIZE 13u

enum PngColour {
    PNG_GRAY = 0,
    PNG_RGB = 2,
    PNG_PALETTE = 3,
    PNG_GRAY_ALPHA = 4,
    PNG_RGBA = 6,
};

// Both pointers lead into the caller's PNG bytes, so a chunk owns nothing and is valid only while
// those bytes are.
struct PngChunk {
    uint32_t length;
    const unsigned char* type;
    const unsigned char* data;
};

// What the chunks said, gathered while reading them.
struct PngState {
    // decodeSplashPng allocates the state zeroed, and the readers rely on that: no palette
    // entries, no key and a null raw mean that the chunk in question has not been seen.
    uint32_t width;
    uint32_t height;
    int colour;
    uint32_t channels;
    unsigned char palette[256][4];
    uint32_t paletteCount;
    // The colour of a gray or RGB image that stands for transparent.
    int hasKey;
    uint16_t key[3];
    // The filtered rows, one filter byte before each, and how much of them
    // inflate wrote.
    unsigned char* raw;
    size_t rawSize;
    z_stream inflater;
    // Set once inflateInit has succeeded, which is when inflateEnd becomes due.
    int inflating;
    int ended;
};

static uint32_t readBigEndian(const unsigned char* bytes) {
    // The casts come before the shifts because a byte promotes to a signed int, where 0x80 shifted
    // by 24 would reach the sign bit.
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 |
           (uint32_t)bytes[3];
}

static int isType(const PngChunk& chunk, const char* name) {
    return memcmp(chunk.type, name, 4) == 0;
}

// The chunk at *offset, its CRC true; -1 when it does not fit the bytes.
static int readChunk(const unsigned char* data, size_t size, size_t* offset, PngChunk* chunk) {
    // The offset starts at 8 in data of at least 8 bytes and moves only past chunks that fit, so
    // this subtraction cannot wrap.
    if (size - *offset < CHUNK_OVERHEAD)
        return -1;
    const unsigned char* start = data + *offset;
    chunk->length = readBigEndian(start);
    // Comparing against the bytes left avoids adding an untested length to the offset, a sum that
    // could overflow where size_t has 32 bits.
    if (chunk->length > 0x7fffffffu || size - *offset - CHUNK_OVERHEAD < chunk->length)
        return -1;
    chunk->type = start + 4;
    chunk->data = start + 8;
    // The CRC covers the type and the data but not the length field, hence the 4 added.
    uLong crc = crc32(0L, chunk->type, 4u + chunk->length);
    if (crc != readBigEndian(chunk->data + chunk->length))
        return -1;
    *offset += CHUNK_OVERHEAD + chunk->length;
    return 0;
}

// Samples per pixel, which at 8 bits each are also bytes per pixel. 0 marks a colour type PNG does
// not define, such as 1 or 5, and readHeader refuses it.
static uint32_t channelsOf(int colour) {
    switch (colour) {
    case PNG_GRAY:
    case PNG_PALETTE:
        return 1;
    case PNG_GRAY_ALPHA:
        return 2;
    case PNG_RGB:
        return 3;
    case PNG_RGBA:
        return 4;
    default:
        return 0;
    }
}

static int readHeader(const PngChunk& chunk, PngState* state) {
    if (!isType(chunk, "IHDR") || chunk.length != IHDR_SIZE)
        return -1;
    const unsigned char* field = chunk.data;
    state->width = readBigEndian(field);
    state->height = readBigEndian(field + 4);
    int depth = field[8];
    state->colour = field[9];
    state->channels = channelsOf(state->colour);
    // Compression, filter method and interlace: only the plain forms.
    if (depth != 8 || state->channels == 0 || field[10] != 0 || field[11] != 0 || field[12] != 0)
        return -1;
    // These limits also bound the later sizes: at most 8388608 pixels of four bytes plus 8192
    // filter bytes is 33562624, which fits zlib's 32-bit counters.
    if (state->width == 0 || state->height == 0 || state->width > SPLASH_MAX_SIDE ||
        state->height > SPLASH_MAX_SIDE ||
        (uint64_t)state->width * state->height > SPLASH_MAX_PIXELS)
        return -1;
    return 0;
}

static int readPalette(const PngChunk& chunk, PngState* state) {
    // A palette may come once and only before image data. An RGB or RGBA image may carry one too,
    // but convertPixel does not use it there.
    if (state->paletteCount != 0 || state->raw != nullptr || chunk.length == 0 ||
        chunk.length % 3 != 0 || chunk.length / 3 > 256 || state->colour == PNG_GRAY ||
        state->colour == PNG_GRAY_ALPHA)
        return -1;
    state->paletteCount = chunk.length / 3;
    for (uint32_t index = 0; index < state->paletteCount; index++) {
        memcpy(state->palette[index], chunk.data + 3 * index, 3);
        // Entries start opaque; readTransparency may lower them afterwards.
        state->palette[index][3] = 255;
    }
    return 0;
}

static int readTransparency(const PngChunk& chunk, PngState* state) {
    if (state->raw != nullptr || state->hasKey)
        return -1;
    if (state->colour == PNG_PALETTE) {
        // The chunk may be shorter than the palette: with four colours and two alpha bytes,
        // entries 2 and 3 stay opaque. More bytes than colours is an error, and so is coming
        // before the palette.
        if (state->paletteCount == 0 || chunk.length > state->paletteCount)
            return -1;
        for (uint32_t index = 0; index < chunk.length; index++)
            state->palette[index][3] = chunk.data[index];
        return 0;
    }
    // Types with their own alpha channel get 0 samples here and are refused.
    uint32_t samples = state->colour == PNG_GRAY ? 1 : state->colour == PNG_RGB ? 3 : 0;
    if (samples == 0 || chunk.length != 2 * samples)
        return -1;
    // Key samples are 16 bits wide even in an 8-bit image. They are kept whole, so a key of 0x0100
    // matches no pixel instead of matching 0.
    for (uint32_t index = 0; index < samples; index++)
        state->key[index] = (uint16_t)(chunk.data[2 * index] << 8 | chunk.data[2 * index + 1]);
    state->hasKey = 1;
    return 0;
}

static size_t rowBytes(const PngState* state) {
    return (size_t)state->width * state->channels;
}

// An RGB image 10 wide and 5 high has rows of 30 bytes, each after its filter byte: 31 * 5 = 155.
static size_t expectedRawSize(const PngState* state) {
    return (rowBytes(state) + 1) * state->height;
}

// Inflates one IDAT chunk's bytes on into the rows. The buffer has a byte
// more than the image needs, so a stream that holds too much is seen.
static int readImageData(const PngChunk& chunk, PngState* state) {
    if (state->colour == PNG_PALETTE && state->paletteCount == 0)
        return -1;
    // Once the compressed stream has ended, only empty IDAT chunks may follow.
    if (state->ended)
        return chunk.length == 0 ? 0 : -1;
    if (state->raw == nullptr) {
        state->raw = (unsigned char*)malloc(expectedRawSize(state) + 1);
        // inflateInit reads the allocator fields of the stream; the zeroed state leaves them null,
        // which selects zlib's own.
        if (state->raw == nullptr || inflateInit(&state->inflater) != Z_OK)
            return -1;
        state->inflating = 1;
    }
    z_stream* stream = &state->inflater;
    stream->next_in = (Bytef*)chunk.data;
    stream->avail_in = chunk.length;
    while (stream->avail_in > 0) {
        // The stream may be split between IDAT chunks at any byte, so each call goes on where
        // total_out says the last one stopped.
        size_t written = stream->total_out;
        stream->next_out = state->raw + written;
        // At least 1: the check at the loop's end lets no round start with more than the expected
        // size written.
        stream->avail_out = (uInt)(expectedRawSize(state) + 1 - written);
        int result = inflate(stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            state->ended = 1;
            // Bytes after the stream's end in the same chunk.
            return stream->avail_in == 0 ? 0 : -1;
        }
        // Z_OK with the spare byte filled means too much data. Too little is noticed only at IEND,
        // where readChunks compares the totals.
        if (result != Z_OK || stream->total_out > expectedRawSize(state))
            return -1;
    }
    return 0;
}

// Picks the neighbour nearest to left + up - upLeft: for 10, 20 and 15 the estimate is 15, so
// upLeft is taken. Ties must go to left, then up, as the encoder decided them the same way. The
// sum needs int, since it ranges from -255 to 510.
static unsigned char paeth(unsigned char left, unsigned char up, unsigned char upLeft) {
    int estimate = left + up - upLeft;
    int toLeft = abs(estimate - left);
    int toUp = abs(estimate - up);
    int toUpLeft = abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes each row's filter in place; the row above the first is zeros.
static int unfilterRows(PngState* state) {
    size_t length = rowBytes(state);
    // The left neighbour is the same channel of the pixel before, so it lies one whole pixel back.
    size_t step = state->channels;
    unsigned char* previous = nullptr;
    // Rows must go from the top down, and bytes from left to right, because each prediction uses
    // bytes already restored.
    for (uint32_t y = 0; y < state->height; y++) {
        unsigned char* row = state->raw + y * (length + 1);
        int filter = row[0];
        row++;
        if (filter > 4)
            return -1;
        for (size_t x = 0; x < length; x++) {
            unsigned char left = x >= step ? row[x - step] : 0;
            unsigned char up = previous != nullptr ? previous[x] : 0;
            unsigned char upLeft = previous != nullptr && x >= step ? previous[x - step] : 0;
            unsigned char predicted = filter == 1   ? left
                                      : filter == 2 ? up
                                      : filter == 3 ? (unsigned char)((left + up) / 2)
                                      : filter == 4 ? paeth(left, up, upLeft)
                                                    : 0;
            // The addition wraps at 256 by design: 200 + 100 gives 44.
            row[x] = (unsigned char)(row[x] + predicted);
        }
        previous = row;
    }
    return 0;
}

static int keyed(const PngState* state, const unsigned char* sample, uint32_t samples) {
    if (!state->hasKey)
        return 0;
    for (uint32_t index = 0; index < samples; index++)
        if (state->key[index] != sample[index])
            return 0;
    return 1;
}

// Writes four bytes for one pixel. The default case is the palette, as readHeader lets no other
// colour type through.
static int convertPixel(const PngState* state, const unsigned char* in, unsigned char* out) {
    switch (state->colour) {
    case PNG_GRAY:
        out[0] = out[1] = out[2] = in[0];
        out[3] = keyed(state, in, 1) ? 0 : 255;
        return 0;
    case PNG_GRAY_ALPHA:
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
        return 0;
    case PNG_RGB:
        memcpy(out, in, 3);
        out[3] = keyed(state, in, 3) ? 0 : 255;
        return 0;
    case PNG_RGBA:
        memcpy(out, in, 4);
        return 0;
    default:
        // The table has room for any byte, but slots past the count were never given a colour.
        if (in[0] >= state->paletteCount)
            return -1;
        memcpy(out, state->palette[in[0]], 4);
        return 0;
    }
}

// A bad palette index can stop this midway with the pixel buffer allocated; decodeSplashPng then
// releases it.
static int convertRows(const PngState* state, SplashPixels* pixels) {
    pixels->rgba = (unsigned char*)malloc((size_t)state->width * state->height * 4);
    if (pixels->rgba == nullptr)
        return -1;
    pixels->width = state->width;
    pixels->height = state->height;
    unsigned char* out = pixels->rgba;
    for (uint32_t y = 0; y < state->height; y++) {
        // The final + 1 steps over the row's filter byte.
        const unsigned char* in = state->raw + y * (rowBytes(state) + 1) + 1;
        for (uint32_t x = 0; x < state->width; x++, in += state->channels, out += 4)
            if (convertPixel(state, in, out) != 0)
                return -1;
    }
    return 0;
}

static int isCritical(const PngChunk& chunk) {
    // Bit 0x20 is the ASCII case bit. A capital first letter marks a chunk the reader must
    // understand; one like tEXt may be skipped.
    return (chunk.type[0] & 0x20) == 0;
}

// IHDR must come first, and a second one is refused as an unhandled critical chunk. Each round
// consumes at least 12 bytes, so the loop ends at IEND or when the data run out. Bytes after IEND
// are not looked at.
static int readChunks(const unsigned char* data, size_t size, PngState* state) {
    size_t offset = sizeof pngSignature;
    PngChunk chunk;
    if (readChunk(data, size, &offset, &chunk) != 0 || readHeader(chunk, state) != 0)
        return -1;
    for (;;) {
        if (readChunk(data, size, &offset, &chunk) != 0)
            return -1;
        int result = 0;
        if (isType(chunk, "IEND"))
            return chunk.length == 0 && state->ended &&
                           state->inflater.total_out == expectedRawSize(state)
                       ? 0
                       : -1;
        else if (isType(chunk, "PLTE"))
            result = readPalette(chunk, state);
        else if (isType(chunk, "tRNS"))
            result = readTransparency(chunk, state);
        else if (isType(chunk, "IDAT"))
            result = readImageData(chunk, state);
        else if (isCritical(chunk))
            result = -1;
        if (result != 0)
            return -1;
    }
}

int decodeSplashPng(const unsigned char* data, size_t size, SplashPixels* pixels) {
    *pixels = {0, 0, nullptr};
    if (data == nullptr || size < sizeof pngSignature ||
        memcmp(data, pngSignature, sizeof pngSignature) != 0)
        return -1;
    PngState* state = (PngState*)calloc(1, sizeof(PngState));
    if (state == nullptr)
        return -1;
    // The steps depend on each other: unfiltering needs every row present, which readChunks
    // establishes at IEND, and conversion needs the unfiltered bytes. A failure in any of them
    // still passes through the releases below.
    int result = readChunks(data, size, state);
    if (result == 0)
        result = unfilterRows(state);
    if (result == 0)
        result = convertRows(state, pixels);
    if (state->inflating)
        inflateEnd(&state->inflater);
    free(state->raw);
    free(state);
    if (result != 0)
        releaseSplashPixels(pixels);
    return result;
}

void releaseSplashPixels(SplashPixels* pixels) {
    // Clearing the struct afterwards makes a second release harmless, as free then gets null.
    free(pixels->rgba);
    *pixels = {0, 0, nullptr};
}
