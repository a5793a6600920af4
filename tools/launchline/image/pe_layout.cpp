// The layout of a PE image (PE32 or PE32+) as far as its resources need
// it, and putting a new resource section into it.
#include <stdlib.h>
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

#define PE_HEADER_POINTER 0x3c
#define COFF_HEADER_SIZE 20
#define SECTION_HEADER_SIZE 40
#define SYMBOL_SIZE 18
#define MAGIC_PE32 0x10b
#define MAGIC_PE32_PLUS 0x20b
#define FILE_IS_LIBRARY 0x2000
// Optional header fields, the same offsets in PE32 and PE32+.
#define OPTIONAL_INITIALIZED_DATA 8
#define OPTIONAL_SECTION_ALIGNMENT 32
#define OPTIONAL_FILE_ALIGNMENT 36
#define OPTIONAL_SIZE_OF_IMAGE 56
#define OPTIONAL_SIZE_OF_HEADERS 60
#define DIRECTORY_RESOURCES 2
#define DIRECTORY_CERTIFICATES 4
#define CERTIFICATE_ALIGNMENT 8
#define RESOURCE_SECTION_FLAGS 0x40000040u // initialized data, readable

// Stores the message pointer itself, so the text has to outlive the call; string literals do. The
// -1 lets a caller report and return in one statement.
static int fail(const char** why, const char* text) {
    *why = text;
    return -1;
}

// Zero is tested apart, because the bit trick would accept it and a zero alignment would make
// alignUp divide by zero. 0x200 & 0x1ff is 0, so 512 passes; 0x600 & 0x5ff is 0x400, so 1536 does
// not.
static int isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Rounds up to a multiple of alignment, which must not be zero. 0x1234 at 0x200 becomes 0x1400,
// and an exact multiple stays as it is. The 64-bit type keeps sums of two 32-bit fields from
// wrapping before the callers compare them with 4 GiB.
static uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The PE32+ optional header has five 8-byte fields where PE32 has 4-byte ones, but lacks one
// 4-byte field, so its directories start 16 bytes later. Needs optionalHeader and is64 to be set
// already.
static size_t directoriesOffset(const PeLayout* layout) {
    return layout->optionalHeader + (layout->is64 ? 112 : 96);
}

// Each entry is a 4-byte address and a 4-byte size. The resource entry (index 2) of a PE32 image
// thus lies 96 + 16 = 112 bytes into the optional header. The caller must know that directoryCount
// covers the index.
static size_t directoryEntry(const PeLayout* layout, int index) {
    return directoriesOffset(layout) + 8 * (size_t)index;
}

