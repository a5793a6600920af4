/*
 * Tells the width and processor of a VM library from its first bytes, without loading it, and
 * gives the same pair for the running build so that the two can be compared. The leading magic
 * bytes choose the PE or the ELF parser, and kind is written only when the header is accepted.
 */
#include "adapter/runtime_search/runtime_search.h"

#include <stdio.h>
#include <string.h>

#include "os/os.h"

// Enough for the headers of every VM library seen: the PE header follows
// a DOS stub of a few hundred bytes.
#define HEADER_READ_SIZE 4096

#define PE_MACHINE_I386 0x14c
#define PE_MACHINE_AMD64 0x8664
#define PE_MACHINE_ARM64 0xaa64
#define ELF_MACHINE_386 3
#define ELF_MACHINE_X86_64 62
#define ELF_MACHINE_AARCH64 183

static unsigned readLittle16(const unsigned char* at) {
    return at[0] | (at[1] << 8);
}

static unsigned long readLittle32(const unsigned char* at) {
    // The top byte is widened before its shift, since a value of 0x80 or more would not fit a
    // signed int.
    return at[0] | (at[1] << 8) | (at[2] << 16) | ((unsigned long)(at[3]) << 24);
}

static int parsePeHeader(const unsigned char* bytes, size_t size, VmLibraryKind* kind) {
    if (size < 0x40) {
        return -1;
    }
    unsigned long offset = readLittle32(bytes + 0x3c);
    // Testing offset against size first keeps the subtraction from wrapping. The 6 bytes are the
    // signature and the machine field: an offset of 128 needs at least 134 bytes.
    if (offset > size || size - offset < 6 || memcmp(bytes + offset, "PE\0\0", 4) != 0) {
        return -1;
    }
    unsigned machine = readLittle16(bytes + offset + 4);
    if (machine == PE_MACHINE_I386) {
        kind->bits = 32;
    } else if (machine == PE_MACHINE_AMD64 || machine == PE_MACHINE_ARM64) {
        kind->bits = 64;
    } else {
        return -1;
    }
    kind->machine = (int)(machine);
    return 0;
}

static int parseElfHeader(const unsigned char* bytes, size_t size, VmLibraryKind* kind) {
    // e_ident, e_type and e_machine.
    if (size < 20 || (bytes[4] != 1 && bytes[4] != 2) || (bytes[5] != 1 && bytes[5] != 2)) {
        return -1;
    }
    kind->bits = bytes[4] == 1 ? 32 : 64;
    // The file's own byte order decides: 3e 00 in a little-endian file reads as 62. Unlike the PE
    // parser, this one accepts any machine number.
    kind->machine = bytes[5] == 1 ? (int)(readLittle16(bytes + 18)) : (bytes[18] << 8) | bytes[19];
    return 0;
}

int parseVmLibraryHeader(const unsigned char* bytes, size_t size, VmLibraryKind* kind) {
    if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        return parsePeHeader(bytes, size, kind);
    }
    if (size >= 4 && memcmp(bytes,
                            "\x7f"
                            "ELF",
                            4) == 0) {
        return parseElfHeader(bytes, size, kind);
    }
    return -1;
}

int readVmLibraryKind(const char* path, VmLibraryKind* kind) {
    FILE* input = fopen(path, "rb");
    if (input == nullptr) {
        return -1;
    }
    unsigned char bytes[HEADER_READ_SIZE];
    size_t size = fread(bytes, 1, sizeof bytes, input);
    fclose(input);
    return parseVmLibraryHeader(bytes, size, kind);
}

VmLibraryKind ownVmLibraryKind(void) {
    bool windows = ownSystem() == OS_SYSTEM_WINDOWS;
    // One processor has a different number in each format, x64 being 0x8664 in PE and 62 in ELF,
    // so the system picks the number.
    switch (ownMachine()) {
    case OS_MACHINE_X64:
        return {64, windows ? PE_MACHINE_AMD64 : ELF_MACHINE_X86_64};
    case OS_MACHINE_ARM64:
        return {64, windows ? PE_MACHINE_ARM64 : ELF_MACHINE_AARCH64};
    case OS_MACHINE_X86:
    case OS_MACHINE_OTHER:
        break;
    }
    return {32, windows ? PE_MACHINE_I386 : ELF_MACHINE_386};
}
