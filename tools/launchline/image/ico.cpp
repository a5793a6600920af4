// Reading an icon file (.ico): a directory of images, each a PNG or a
// device-independent bitmap with its colour and mask planes.
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

// Checks an icon file from the outside in and fills an IconFile whose images point into the
// caller's bytes, so those bytes must outlive it. Control runs from the file header to each
// directory entry, which settles where an image lies before the PNG or bitmap reader looks inside
// it. The image reader sets the bit depth and kind, and the entry's own depth is then compared
// with that. The first failure ends the whole read with -1 and a message in *why; on success *why
// is not touched.
#define ICON_HEADER_SIZE 6
#define ICON_ENTRY_SIZE 16
#define ICON_LARGEST_SIDE 256
#define PNG_SIGNATURE_SIZE 8
#define PNG_CHUNK_OVERHEAD 12
#define BITMAP_INFO_SIZE 40
#define BITMAP_V4_SIZE 108
#define BITMAP_V5_SIZE 124
#define BITMAP_RGB 0
#define BITMAP_BITFIELDS 3

static const unsigned char pngSignature[PNG_SIGNATURE_SIZE] = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1a, '\n'};

static uint32_t big32(const unsigned char* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

// Keeps the pointer without copying the text, so callers pass string literals. Returning -1 lets a
// check report and leave in one statement.
static int fail(const char** why, const char* text) {
    *why = text;
    return -1;
}

// The CRC-32 that PNG uses, one bit at a time without a table: the register starts as all ones and
// is inverted at the end.
static uint32_t crc32Of(const unsigned char* data, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t at = 0; at < size; at++) {
        crc ^= data[at];
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 1 ? crc >> 1 ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// Bits per pixel of a PNG colour type and depth; 0 when PNG allows no
// such pair.
static uint16_t pngBitsPerPixel(uint32_t colorType, uint32_t depth) {
    // The depth is that of one sample, so the result is depth times samples per pixel: colour type
    // 6 (RGBA) at depth 8 gives 32. Type 3 holds palette indexes, hence its limit of 8.
    int anyDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    int wideDepth = depth == 8 || depth == 16;
    switch (colorType) {
    case 0:
        return anyDepth ? (uint16_t)depth : 0;
    case 2:
        return wideDepth ? (uint16_t)(3 * depth) : 0;
    case 3:
        return anyDepth && depth <= 8 ? (uint16_t)depth : 0;
    case 4:
        return wideDepth ? (uint16_t)(2 * depth) : 0;
    case 6:
        return wideDepth ? (uint16_t)(4 * depth) : 0;
    default:
        return 0;
    }
}

// The chunks from IHDR to IEND, each whole, with a true CRC.
static int checkPngChunks(const unsigned char* data, uint32_t size, const char** why) {
    size_t at = PNG_SIGNATURE_SIZE;
    int first = 1;
    for (;;) {
        // `at` never passes `size`, so the subtraction cannot wrap. The 12 bytes are a chunk's
        // length, type and CRC, which even an empty chunk has.
        if (size - at < PNG_CHUNK_OVERHEAD)
            return fail(why, "a PNG image ends inside a chunk");
        uint32_t length = big32(data + at);
        // Compared against what is left rather than added to `at`, so a huge length cannot
        // overflow the sum.
        if (length > size - at - PNG_CHUNK_OVERHEAD)
            return fail(why, "a PNG chunk runs past the end of its image");
        const unsigned char* type = data + at + 4;
        // The CRC covers the type and the data but not the length field, and is stored right after
        // the data.
        if (crc32Of(type, 4 + (size_t)length) != big32(type + 4 + length))
            return fail(why, "a PNG chunk has a wrong CRC");
        if (first && (memcmp(type, "IHDR", 4) != 0 || length != 13))
            return fail(why, "a PNG image does not start with its IHDR chunk");
        first = 0;
        at += PNG_CHUNK_OVERHEAD + (size_t)length;
        if (memcmp(type, "IEND", 4) == 0)
            return at == size ? 0 : fail(why, "a PNG image has bytes after its IEND chunk");
    }
}

static int readPngImage(IconImage* image, const char** why) {
    const unsigned char* data = image->data;
    if (checkPngChunks(data, image->size, why) != 0)
        return -1;
    // Skips the signature and the chunk's length and type. The 13 bytes read from here are known
    // to exist because the chunk check insists on a first IHDR of that length.
    const unsigned char* header = data + PNG_SIGNATURE_SIZE + 8;
    uint32_t width = big32(header), height = big32(header + 4);
    if (width != image->width || height != image->height)
        return fail(why, "a PNG image's size differs from its directory entry");
    uint16_t bits = pngBitsPerPixel(header[9], header[8]);
    if (bits == 0)
        return fail(why, "a PNG image has an invalid colour type and bit depth");
    if (header[10] != 0 || header[11] != 0 || header[12] > 1)
        return fail(why, "a PNG image has an unknown compression, filter or interlace method");
    image->bitCount = bits;
    image->isPng = 1;
    return 0;
}

// Bytes of one row of a bitmap plane: rows are padded to 32 bits.
static uint64_t rowBytes(uint64_t width, uint64_t bits) {
    return (width * bits + 31) / 32 * 4;
}

static int readBitmapImage(IconImage* image, const char** why) {
    const unsigned char* data = image->data;
    // Must come before the field reads below, which all lie in the first 40 bytes.
    if (image->size < BITMAP_INFO_SIZE)
        return fail(why, "an icon image is neither a PNG nor a whole bitmap header");
    uint32_t headerSize = little32(data);
    if (headerSize != BITMAP_INFO_SIZE && headerSize != BITMAP_V4_SIZE &&
        headerSize != BITMAP_V5_SIZE)
        return fail(why, "an icon bitmap has an unknown header size");
    if (headerSize > image->size)
        return fail(why, "an icon bitmap header runs past its image");
    uint32_t width = little32(data + 4), height = little32(data + 8);
    uint32_t planes = little16(data + 12), bits = little16(data + 14);
    uint32_t compression = little32(data + 16), colorsUsed = little32(data + 32);
    // The height counts the colour plane and the mask plane.
    if (width != image->width || height != 2 * image->height)
        return fail(why, "an icon bitmap's size differs from its directory entry");
    if (planes != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return fail(why, "an icon bitmap has an invalid plane count or bit depth");
    int bitfields = compression == BITMAP_BITFIELDS && (bits == 16 || bits == 32);
    if (compression != BITMAP_RGB && !bitfields)
        return fail(why, "an icon bitmap is compressed");
    // Testing the depth first also keeps the shift below 32 bits.
    if (bits <= 8 && colorsUsed > (1u << bits))
        return fail(why, "an icon bitmap has more palette colours than its depth allows");
    // At 8 bits or less, a count of zero means a full palette, such as 16 colours for 4 bits.
    // Deeper bitmaps count only the colours they state.
    uint64_t colors = colorsUsed != 0 || bits > 8 ? colorsUsed : 1u << bits;
    // With the 40-byte header, three 4-byte colour masks follow it; the longer headers already
    // contain them.
    uint64_t masks = bitfields && headerSize == BITMAP_INFO_SIZE ? 12 : 0;
    // Summed in 64 bits, since the stated colour count can be any 32-bit value when depth exceeds
    // 8. A 32 by 32 image of 4 bits needs 40 + 64 + 32 * (16 + 4) = 744 bytes.
    uint64_t needed = headerSize + masks + 4 * colors +
                      (uint64_t)image->height * (rowBytes(width, bits) + rowBytes(width, 1));
    if (needed > image->size)
        return fail(why, "an icon bitmap is shorter than its pixels and mask");
    image->bitCount = (uint16_t)bits;
    image->isPng = 0;
    return 0;
}

// The directory entry at `entry`: where its image lies and its stated size.
static int readIconEntry(const unsigned char* data, size_t size, int count,
                         const unsigned char* entry, IconImage* image, const char** why) {
    // A side is stored in one byte, which cannot hold 256, so 0 stands for it.
    image->width = entry[0] == 0 ? ICON_LARGEST_SIDE : entry[0];
    image->height = entry[1] == 0 ? ICON_LARGEST_SIDE : entry[1];
    image->colorCount = entry[2];
    uint32_t planes = little16(entry + 4), bits = little16(entry + 6);
    uint32_t bytes = little32(entry + 8), offset = little32(entry + 12);
    if (entry[3] != 0 || planes > 1)
        return fail(why, "an icon directory entry has a reserved byte or plane count that is "
                         "not 0 or 1");
    size_t directoryEnd = ICON_HEADER_SIZE + (size_t)count * ICON_ENTRY_SIZE;
    // `offset > size` is tested before `size - offset`, which would otherwise wrap.
    if (bytes == 0 || offset < directoryEnd || offset > size || bytes > size - offset)
        return fail(why, "an icon image lies outside the file or inside its directory");
    image->data = data + offset;
    image->size = bytes;
    // The length test keeps memcmp inside the image. Whatever lacks the signature goes to the
    // bitmap reader.
    int png = bytes >= PNG_SIGNATURE_SIZE && memcmp(image->data, pngSignature, 8) == 0;
    if ((png ? readPngImage(image, why) : readBitmapImage(image, why)) != 0)
        return -1;
    // An entry may leave its depth as 0; the image's own depth is what callers get.
    if (bits != 0 && bits != image->bitCount)
        return fail(why, "an icon directory entry's bit depth differs from its image");
    return 0;
}

// The ranges are half-open, so images that merely touch do not overlap.
static int imagesOverlap(const IconImage* a, const IconImage* b) {
    return a->data < b->data + b->size && b->data < a->data + a->size;
}

int readIconFile(const unsigned char* data, size_t size, IconFile* icon, const char** why) {
    // Stays 0 until every image has passed, so a failed read leaves no images counted even though
    // some slots may be filled.
    icon->count = 0;
    if (size < ICON_HEADER_SIZE || little16(data) != 0 || little16(data + 2) != 1)
        return fail(why, "not an icon file (no icon header)");
    uint32_t count = little16(data + 4);
    if (count == 0)
        return fail(why, "the icon file holds no images");
    // Also the bound of the `images` array that the loop below fills.
    if (count > ICON_MAX_IMAGES)
        return fail(why, "the icon file holds more than 256 images");
    if ((size - ICON_HEADER_SIZE) / ICON_ENTRY_SIZE < count)
        return fail(why, "the icon directory runs past the end of the file");
    for (uint32_t index = 0; index < count; index++) {
        IconImage* image = &icon->images[index];
        const unsigned char* entry = data + ICON_HEADER_SIZE + index * ICON_ENTRY_SIZE;
        if (readIconEntry(data, size, (int)count, entry, image, why) != 0)
            return -1;
        // Comparing with the earlier images is enough to cover each pair once.
        for (uint32_t other = 0; other < index; other++)
            if (imagesOverlap(image, &icon->images[other]))
                return fail(why, "two icon images overlap");
    }
    icon->count = (int)count;
    return 0;
}
