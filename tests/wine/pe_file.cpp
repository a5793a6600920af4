/*
 * Parses the bytes of a PE image, or of a bare COFF object, into an Image holding its headers,
 * sections, symbols, exports and imports. read goes through the file in order: the headers, the
 * section table, the symbol table, then for an image the data directories, whose addresses can be
 * turned into file offsets only once the sections are known. Its reads go through one Reader,
 * whose ok flag is turned into image.error at the end. The two Image lookups work on the sections
 * gathered that way.
 */
#include "tests/wine/pe_file.h"

#include <string.h>

#include <algorithm>

namespace pe {

namespace {

// Once ok is false nothing sets it back, so a run of reads can be checked once afterwards. The
// bytes are held by reference and must outlive the Reader.
struct Reader {
    const std::string& bytes;
    bool ok = true;

    uint64_t get(uint64_t offset, int size) {
        if (offset + (uint64_t)size > bytes.size()) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        // Little-endian, so the last byte is taken first: 50 45 00 00 gives 0x00004550.
        for (int i = size - 1; i >= 0; i--)
            value = (value << 8) | (unsigned char)bytes[(size_t)offset + (size_t)i];
        return value;
    }
    uint16_t u16(uint64_t offset) {
        return (uint16_t)get(offset, 2);
    }
    uint32_t u32(uint64_t offset) {
        return (uint32_t)get(offset, 4);
    }
    uint64_t u64(uint64_t offset) {
        return get(offset, 8);
    }
    std::string text(uint64_t offset, size_t limit = 4096) {
        std::string result;
        while (offset < bytes.size() && bytes[(size_t)offset] != '\0' && result.size() < limit)
            result += bytes[(size_t)offset++];
        // Running into the end of the bytes means no terminator was found; stopping at limit only
        // cuts the text short and leaves ok alone.
        if (offset >= bytes.size())
            ok = false;
        return result;
    }
};

} // namespace

// The pointer is into sections, so it holds only while that vector is unchanged.
const Section* Image::sectionAtOffset(uint64_t offset) const {
    for (const Section& section : sections)
        if (offset >= section.rawOffset && offset < (uint64_t)section.rawOffset + section.rawSize)
            return &section;
    return nullptr;
}

// Section numbers count from 1; zero and negative ones belong to no section and give 0. A symbol
// in section 2 with value 0x10, that section being at 0x2000, gives 0x2010.
uint32_t Image::symbolRva(const Symbol& symbol) const {
    if (symbol.section <= 0 || (size_t)symbol.section > sections.size())
        return 0;
    return sections[(size_t)symbol.section - 1].virtualAddress + symbol.value;
}

Image read(const std::string& bytes) {
    Image image;
    Reader r{bytes};
    uint64_t fileHeader = 0;
    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        uint32_t peOffset = r.u32(0x3c);
        if (r.u32(peOffset) != 0x00004550) {
            image.error = "no PE signature";
            return image;
        }
        image.isImage = true;
        fileHeader = peOffset + 4;
    }
    image.machine = r.u16(fileHeader);
    uint16_t sectionCount = r.u16(fileHeader + 2);
    uint32_t symbolTable = r.u32(fileHeader + 8);
    uint32_t symbolCount = r.u32(fileHeader + 12);
    uint16_t optionalSize = r.u16(fileHeader + 16);
    image.characteristics = r.u16(fileHeader + 18);
    uint64_t optional = fileHeader + 20;

