/*
 * Lists a PE image's resources by finding the resource directory through the optional header, then
 * descending three nested directory levels. readResources turns the directory's RVA into a file
 * offset and hands it to a Walk, whose methods read counts, offsets, names and data relative to
 * it. Reads are bounds-checked by little, which clears a shared ok flag instead of stopping, so
 * the flag is tested after a batch of reads.
 */
#include "tests/wine/pe_resources.h"

namespace pe {

namespace {

// Reads from the highest byte down, so the bytes 4c 01 give 1, then 0x14c. A read past the end
// yields 0 and clears *ok; success never sets it back, so one flag can cover several calls.
uint32_t little(const std::string& bytes, uint64_t offset, int size, bool* ok) {
    if (offset + (uint64_t)size > bytes.size()) {
        *ok = false;
        return 0;
    }
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; i--)
        value = (value << 8) | (unsigned char)bytes[(size_t)offset + (size_t)i];
    return value;
}

// File offset of an RVA, or -1 when no section holds it.
int64_t offsetOfRva(const Image& image, uint32_t rva) {
    for (const Section& section : image.sections)
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize)
            return (int64_t)section.rawOffset + (rva - section.virtualAddress);
    return -1;
}

struct Walk {
    const std::string& bytes;
    const Image& image;
    uint64_t base; // file offset of the resource section's root directory
    bool ok = true;

    uint32_t u16(uint64_t offset) {
        return little(bytes, offset, 2, &ok);
    }
    uint32_t u32(uint64_t offset) {
        return little(bytes, offset, 4, &ok);
    }

    // A directory's entries: (name or id word, offset word) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> entries(uint32_t directory) {
        std::vector<std::pair<uint32_t, uint32_t>> result;
        uint64_t at = base + directory;
        // Named entries and numbered entries are counted separately but stored as one run of
        // 8-byte pairs.
        uint32_t count = u16(at + 12) + u16(at + 14);
        for (uint32_t i = 0; i < count && ok && i < 4096; i++)
            result.push_back({u32(at + 16 + 8 * i), u32(at + 20 + 8 * i)});
        return result;
    }

    // A name stored as a counted UTF-16 text, kept to its low bytes.
    std::string name(uint32_t word) {
        uint64_t at = base + (word & 0x7fffffff);
        uint32_t length = u16(at);
        std::string text;
        for (uint32_t i = 0; i < length && ok; i++)
            text += (char)u16(at + 2 + 2 * i);
        return text;
    }

    // Unlike the directory and name offsets, which count from base, the address in a data entry is
    // an RVA and must go through the section table.
    std::string data(uint32_t entry) {
        uint32_t rva = u32(base + entry);
        uint32_t size = u32(base + entry + 4);
        int64_t offset = offsetOfRva(image, rva);
        // The sum is made in 64 bits, so a huge size cannot wrap round and pass the check.
        if (offset < 0 || (uint64_t)offset + size > bytes.size()) {
            ok = false;
            return "";
        }
        return bytes.substr((size_t)offset, size);
    }
};

// In an offset word this top bit marks a further directory; in a name or id word it marks a text
// name. The remaining bits are the offset from base: 0x80000018 leads to 0x18.
const uint32_t SUBDIRECTORY = 0x80000000u;

} // namespace

std::string readResources(const std::string& bytes, const Image& image,
                          std::vector<Resource>* resources) {
    resources->clear();
    bool ok = true;
    uint32_t peOffset = little(bytes, 0x3c, 4, &ok);
    uint64_t optional = (uint64_t)peOffset + 24;
    // The data directories start later in PE32+. With peOffset 0x80, optional is 152 and the
    // resource entry, third of 8 bytes each, is at 264 for PE32 or 280 for PE32+.
    uint64_t directories = optional + (image.magic == MAGIC_PE32_PLUS ? 112 : 96);
    uint32_t rva = little(bytes, directories + 2 * 8, 4, &ok);
    if (!ok)
        return "the headers are cut short";
    if (rva == 0)
        return "";
    int64_t base = offsetOfRva(image, rva);
    if (base < 0)
        return "the resource directory lies in no section";

    Walk walk{bytes, image, (uint64_t)base};
    for (auto [type, typeAt] : walk.entries(0)) {
        if (!(typeAt & SUBDIRECTORY))
            return "a type entry without a directory";
        for (auto [name, nameAt] : walk.entries(typeAt & ~SUBDIRECTORY)) {
            if (!(nameAt & SUBDIRECTORY))
                return "a name entry without a directory";
            for (auto [language, dataAt] : walk.entries(nameAt & ~SUBDIRECTORY)) {
                Resource resource;
                if (type & SUBDIRECTORY)
                    resource.typeName = walk.name(type);
                else
                    resource.type = type;
                if (name & SUBDIRECTORY)
                    resource.name = walk.name(name);
                else
                    resource.id = name;
                resource.language = language;
                resource.data = walk.data(dataAt);
                resources->push_back(resource);
            }
        }
    }
    return walk.ok ? "" : "the resource section is cut short or points outside the image";
}

} // namespace pe
