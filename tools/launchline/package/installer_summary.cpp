// The code page of a package's summary information, set in the package
// file itself: msibuild writes the summary's texts as they are given but
// keeps the code page wixl wrote (1252). The package is a compound file;
// the summary is its stream "\005SummaryInformation", a property set whose
// property 1 (a 16-bit integer) is the code page. Only those two bytes
// change, in place.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/launchline/io/io.h"
#include "tools/launchline/package/installer.h"

#define END_OF_CHAIN 0xfffffffeu
#define VT_I2 2
#define CODE_PAGE_PROPERTY 1

struct CompoundFile {
    const unsigned char* data;
    size_t size;
    unsigned sectorShift;
    unsigned miniShift;
    std::vector<uint32_t> fat;
};

static uint32_t read32(const unsigned char* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static uint16_t read16(const unsigned char* at) {
    return (uint16_t)(at[0] | at[1] << 8);
}

// Where sector starts in the file; 0 (the header's place) when it is not in
// the file.
static size_t sectorOffset(const CompoundFile* file, uint32_t sector) {
    size_t offset = ((size_t)sector + 1) << file->sectorShift;
    return offset + ((size_t)1 << file->sectorShift) <= file->size ? offset : 0;
}

// The sectors of a chain in order; empty when it leaves the file or loops.
static std::vector<uint32_t> chainOf(const std::vector<uint32_t>& table, uint32_t start) {
    std::vector<uint32_t> chain;
    for (uint32_t sector = start; sector != END_OF_CHAIN; sector = table[sector]) {
        if (sector >= table.size() || chain.size() > table.size())
            return {};
        chain.push_back(sector);
    }
    return chain;
}

// The entries of the sectors, as a table of 32-bit sector numbers.
static int appendEntries(const CompoundFile* file, uint32_t sector, std::vector<uint32_t>* table) {
    size_t offset = sectorOffset(file, sector);
    if (offset == 0)
        return -1;
    for (size_t at = 0; at < ((size_t)1 << file->sectorShift); at += 4)
        table->push_back(read32(file->data + offset + at));
    return 0;
}

// The header and the allocation table (its sectors listed in the header
// and in the chain of further list sectors).
static int openCompoundFile(const FileBytes* bytes, CompoundFile* file) {
    static const unsigned char signature[] = {0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1};
    if (bytes->size < 512 || memcmp(bytes->data, signature, sizeof signature) != 0)
        return -1;
    file->data = bytes->data;
    file->size = bytes->size;
    file->sectorShift = read16(bytes->data + 0x1e);
    file->miniShift = read16(bytes->data + 0x20);
    if ((file->sectorShift != 9 && file->sectorShift != 12) || file->miniShift != 6)
        return -1;
    std::vector<uint32_t> fatSectors;
    for (size_t index = 0; index < 109; index++)
        fatSectors.push_back(read32(bytes->data + 0x4c + 4 * index));
    uint32_t list = read32(bytes->data + 0x44);
    for (uint32_t count = read32(bytes->data + 0x48); count > 0 && list < 0xfffffffau; count--) {
        std::vector<uint32_t> entries;
        if (appendEntries(file, list, &entries) != 0)
            return -1;
        list = entries.back();
        entries.pop_back();
        fatSectors.insert(fatSectors.end(), entries.begin(), entries.end());
    }
    for (uint32_t sector : fatSectors)
        if (sector < 0xfffffffau && appendEntries(file, sector, &file->fat) != 0)
            return -1;
    return 0;
}

// Where each byte of a stream lies in the file.
struct StreamPlace {
    const CompoundFile* file;
    std::vector<uint32_t> sectors; // the stream's, or the mini stream's
    std::vector<uint32_t> miniSectors;
    size_t size;
};

static size_t fileOffsetOf(const StreamPlace* place, size_t at) {
    size_t position = at;
    if (!place->miniSectors.empty()) {
        size_t mini = at >> place->file->miniShift;
        position = ((size_t)place->miniSectors[mini] << place->file->miniShift) +
                   (at & (((size_t)1 << place->file->miniShift) - 1));
    }
    size_t sector = position >> place->file->sectorShift;
    if (sector >= place->sectors.size())
        return 0;
    size_t offset = sectorOffset(place->file, place->sectors[sector]);
    return offset == 0 ? 0 : offset + (position & (((size_t)1 << place->file->sectorShift) - 1));
}

// The directory entry of the summary stream, and where its bytes lie.
static int findSummary(const CompoundFile* file, StreamPlace* place) {
    std::vector<uint32_t> directory = chainOf(file->fat, read32(file->data + 0x30));
    static const char name[] = "\005SummaryInformation";
    const unsigned char* root = nullptr;
    const unsigned char* summary = nullptr;
    for (uint32_t sector : directory) {
        size_t offset = sectorOffset(file, sector);
        for (size_t at = 0; offset != 0 && at < ((size_t)1 << file->sectorShift); at += 128) {
            const unsigned char* entry = file->data + offset + at;
            if (entry[0x42] == 5)
                root = entry;
            size_t length = read16(entry + 0x40);
            if (entry[0x42] != 2 || length != 2 * sizeof name)
                continue;
            size_t index = 0;
            while (index < sizeof name && read16(entry + 2 * index) == (unsigned char)name[index])
                index++;
            if (index == sizeof name)
                summary = entry;
        }
    }
    if (root == nullptr || summary == nullptr)
        return -1;
    place->file = file;
    place->size = read32(summary + 0x78);
    uint32_t start = read32(summary + 0x74);
    if (place->size < read32(file->data + 0x38)) {
        std::vector<uint32_t> miniFat;
        for (uint32_t sector : chainOf(file->fat, read32(file->data + 0x3c)))
            if (appendEntries(file, sector, &miniFat) != 0)
                return -1;
        place->miniSectors = chainOf(miniFat, start);
        place->sectors = chainOf(file->fat, read32(root + 0x74));
        if (place->miniSectors.size() << file->miniShift < place->size)
            return -1;
    } else {
        place->sectors = chainOf(file->fat, start);
    }
    return place->sectors.empty() ? -1 : 0;
}

static int streamBytes(const StreamPlace* place, size_t at, size_t count, unsigned char* out) {
    for (size_t index = 0; index < count; index++) {
        size_t offset = at + index < place->size ? fileOffsetOf(place, at + index) : 0;
        if (offset == 0)
            return -1;
        out[index] = place->file->data[offset];
    }
    return 0;
}

// The stream offset of the code page's value in the property set: its
// first section's property 1, a VT_I2.
static int codePageValueAt(const StreamPlace* place, size_t* valueAt) {
    unsigned char head[48];
    if (streamBytes(place, 0, sizeof head, head) != 0 || read16(head) != 0xfffe ||
        read32(head + 24) == 0)
        return -1;
    size_t section = read32(head + 44);
    unsigned char counts[8];
    if (streamBytes(place, section, 8, counts) != 0)
        return -1;
    for (uint32_t index = 0; index < read32(counts + 4) && index < 1024; index++) {
        unsigned char pair[8];
        if (streamBytes(place, section + 8 + 8 * index, 8, pair) != 0)
            return -1;
        if (read32(pair) != CODE_PAGE_PROPERTY)
            continue;
        size_t property = section + read32(pair + 4);
        unsigned char type[4];
        if (streamBytes(place, property, 4, type) != 0 || read32(type) != VT_I2)
            return -1;
        *valueAt = property + 4;
        return 0;
    }
    return -1;
}

int setSummaryCodePage(const std::string& packagePath, unsigned codePage, const char** why) {
    FileBytes bytes;
    if (readWholeFile(packagePath.c_str(), &bytes) != 0) {
        *why = "cannot read the package";
        return -1;
    }
    CompoundFile file;
    StreamPlace place;
    size_t valueAt = 0;
    size_t offsets[2] = {0, 0};
    int found = openCompoundFile(&bytes, &file) == 0 && findSummary(&file, &place) == 0 &&
                codePageValueAt(&place, &valueAt) == 0;
    if (found) {
        offsets[0] = fileOffsetOf(&place, valueAt);
        offsets[1] = fileOffsetOf(&place, valueAt + 1);
    }
    releaseFileBytes(&bytes);
    if (!found || offsets[0] == 0 || offsets[1] == 0) {
        *why = "the package's summary information has no code page where it belongs";
        return -1;
    }
    FILE* out = fopen(packagePath.c_str(), "r+b");
    unsigned char value[2] = {(unsigned char)(codePage & 0xff), (unsigned char)(codePage >> 8)};
    int written = out != nullptr;
    for (int index = 0; written && index < 2; index++)
        written = fseek(out, (long)offsets[index], SEEK_SET) == 0 &&
                  fwrite(&value[index], 1, 1, out) == 1;
    if (out != nullptr && fclose(out) != 0)
        written = 0;
    if (!written)
        *why = "cannot write the package";
    return written ? 0 : -1;
}