// Fills the layout's header fields in dependency order: each offset is checked against size before
// the bytes behind it are read. Later functions index the image with these values without checking
// them again.
static int readHeaders(const unsigned char* data, size_t size, PeLayout* layout, const char** why) {
    // The 0x40 bytes make sure that the 4-byte header pointer at 0x3c can be read.
    if (size < 0x40 || data[0] != 'M' || data[1] != 'Z')
        return fail(why, "not a Windows executable (no MZ header)");
    size_t header = little32(data + PE_HEADER_POINTER);
    // Room is needed for the signature (4), the COFF header (20) and the optional header's magic
    // (2), which are read next. Comparing header with size first keeps the subtraction from
    // wrapping.
    if (header > size || size - header < 4 + COFF_HEADER_SIZE + 2 ||
        memcmp(data + header, "PE\0\0", 4) != 0)
        return fail(why, "not a PE image (no PE signature)");
    layout->coffHeader = header + 4;
    const unsigned char* coff = data + layout->coffHeader;
    layout->sectionCount = (int)little16(coff + 2);
    layout->symbolTableOffset = little32(coff + 8);
    uint32_t symbols = little32(coff + 12);
    layout->optionalSize = little16(coff + 16);
    layout->isLibrary = (little16(coff + 18) & FILE_IS_LIBRARY) != 0;
    layout->optionalHeader = layout->coffHeader + COFF_HEADER_SIZE;
    uint32_t magic = little16(data + layout->optionalHeader);
    if (magic != MAGIC_PE32 && magic != MAGIC_PE32_PLUS)
        return fail(why, "the PE optional header is neither PE32 nor PE32+");
    layout->is64 = magic == MAGIC_PE32_PLUS;
    // The distance is 96 or 112 bytes. The directory count is the last field before the entries,
    // hence the read at directories - 4, which the next check has to allow first.
    size_t directories = directoriesOffset(layout) - layout->optionalHeader;
    if (layout->optionalSize < directories || size - layout->optionalHeader < layout->optionalSize)
        return fail(why, "the PE optional header is cut short");
    layout->directoryCount = little32(data + layout->optionalHeader + directories - 4);
    // Compares the count with the room left instead of multiplying it, so a huge count cannot
    // overflow. A PE32+ optional header of 240 bytes has room for (240 - 112) / 8 = 16 entries.
    if (layout->directoryCount > (layout->optionalSize - directories) / 8)
        return fail(why, "the PE data directories run past the optional header");
    // placeResources writes the new address and size into this entry, so an image without one
    // cannot take resources here.
    if (layout->directoryCount <= DIRECTORY_RESOURCES)
        return fail(why, "the PE image has no entry for a resource directory");
    const unsigned char* optional = data + layout->optionalHeader;
    layout->sectionAlignment = little32(optional + OPTIONAL_SECTION_ALIGNMENT);
    layout->fileAlignment = little32(optional + OPTIONAL_FILE_ALIGNMENT);
    layout->sizeOfHeaders = little32(optional + OPTIONAL_SIZE_OF_HEADERS);
    // sectionsEnd starts from this size and hasRoomForSectionHeader reads bytes below it, so it
    // must lie within the file.
    if (layout->sizeOfHeaders > size)
        return fail(why, "the PE headers run past the end of the file");
    // Both alignments are later used as divisors, so zero must not get through. The file alignment
    // must be a power of two from 512 to 65536, and the section alignment a power of two no
    // smaller than it.
    if (!isPowerOfTwo(layout->fileAlignment) || layout->fileAlignment < 512 ||
        layout->fileAlignment > 65536 || !isPowerOfTwo(layout->sectionAlignment) ||
        layout->sectionAlignment < layout->fileAlignment)
        return fail(why, "the PE image has an unusual file or section alignment");
    const unsigned char* resources = data + directoryEntry(layout, DIRECTORY_RESOURCES);
    layout->resourceRva = little32(resources);
    layout->resourceSize = little32(resources + 4);
    layout->certificateOffset = 0;
    layout->certificateSize = 0;
    // Images with fewer directories keep a certificate size of 0, which the rest of the code takes
    // to mean that there is no certificate table.
    if (layout->directoryCount > DIRECTORY_CERTIFICATES) {
        const unsigned char* certificates = data + directoryEntry(layout, DIRECTORY_CERTIFICATES);
        layout->certificateOffset = little32(certificates);
        layout->certificateSize = little32(certificates + 4);
        // Unlike the other directories, this one holds a file offset, not an image address, so it
        // is checked against the file size directly.
        if (layout->certificateSize != 0 &&
            (layout->certificateOffset > size ||
             layout->certificateSize > size - layout->certificateOffset))
            return fail(why, "the certificate table lies outside the file");
    }
    layout->symbolTableSize = 0;
    if (layout->symbolTableOffset != 0) {
        uint64_t table = (uint64_t)symbols * SYMBOL_SIZE;
        // Computed in 64 bits, since a symbol count near 2^32 times 18 would wrap in 32. With
        // table offset 0x1000 and 10 symbols, the string table starts at 0x1000 + 180 = 0x10b4.
        uint64_t end = layout->symbolTableOffset + table;
        // The string table follows the symbols and starts with its size.
        if (end + 4 > size || end + little32(data + end) > size)
            return fail(why, "the COFF symbol table lies outside the file");
        // The stored size spans symbols and string table together, so hasUnknownTrailingData can
        // skip both as one range.
        layout->symbolTableSize = (uint32_t)(table + little32(data + end));
    }
    return 0;
}

