// The few things of a PE image (PE32 or PE32+) that stamping touches: the
// certificate table a signature lives in, and the header checksum.
#include <stdint.h>
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

#define PE_HEADER_POINTER 0x3c
#define PE_OPTIONAL_HEADER_OFFSET 24
#define PE_OPTIONAL_SIZE_OFFSET 20
#define PE_MAGIC_32 0x10b
#define PE_MAGIC_64 0x20b
#define PE_CHECKSUM_OFFSET 64
#define PE_DIRECTORY_SECURITY 4
#define PE_DIRECTORY_ENTRY_SIZE 8

// Where the optional header starts and the size the COFF header gives it;
// -1 when the bytes are not a PE image.
static int findOptionalHeader(const unsigned char* data, size_t size, size_t* optional,
                              size_t* optionalSize) {
    if (size < 0x40 || data[0] != 'M' || data[1] != 'Z')
        return -1;
    size_t header = little32(data + PE_HEADER_POINTER);
    // The signature, the COFF header and the optional header's magic.
    if (header > size || size - header < PE_OPTIONAL_HEADER_OFFSET + 2 ||
        memcmp(data + header, "PE\0\0", 4) != 0)
        return -1;
    *optional = header + PE_OPTIONAL_HEADER_OFFSET;
    *optionalSize = little16(data + header + PE_OPTIONAL_SIZE_OFFSET);
    return 0;
}

// Whether the optional header holds bytes [offset, offset + length) and
// the file holds them too.
static int holds(size_t size, size_t optional, size_t optionalSize, size_t offset, size_t length) {
    return offset + length <= optionalSize && size - optional >= offset + length;
}

// Offset of the data directories in the optional header, or 0 when the
// magic is neither PE32 nor PE32+.
static size_t dataDirectoriesOffset(uint32_t magic) {
    if (magic == PE_MAGIC_32)
        return 96;
    if (magic == PE_MAGIC_64)
        return 112;
    return 0;
}

int hasPeCertificateTable(const unsigned char* data, size_t size) {
    size_t optional, optionalSize;
    if (findOptionalHeader(data, size, &optional, &optionalSize) != 0)
        return 0;
    size_t directories = dataDirectoriesOffset(little16(data + optional));
    size_t entry = directories + PE_DIRECTORY_SECURITY * PE_DIRECTORY_ENTRY_SIZE;
    if (directories == 0 || !holds(size, optional, optionalSize, entry, PE_DIRECTORY_ENTRY_SIZE))
        return 0;
    uint32_t directoryCount = little32(data + optional + directories - 4);
    if (directoryCount <= PE_DIRECTORY_SECURITY)
        return 0;
    return little32(data + optional + entry + 4) != 0;
}

int findPeChecksum(const unsigned char* data, size_t size, size_t* checksumOffset) {
    size_t optional, optionalSize;
    if (findOptionalHeader(data, size, &optional, &optionalSize) != 0 ||
        dataDirectoriesOffset(little16(data + optional)) == 0 ||
        !holds(size, optional, optionalSize, PE_CHECKSUM_OFFSET, 4))
        return -1;
    *checksumOffset = optional + PE_CHECKSUM_OFFSET;
    return 0;
}

// A byte of the image as the checksum reads it: the checksum's own four
// bytes count as zero, wherever they stand.
static uint32_t checksumByte(const unsigned char* data, size_t size, size_t at,
                             size_t checksumOffset) {
    if (at >= size || (at >= checksumOffset && at - checksumOffset < 4))
        return 0;
    return data[at];
}

// The image checksum: 16-bit words summed with end-around carry, the
// checksum field itself left out, plus the file length.
uint32_t computePeChecksum(const unsigned char* data, size_t size, size_t checksumOffset) {
    uint32_t sum = 0;
    for (size_t at = 0; at < size; at += 2) {
        sum += checksumByte(data, size, at, checksumOffset) |
               checksumByte(data, size, at + 1, checksumOffset) << 8;
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return (uint32_t)(sum + size);
}

int refreshPeChecksum(unsigned char* data, size_t size) {
    size_t offset;
    // An image without a checksum (zero) is left without one.
    if (findPeChecksum(data, size, &offset) != 0 || little32(data + offset) == 0)
        return 0;
    uint32_t checksum = computePeChecksum(data, size, offset);
    for (int index = 0; index < 4; index++)
        data[offset + index] = (unsigned char)(checksum >> (8 * index));
    return 1;
}