    uint64_t sectionTable = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; i++) {
        uint64_t at = sectionTable + 40u * i;
        Section section;
        // The 8-byte field is padded with NULs but has none when full, hence the bounded copy that
        // c_str() then cuts at the first NUL.
        section.name = std::string(bytes, (size_t)at, 8).c_str();
        section.virtualSize = r.u32(at + 8);
        section.virtualAddress = r.u32(at + 12);
        section.rawSize = r.u32(at + 16);
        section.rawOffset = r.u32(at + 20);
        section.characteristics = r.u32(at + 36);
        image.sections.push_back(section);
    }

    // The COFF symbol table, with its string table right after it.
    uint64_t strings = symbolTable + 18ull * symbolCount;
    for (uint32_t i = 0; symbolTable != 0 && i < symbolCount; i++) {
        uint64_t at = symbolTable + 18ull * i;
        Symbol symbol;
        if (r.u32(at) == 0)
            symbol.name = r.text(strings + r.u32(at + 4));
        else
            symbol.name = std::string(bytes, (size_t)at, 8).c_str();
        symbol.value = r.u32(at + 8);
        symbol.section = (int16_t)r.u16(at + 12);
        symbol.type = r.u16(at + 14);
        symbol.storageClass = (uint8_t)r.get(at + 16, 1);
        uint8_t aux = (uint8_t)r.get(at + 17, 1);
        image.symbols.push_back(symbol);
        // Auxiliary records fill whole slots of the table, so an index in image.symbols can differ
        // from the file's symbol index.
        i += aux;
    }

    if (image.isImage) {
        image.magic = r.u16(optional);
        image.subsystem = r.u16(optional + 68);
        bool plus = image.magic == MAGIC_PE32_PLUS;
        uint64_t directories = optional + (plus ? 112 : 96);
        uint32_t directoryCount = r.u32(optional + (plus ? 108 : 92));
        // With a section at address 0x1000 and raw offset 0x400, address 0x1010 becomes offset
        // 0x410. An address in no section clears ok.
        auto offsetOf = [&](uint32_t rva) -> uint64_t {
            for (const Section& section : image.sections)
                if (rva >= section.virtualAddress &&
                    rva < section.virtualAddress + std::max(section.virtualSize, section.rawSize))
                    return (uint64_t)section.rawOffset + (rva - section.virtualAddress);
            r.ok = false;
            return 0;
        };

        if (directoryCount > 0) {
            uint32_t exportRva = r.u32(directories);
            if (exportRva != 0) {
                uint64_t dir = offsetOf(exportRva);
                uint32_t names = r.u32(dir + 24);
                uint64_t functionTable = offsetOf(r.u32(dir + 28));
                uint64_t nameTable = offsetOf(r.u32(dir + 32));
                uint64_t ordinalTable = offsetOf(r.u32(dir + 36));
                for (uint32_t i = 0; i < names && r.ok; i++) {
                    std::string name = r.text(offsetOf(r.u32(nameTable + 4ull * i)));
                    // The name and ordinal tables run in parallel, and the ordinal read here
                    // indexes the function table directly, without the ordinal base.
                    uint16_t ordinal = r.u16(ordinalTable + 2ull * i);
                    image.exports[name] = r.u32(functionTable + 4ull * ordinal);
                }
            }
        }
        if (directoryCount > 1) {
            uint32_t importRva = r.u32(directories + 8);
            for (uint64_t at = importRva != 0 ? offsetOf(importRva) : 0; importRva != 0 && r.ok;
                 at += 20) {
                uint32_t lookup = r.u32(at), nameRva = r.u32(at + 12), first = r.u32(at + 16);
                if (lookup == 0 && nameRva == 0 && first == 0)
                    break;
                std::string dll = r.text(offsetOf(nameRva));
                std::vector<std::string>& functions = image.imports[dll];
                // The address table stands in when a descriptor has no lookup table.
                uint64_t thunk = offsetOf(lookup != 0 ? lookup : first);
                for (int size = plus ? 8 : 4; r.ok; thunk += (uint64_t)size) {
                    uint64_t entry = plus ? r.u64(thunk) : r.u32(thunk);
                    if (entry == 0)
                        break;
                    // The top bit marks an import by ordinal, so 0x80000005 in a 32-bit image is
                    // listed as "#5"; otherwise the entry leads to a 2-byte hint and then the
                    // name.
                    uint64_t ordinalFlag = plus ? 0x8000000000000000ull : 0x80000000ull;
                    if (entry & ordinalFlag)
                        functions.push_back("#" + std::to_string(entry & 0xffff));
                    else
                        functions.push_back(r.text(offsetOf((uint32_t)entry) + 2));
                }
            }
        }
    }
    // What was read before the failure stays in the image, so error has to be looked at first.
    if (!r.ok && image.error.empty())
        image.error = "truncated or malformed file";
    return image;
}

} // namespace pe