// Needs the fields set by readHeaders. It makes sure that section data lies inside the file and
// that addresses ascend without overlap; the placement code below relies on both.
static int readSections(const unsigned char* data, size_t size, PeLayout* layout,
                        const char** why) {
    layout->sectionTable = layout->optionalHeader + layout->optionalSize;
    // layout->sections has a fixed size, so the count is checked before the loop stores anything.
    if (layout->sectionCount > PE_MAX_SECTIONS)
        return fail(why, "the PE image has more than 96 sections");
    size_t tableEnd = layout->sectionTable + (size_t)layout->sectionCount * SECTION_HEADER_SIZE;
    if (tableEnd > size || tableEnd > layout->sizeOfHeaders)
        return fail(why, "the PE section table runs past the headers");
    uint64_t virtualEnd = 0;
    for (int index = 0; index < layout->sectionCount; index++) {
        const unsigned char* header = data + layout->sectionTable + index * SECTION_HEADER_SIZE;
        PeSection* section = &layout->sections[index];
        memcpy(section->name, header, 8);
        section->virtualSize = little32(header + 8);
        section->virtualAddress = little32(header + 12);
        section->rawSize = little32(header + 16);
        section->rawOffset = little32(header + 20);
        section->characteristics = little32(header + 36);
        // The offset of a section without file data is not checked, because it refers to no bytes.
        // Other code therefore tests rawSize before using rawOffset.
        if (section->rawSize != 0 &&
            (section->rawOffset > size || section->rawSize > size - section->rawOffset))
            return fail(why, "a PE section's data lies outside the file");
        // virtualEnd is the aligned end of the section before. After a section at 0x1000 with
        // 0x1234 bytes and an alignment of 0x1000, the next may start at 0x3000 at the earliest.
        if (section->virtualAddress < virtualEnd ||
            section->virtualAddress % layout->sectionAlignment != 0)
            return fail(why, "the PE sections are not in ascending, aligned address order");
        // A virtual size of 0 means that the raw size tells how much memory the section takes.
        // imageEnd uses the same rule, and the two must agree.
        uint32_t extent = section->virtualSize != 0 ? section->virtualSize : section->rawSize;
        virtualEnd = alignUp((uint64_t)section->virtualAddress + extent, layout->sectionAlignment);
        // Keeps the end of the sections within 32 bits, so imageEnd can return it as a uint32_t
        // for the original layout.
        if (virtualEnd > 0xffffffffu)
            return fail(why, "the PE sections reach past 4 GiB");
    }
    return 0;
}

// Clears the layout first, so fields not reached before a failure are zero. The section table is
// found from values in the headers, so the order of the two reads matters.
int readPeLayout(const unsigned char* data, size_t size, PeLayout* layout, const char** why) {
    memset(layout, 0, sizeof *layout);
    if (readHeaders(data, size, layout, why) != 0)
        return -1;
    return readSections(data, size, layout, why);
}

// ---------------------------------------------------------------------------
// Placing a new resource section.

static uint64_t sectionsEnd(const PeLayout* layout) {
    // Starting from the header size gives a useful end even for an image whose sections hold no
    // file data.
    uint64_t end = layout->sizeOfHeaders;
    for (int index = 0; index < layout->sectionCount; index++) {
        const PeSection* section = &layout->sections[index];
        if (section->rawSize != 0 && (uint64_t)section->rawOffset + section->rawSize > end)
            end = (uint64_t)section->rawOffset + section->rawSize;
    }
    return end;
}

// A size of 0 matches nothing, so a missing symbol or certificate table needs no test of its own.
// Subtracting only after at >= start avoids wrapping.
static int inRange(uint64_t at, uint64_t start, uint64_t size) {
    return at >= start && at - start < size;
}

