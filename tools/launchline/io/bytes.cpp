// Growing byte buffers and UTF-16 text, for building resources.
#include <stdlib.h>
#include <string.h>

#include "common/common.h"
#include "tools/launchline/io/io.h"

// Grows byte buffers for little-endian data and turns UTF-8 into UTF-16. The appending functions
// all reach reserveBytes, which sets the buffer's failed flag when the size would overflow or
// memory runs out; later appends then do nothing, so a caller can write a whole run and test the
// flag once. decodeUtf8 works apart from the buffers, taking one code point at a time from
// decodeCodePoint.
static int reserveBytes(ByteBuffer* buffer, size_t more) {
    if (buffer->failed)
        return -1;
    void* data = buffer->data;
    if (more > SIZE_MAX - buffer->size ||
        growAllocation(&data, &buffer->capacity, buffer->size + more) != 0) {
        buffer->failed = 1;
        return -1;
    }
    buffer->data = (unsigned char*)data;
    return 0;
}

void appendBytes(ByteBuffer* buffer, const void* bytes, size_t size) {
    if (size == 0 || reserveBytes(buffer, size) != 0)
        return;
    memcpy(buffer->data + buffer->size, bytes, size);
    buffer->size += size;
}

void appendLittle16(ByteBuffer* buffer, uint32_t value) {
    unsigned char bytes[2] = {(unsigned char)value, (unsigned char)(value >> 8)};
    appendBytes(buffer, bytes, 2);
}

void appendLittle32(ByteBuffer* buffer, uint32_t value) {
    appendLittle16(buffer, value & 0xffff);
    appendLittle16(buffer, value >> 16);
}

void padBuffer(ByteBuffer* buffer, size_t alignment) {
    static const unsigned char zeros[16] = {0};
    // A size of 10 with alignment 4 gets 2 zeros. The failed test is needed to end the loop, as a
    // failed buffer no longer grows.
    while (!buffer->failed && buffer->size % alignment != 0)
        appendBytes(buffer, zeros,
                    alignment - buffer->size % alignment > sizeof zeros
                        ? sizeof zeros
                        : alignment - buffer->size % alignment);
}

void releaseByteBuffer(ByteBuffer* buffer) {
    free(buffer->data);
    *buffer = ByteBuffer{nullptr, 0, 0, 0};
}

// One code point from UTF-8 at *at; -1 for a malformed sequence.
static long decodeCodePoint(const unsigned char** at) {
    const unsigned char* p = *at;
    long point;
    int trailing;
    if (p[0] < 0x80) {
        point = p[0];
        trailing = 0;
    } else if (p[0] >= 0xc2 && p[0] < 0xe0) {
        // Lead bytes 0xc0 and 0xc1 are left out above, since they could only begin overlong forms.
        point = p[0] & 0x1f;
        trailing = 1;
    } else if (p[0] >= 0xe0 && p[0] < 0xf0) {
        point = p[0] & 0x0f;
        trailing = 2;
    } else if (p[0] >= 0xf0 && p[0] < 0xf5) {
        point = p[0] & 0x07;
        trailing = 3;
    } else {
        return -1;
    }
    for (int index = 1; index <= trailing; index++) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the text
        // is not read past it.
        if ((p[index] & 0xc0) != 0x80)
            return -1;
        point = point << 6 | (p[index] & 0x3f);
    }
    static const long smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values beyond Unicode. The bytes e0 80 80 decode to
    // 0, below the 0x800 that three bytes must reach.
    if (point < smallest[trailing] || point > 0x10ffff || (point >= 0xd800 && point < 0xe000))
        return -1;
    *at = p + trailing + 1;
    return point;
}

int decodeUtf8(const char* text, WideText* wide) {
    size_t bytes = strlen(text);
    // Never more units than bytes, plus a terminator.
    wide->units = (uint16_t*)malloc((bytes + 1) * sizeof(uint16_t));
    wide->length = 0;
    if (wide->units == nullptr)
        return -1;
    const unsigned char* at = (const unsigned char*)text;
    while (*at != '\0') {
        long point = decodeCodePoint(&at);
        if (point < 0) {
            releaseWideText(wide);
            return -1;
        }
        if (point >= 0x10000) {
            // Splits the point into a surrogate pair: 0x1f600 leaves 0xf600, which gives 0xd83d
            // and 0xde00.
            point -= 0x10000;
            wide->units[wide->length++] = (uint16_t)(0xd800 + (point >> 10));
            wide->units[wide->length++] = (uint16_t)(0xdc00 + (point & 0x3ff));
        } else {
            wide->units[wide->length++] = (uint16_t)point;
        }
    }
    wide->units[wide->length] = 0;
    return 0;
}

void releaseWideText(WideText* text) {
    free(text->units);
    text->units = nullptr;
    text->length = 0;
}