// Bytes after the sections other than zeros, the symbol table and the
// certificate table: data that some program finds by its file offset.
static int hasUnknownTrailingData(const unsigned char* data, size_t size, const PeLayout* layout) {
    // Zeros are taken as padding. The symbol and certificate ranges are skipped, because
    // planPlacement and placeResources deal with them; one nonzero byte elsewhere is enough to
    // refuse the file.
    for (uint64_t at = sectionsEnd(layout); at < size; at++) {
        if (inRange(at, layout->symbolTableOffset, layout->symbolTableSize) ||
            inRange(at, layout->certificateOffset, layout->certificateSize))
            continue;
        if (data[at] != 0)
            return 1;
    }
    return 0;
}

// The section whose start the resource directory is: the resources own
// it, so it can be rewritten. -1 when there is none.
static int ownedResourceSection(const PeLayout* layout) {
    if (layout->resourceRva == 0)
        return -1;
    // A directory that starts inside a section does not own it: the bytes before it belong to
    // something else and would be lost in a rewrite. A section without file data has nothing to
    // rewrite.
    for (int index = 0; index < layout->sectionCount; index++)
        if (layout->sections[index].virtualAddress == layout->resourceRva &&
            layout->sections[index].rawSize != 0)
            return index;
    return -1;
}

// Listed in the order choosePlacement tries them: reuse the section's bytes, extend it at the end
// of the file, add another section, or give up.
enum Placement { PLACE_IN_SECTION, PLACE_GROWING_LAST, PLACE_IN_NEW_SECTION, PLACE_NOWHERE };

// The resources must fit both the bytes the section has in the file and the address range before
// the next section. If the next one starts 0x1000 later, 0x1001 bytes are too many even with a
// larger raw size.
static int fitsInSection(const PeLayout* layout, int owned, size_t newSize) {
    const PeSection* section = &layout->sections[owned];
    if (newSize > section->rawSize)
        return 0;
    if (owned + 1 < layout->sectionCount &&
        newSize > layout->sections[owned + 1].virtualAddress - section->virtualAddress)
        return 0;
    return 1;
}

// Growing rewrites the file from the section's raw offset on, so the section must be last in the
// table and its data last among the sections' data. A symbol table at or after that offset would
// be cut off, hence the last test.
static int isLastSection(const PeLayout* layout, int owned) {
    const PeSection* section = &layout->sections[owned];
    return owned == layout->sectionCount - 1 &&
           (uint64_t)section->rawOffset + section->rawSize == sectionsEnd(layout) &&
           (layout->symbolTableOffset == 0 || layout->symbolTableOffset < section->rawOffset);
}

static int hasRoomForSectionHeader(const unsigned char* data, const PeLayout* layout) {
    if (layout->sectionCount >= PE_MAX_SECTIONS)
        return 0;
    // The slot directly follows the last header, since the table has to stay contiguous. It must
    // end within the declared headers.
    size_t slot = layout->sectionTable + (size_t)layout->sectionCount * SECTION_HEADER_SIZE;
    if (slot + SECTION_HEADER_SIZE > layout->sizeOfHeaders)
        return 0;
    // The declared header size may reach over a section's data, so the slot is checked against the
    // raw offsets as well.
    for (int index = 0; index < layout->sectionCount; index++) {
        const PeSection* section = &layout->sections[index];
        if (section->rawSize != 0 && slot + SECTION_HEADER_SIZE > section->rawOffset)
            return 0;
    }
    // Nonzero bytes here mean that something else uses the space, such as bound import data, and a
    // new header would overwrite it.
    for (size_t at = slot; at < slot + SECTION_HEADER_SIZE; at++)
        if (data[at] != 0)
            return 0;
    return 1;
}

// Depends on the layout and the size alone, so nothing has been changed when the answer is
// PLACE_NOWHERE. An image without an owned section goes straight to the test for a new header.
static Placement choosePlacement(const unsigned char* data, const PeLayout* layout,
                                 size_t newSize) {
    int owned = ownedResourceSection(layout);
    if (owned >= 0 && fitsInSection(layout, owned, newSize))
        return PLACE_IN_SECTION;
    if (owned >= 0 && isLastSection(layout, owned))
        return PLACE_GROWING_LAST;
    if (hasRoomForSectionHeader(data, layout))
        return PLACE_IN_NEW_SECTION;
    return PLACE_NOWHERE;
}

// Gives the first aligned address past the sections. planPlacement puts a new section there, and
// updateHeaders calls it again on the changed layout to get the image size.
static uint32_t imageEnd(const PeLayout* layout) {
    uint64_t end = 0;
    for (int index = 0; index < layout->sectionCount; index++) {
        const PeSection* section = &layout->sections[index];
        uint32_t extent = section->virtualSize != 0 ? section->virtualSize : section->rawSize;
        uint64_t sectionEnd =
            alignUp((uint64_t)section->virtualAddress + extent, layout->sectionAlignment);
        if (sectionEnd > end)
            end = sectionEnd;
    }
    // Without sections, the image consists of its headers, so the first free address follows them.
    if (end == 0)
        end = alignUp(layout->sizeOfHeaders, layout->sectionAlignment);
    return (uint32_t)end;
}

// Leaves bytes 24 to 35 (relocations and line numbers) as they are. An existing section keeps
// them; in a new slot they are zero, because hasRoomForSectionHeader demanded it.
static void writeSectionHeader(unsigned char* image, const PeLayout* layout, int index) {
    const PeSection* section = &layout->sections[index];
    unsigned char* header = image + layout->sectionTable + (size_t)index * SECTION_HEADER_SIZE;
    memcpy(header, section->name, 8);
    putLittle32(header + 8, section->virtualSize);
    putLittle32(header + 12, section->virtualAddress);
    putLittle32(header + 16, section->rawSize);
    putLittle32(header + 20, section->rawOffset);
    putLittle32(header + 36, section->characteristics);
}

// Where the new section goes and what the file keeps before it.
struct Plan {
    Placement placement;
    int section;      // the resource section in the new layout
    // Starts as the whole file. The growing placement cuts it to the section's start, and a new
    // section cuts it to the certificate table's start.
    size_t keptBytes; // of the old file, before the section's data
    uint32_t rva;
    uint32_t rawOffset;
    uint32_t rawSize;
};

// Changes nothing; it turns the chosen placement into numbers that placeResources and
// updateHeaders follow. For PLACE_NOWHERE the section stays -1, so the caller must stop before
// using it.
static Plan planPlacement(const unsigned char* data, size_t size, const PeLayout* layout,
                          size_t newSize) {
    Plan plan = {choosePlacement(data, layout, newSize), -1, size, 0, 0, 0};
    int owned = ownedResourceSection(layout);
    // Without a certificate table this is the end of the file, so a new section goes after
    // everything, including a symbol table.
    size_t certificateStart = layout->certificateSize != 0 ? layout->certificateOffset : size;
    switch (plan.placement) {
    case PLACE_IN_SECTION:
        plan.section = owned;
        plan.rva = layout->sections[owned].virtualAddress;
        plan.rawOffset = layout->sections[owned].rawOffset;
        plan.rawSize = layout->sections[owned].rawSize;
        break;
    case PLACE_GROWING_LAST:
        plan.section = owned;
        plan.rva = layout->sections[owned].virtualAddress;
        plan.rawOffset = layout->sections[owned].rawOffset;
        plan.rawSize = (uint32_t)alignUp(newSize, layout->fileAlignment);
        // The section's old data and what follows it are not kept; placeResources writes the new
        // data and then copies the certificate table back in.
        plan.keptBytes = plan.rawOffset;
        break;
    case PLACE_IN_NEW_SECTION:
        plan.section = layout->sectionCount;
        plan.rva = imageEnd(layout);
        plan.keptBytes = certificateStart;
        // The old end need not be aligned, but a new section's data must be. An end of 0x5010 with
        // alignment 0x200 gives 0x5200, and the gap is left zero.
        plan.rawOffset = (uint32_t)alignUp(certificateStart, layout->fileAlignment);
        plan.rawSize = (uint32_t)alignUp(newSize, layout->fileAlignment);
        break;
    case PLACE_NOWHERE:
        break;
    }
    return plan;
}

// The certificate table must be the file's last bytes, so it can follow
// the new section.
static int checkTrailingData(const unsigned char* data, size_t size, const PeLayout* layout,
                             const char** why) {
    // A certificate size of 0 means no table, whatever its offset says. Otherwise it must start
    // after the sections' data and end exactly at the end of the file.
    if (layout->certificateSize != 0 &&
        (layout->certificateOffset < sectionsEnd(layout) ||
         (uint64_t)layout->certificateOffset + layout->certificateSize != size))
        return fail(why, "the certificate table is not the last thing in the file");
    // Has to be asked for all placements, as it runs before one is chosen; even resources that
    // would fit in place are refused when such data exists.
    if (hasUnknownTrailingData(data, size, layout))
        return fail(why, "data follows the last section (an overlay that a program may find by "
                         "its file offset); it cannot be kept in place");
    return 0;
}

// Works on a copy of the layout, so the caller's stays as read. The image must already hold the
// old headers, because some fields are changed relative to their present value.
static int updateHeaders(unsigned char* image, const PeLayout* oldLayout, const Plan* plan,
                         size_t newSize, uint32_t certificateOffset) {
    PeLayout layout = *oldLayout;
    unsigned char* optional = image + layout.optionalHeader;
    uint32_t oldRawSize = 0;
    if (plan->placement == PLACE_IN_NEW_SECTION) {
        // Tools that find the resources by section name must find the new
        // ones; the old bytes stay where they were, unused.
        int owned = ownedResourceSection(oldLayout);
        // The name field has 8 bytes and \".oldrsrc\" fills them exactly, without a terminating
        // zero. A section with another name keeps it.
        if (owned >= 0 && memcmp(layout.sections[owned].name, ".rsrc\0\0\0", 8) == 0) {
            memcpy(layout.sections[owned].name, ".oldrsrc", 8);
            writeSectionHeader(image, &layout, owned);
        }
        // The index is the old count. PLACE_IN_NEW_SECTION is chosen only below PE_MAX_SECTIONS,
        // so the array has room for it.
        PeSection* section = &layout.sections[layout.sectionCount++];
        memset(section, 0, sizeof *section);
        memcpy(section->name, ".rsrc\0\0\0", 8);
        section->characteristics = RESOURCE_SECTION_FLAGS;
        putLittle16(image + layout.coffHeader + 2, (uint32_t)layout.sectionCount);
    } else {
        oldRawSize = layout.sections[plan->section].rawSize;
    }
    PeSection* section = &layout.sections[plan->section];
    section->virtualAddress = plan->rva;
    section->virtualSize = (uint32_t)newSize;
    section->rawOffset = plan->rawOffset;
    section->rawSize = plan->rawSize;
    writeSectionHeader(image, &layout, plan->section);
    // Adds just the difference, as the total covers other sections too. Growing from 0x400 to
    // 0x600 adds 0x200; a rewrite in place adds nothing, and a new section counts in full because
    // oldRawSize is 0.
    putLittle32(optional + OPTIONAL_INITIALIZED_DATA,
                little32(optional + OPTIONAL_INITIALIZED_DATA) + plan->rawSize - oldRawSize);
    // Must come after the section's new address and size are in the layout copy, or the image size
    // would be the old one.
    putLittle32(optional + OPTIONAL_SIZE_OF_IMAGE, imageEnd(&layout));
    unsigned char* resources = image + directoryEntry(&layout, DIRECTORY_RESOURCES);
    putLittle32(resources, plan->rva);
    putLittle32(resources + 4, (uint32_t)newSize);
    // A nonzero certificate size implies that the directory entry exists, since readHeaders reads
    // the size from there.
    if (layout.certificateSize != 0)
        putLittle32(image + directoryEntry(&layout, DIRECTORY_CERTIFICATES), certificateOffset);
    return 0;
}

// Builds the section once at address 0 just to learn its size. The address changes the values
// stored in the data entries, not how many bytes there are, so the size holds for the final
// address.
static int measureNewSection(const ResourceTable* table, size_t* newSize) {
    ByteBuffer probe;
    if (writeResourceSection(table, 0, &probe) != 0)
        return -1;
    *newSize = probe.size;
    releaseByteBuffer(&probe);
    return 0;
}

// On success the caller owns *out, a block from calloc. On failure *out is null and *outSize is 0.
// The input bytes are never changed, since all edits go to the new block.
int placeResources(const unsigned char* data, size_t size, const PeLayout* layout,
                   const ResourceTable* table, unsigned char** out, size_t* outSize,
                   const char** why) {
    *out = nullptr;
    *outSize = 0;
    if (checkTrailingData(data, size, layout, why) != 0)
        return -1;
    size_t newSize;
    if (measureNewSection(table, &newSize) != 0)
        return fail(why, "out of memory");
    Plan plan = planPlacement(data, size, layout, newSize);
    if (plan.placement == PLACE_NOWHERE)
        return fail(why, "no room for the resources: the resource section is too small and not "
                         "the last section, and the headers have no room for another section");
    // Both the image addresses and the file offsets are 32-bit fields, so the sums are made in 64
    // bits and checked before anything is narrowed.
    if ((uint64_t)plan.rva + alignUp(newSize, layout->sectionAlignment) > 0xffffffffu ||
        (uint64_t)plan.rawOffset + plan.rawSize + layout->certificateSize > 0xffffffffu)
        return fail(why, "the image would grow past 4 GiB");
    // The data entries hold image addresses, so the section is built again now that its address is
    // known.
    ByteBuffer section;
    if (writeResourceSection(table, plan.rva, &section) != 0)
        return fail(why, "out of memory");

    size_t sectionEnd = (size_t)plan.rawOffset + plan.rawSize;
    size_t certificateOffset = (size_t)alignUp(sectionEnd, CERTIFICATE_ALIGNMENT);
    // A rewrite in place keeps the file's length. Otherwise the file ends after the new section,
    // or after the certificate table moved behind it.
    size_t total =
        plan.placement == PLACE_IN_SECTION ? size : certificateOffset + layout->certificateSize;
    // Zeroed memory fills the gap between the kept bytes and the section's raw offset, and any
    // padding before the certificates.
    unsigned char* image = (unsigned char*)calloc(total, 1);
    if (image == nullptr) {
        releaseByteBuffer(&section);
        return fail(why, "out of memory");
    }
    memcpy(image, data, plan.keptBytes < total ? plan.keptBytes : total);
    // Clears the old resources where the section is reused; shorter new data would otherwise leave
    // a tail of the old ones behind it.
    memset(image + plan.rawOffset, 0, plan.rawSize);
    memcpy(image + plan.rawOffset, section.data, section.size);
    releaseByteBuffer(&section);
    // Copies from the old file, since the kept bytes need not include the table. In place, the
    // table came along with the whole file and its offset stays the same.
    if (plan.placement != PLACE_IN_SECTION && layout->certificateSize != 0)
        memcpy(image + certificateOffset, data + layout->certificateOffset,
               layout->certificateSize);
    else
        certificateOffset = layout->certificateOffset;
    updateHeaders(image, layout, &plan, newSize, (uint32_t)certificateOffset);
    // Comes last, because a change to the headers or data afterwards would make the checksum
    // stale.
    refreshPeChecksum(image, total);
    *out = image;
    *outSize = total;
    return 0;
}
