// The resource directory of a PE image: three levels (type, name,
// language) of directory tables over data entries, read into a flat table
// and written back from one.
#include <stdlib.h>
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

#define DIRECTORY_HEADER_SIZE 16
#define DIRECTORY_ENTRY_SIZE 8
#define DATA_ENTRY_SIZE 16
#define HIGH_BIT 0x80000000u
// Levels count from 0: type, name, language. Tables at levels 0 and 1 point to more tables, those
// at level 2 to data entries.
#define DIRECTORY_LEVELS 3
#define DATA_ALIGNMENT 8

static void releaseResourceName(ResourceName* name) {
    releaseWideText(&name->text);
}

// Frees what the entry owns: two names and its data. It also works on an entry that is only partly
// filled, which readDataEntry relies on when memory runs out.
static void releaseResourceEntry(ResourceEntry* entry) {
    releaseResourceName(&entry->type);
    releaseResourceName(&entry->name);
    free(entry->data);
    entry->data = nullptr;
}

// Leaves an empty table that can be filled again or released a second time without harm.
void releaseResourceTable(ResourceTable* table) {
    for (size_t index = 0; index < table->count; index++)
        releaseResourceEntry(&table->entries[index]);
    free(table->entries);
    *table = ResourceTable{nullptr, 0, 0};
}

// Takes over the entry's memory in either case: on success the table owns it, on failure it is
// already released. The caller must not release it afterwards.
int addResourceEntry(ResourceTable* table, ResourceEntry* entry) {
    if (table->count == table->capacity) {
        // Doubling (16, 32, 64 and so on) keeps the number of reallocations small.
        size_t capacity = table->capacity == 0 ? 16 : 2 * table->capacity;
        ResourceEntry* grown =
            (ResourceEntry*)realloc(table->entries, capacity * sizeof(ResourceEntry));
        // A failed realloc leaves the old block alone, so the table and its earlier entries stay
        // valid.
        if (grown == nullptr) {
            releaseResourceEntry(entry);
            return -1;
        }
        table->entries = grown;
        table->capacity = capacity;
    }
    table->entries[table->count++] = *entry;
    return 0;
}

// The index must be below count. Later entries move down one place, so a sorted table stays
// sorted, and a loop that removes while counting up must look at the same index again. For the
// last entry zero bytes are moved.
void removeResourceEntry(ResourceTable* table, size_t index) {
    releaseResourceEntry(&table->entries[index]);
    memmove(&table->entries[index], &table->entries[index + 1],
            (table->count - index - 1) * sizeof(ResourceEntry));
    table->count--;
}

// Texts come before numbers, as the directory keeps them; texts compare
// by their UTF-16 units.
int compareResourceNames(const ResourceName* a, const ResourceName* b) {
    // Whether units is null tells text from number. A text of length 0 still has units and so
    // counts as a text.
    int aText = a->text.units != nullptr, bText = b->text.units != nullptr;
    if (aText != bText)
        return aText ? -1 : 1;
    // Comparing instead of subtracting avoids wrapping for ids far apart. The second half yields 1
    // or 0.
    if (!aText)
        return a->id < b->id ? -1 : a->id > b->id;
    size_t shorter = a->text.length < b->text.length ? a->text.length : b->text.length;
    for (size_t index = 0; index < shorter; index++)
        if (a->text.units[index] != b->text.units[index])
            return a->text.units[index] < b->text.units[index] ? -1 : 1;
    // The common part is equal here, so the shorter text comes first: \"AB\" before \"ABC\".
    return a->text.length < b->text.length ? -1 : a->text.length > b->text.length;
}

// Type, name and language form the key. Code page and data are left out, so two entries that
// differ in those alone count as the same resource.
static int compareEntries(const void* left, const void* right) {
    const ResourceEntry* a = (const ResourceEntry*)left;
    const ResourceEntry* b = (const ResourceEntry*)right;
    int order = compareResourceNames(&a->type, &b->type);
    if (order == 0)
        order = compareResourceNames(&a->name, &b->name);
    if (order == 0)
        order = a->language < b->language ? -1 : a->language > b->language;
    return order;
}

// groupEnd and hasDuplicates look at neighbours only, so tables must be in this order before they
// are written or checked for duplicates.
void sortResourceTable(ResourceTable* table) {
    if (table->count > 1)
        qsort(table->entries, table->count, sizeof(ResourceEntry), compareEntries);
}

// Compares position by position, so both tables must be in the same order; equal contents in
// different order count as different.
int sameResourceTables(const ResourceTable* a, const ResourceTable* b) {
    if (a->count != b->count)
        return 0;
    for (size_t index = 0; index < a->count; index++) {
        const ResourceEntry* x = &a->entries[index];
        const ResourceEntry* y = &b->entries[index];
        // The sizes are equal by the time memcmp runs, and the data pointers are not touched when
        // the size is 0.
        if (compareEntries(x, y) != 0 || x->codePage != y->codePage || x->size != y->size ||
            (x->size != 0 && memcmp(x->data, y->data, x->size) != 0))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Reading.

// The directory's bytes: from its start to the end of the section that
// holds it.
struct DirectoryReader {
    const unsigned char* data;
    size_t fileSize;
    const PeLayout* layout;
    const unsigned char* directory;
    // Counted from the directory's start, because the offsets inside the tree are relative to it.
    size_t directorySize;
    ResourceTable* table;
    // Running total over all tables walked, not just the present one; readDirectory uses it to
    // stop a walk over shared tables.
    size_t entriesVisited;
    uint64_t dataBytes;
    // The first failure's message. The functions below pass -1 up without changing it, and
    // readResourceTable hands it to its caller.
    const char* why;
};

static int failReading(DirectoryReader* reader, const char* why) {
    reader->why = why;
    return -1;
}

// The file offset of the image bytes [rva, rva + size), which must lie in
// one section's file data; -1 when they do not.
static int fileOffsetOf(const PeLayout* layout, uint32_t rva, uint32_t size, size_t* offset) {
    for (int index = 0; index < layout->sectionCount; index++) {
        const PeSection* section = &layout->sections[index];
        // Takes the smaller of the two sizes: past the raw size there are no file bytes, and past
        // the virtual size there is just file padding. A virtual size of 0 means the raw size
        // counts.
        uint32_t held = section->rawSize < section->virtualSize || section->virtualSize == 0
                            ? section->rawSize
                            : section->virtualSize;
        // Subtracts instead of adding, so rva + size cannot wrap. In a section at 0x4000 holding
        // 0x200 bytes, 0x10 bytes at 0x41f0 pass and 0x11 do not. An empty range right at the end
        // is accepted.
        if (rva >= section->virtualAddress && rva - section->virtualAddress <= held &&
            size <= held - (rva - section->virtualAddress)) {
            *offset = (size_t)section->rawOffset + (rva - section->virtualAddress);
            return 0;
        }
    }
    return -1;
}

// A clear high bit means the field is the number itself; a set one means the rest is the offset of
// a counted UTF-16 text. On success the caller owns the text.
static int readName(DirectoryReader* reader, uint32_t field, ResourceName* name) {
    name->id = 0;
    name->text = WideText{nullptr, 0};
    if ((field & HIGH_BIT) == 0) {
        name->id = field;
        return 0;
    }
    size_t at = field & ~HIGH_BIT;
    if (at > reader->directorySize || reader->directorySize - at < 2)
        return failReading(reader, "a resource name lies outside the resource section");
    size_t length = little16(reader->directory + at);
    // Two bytes hold the length and each unit takes two more. With 10 bytes left after the offset,
    // a length of up to (10 - 2) / 2 = 4 fits.
    if ((reader->directorySize - at - 2) / 2 < length)
        return failReading(reader, "a resource name runs past the resource section");
    // The extra unit holds a closing zero, and it keeps units non-null for an empty text, which
    // would otherwise be taken for a number.
    name->text.units = (uint16_t*)malloc((length + 1) * sizeof(uint16_t));
    if (name->text.units == nullptr)
        return failReading(reader, "out of memory");
    for (size_t index = 0; index < length; index++)
        name->text.units[index] = (uint16_t)little16(reader->directory + at + 2 + 2 * index);
    name->text.units[length] = 0;
    name->text.length = length;
    return 0;
}

// Gives the copy a text of its own. If that fails, to->text.units is null and no longer shared
// with from, so releasing to does not free the original's text.
static int copyName(const ResourceName* from, ResourceName* to) {
    *to = *from;
    if (from->text.units == nullptr)
        return 0;
    size_t bytes = (from->text.length + 1) * sizeof(uint16_t);
    to->text.units = (uint16_t*)malloc(bytes);
    if (to->text.units == nullptr)
        return -1;
    memcpy(to->text.units, from->text.units, bytes);
    return 0;
}

// Adds one resource to the table. The path holds the type and name found on the way down; they are
// copied, because the next entries reuse the path.
static int readDataEntry(DirectoryReader* reader, size_t at, const ResourceName path[2],
                         uint32_t language) {
    if (at > reader->directorySize || reader->directorySize - at < DATA_ENTRY_SIZE)
        return failReading(reader, "a resource data entry lies outside the resource section");
    if (reader->table->count >= RESOURCE_MAX_ENTRIES)
        return failReading(reader, "more than 16384 resources");
    const unsigned char* entry = reader->directory + at;
    uint32_t rva = little32(entry), size = little32(entry + 4);
    size_t offset = 0;
    // The entry holds an image address, not an offset within the directory, so its data may lie in
    // another section than the directory.
    if (fileOffsetOf(reader->layout, rva, size, &offset) != 0 || offset > reader->fileSize ||
        size > reader->fileSize - offset)
        return failReading(reader, "a resource's data lies outside the image's sections");
    // Only data entries that share bytes can add up to more than the file.
    reader->dataBytes += size;
    // Without this limit, thousands of entries pointing at the same large block would each get a
    // copy of it.
    if (reader->dataBytes > reader->fileSize)
        return failReading(reader, "the resources' data add up to more than the file");
    ResourceEntry resource = {};
    resource.language = language;
    resource.codePage = little32(entry + 8);
    resource.size = size;
    // malloc(0) may return null, which would look like a lack of memory, so an empty resource gets
    // one byte.
    resource.data = (unsigned char*)malloc(size == 0 ? 1 : size);
    if (resource.data == nullptr || copyName(&path[0], &resource.type) != 0 ||
        copyName(&path[1], &resource.name) != 0) {
        // The entry began as zeros, so the parts not reached are null and releasing it frees just
        // what was allocated.
        releaseResourceEntry(&resource);
        return failReading(reader, "out of memory");
    }
    if (size != 0)
        memcpy(resource.data, reader->data + offset, size);
    // Nothing to release here on failure: addResourceEntry has already done it.
    if (addResourceEntry(reader->table, &resource) != 0)
        return failReading(reader, "out of memory");
    return 0;
}

static int readDirectory(DirectoryReader* reader, size_t at, int level, ResourceName path[2]);

static int readDirectoryEntry(DirectoryReader* reader, const unsigned char* entry, int named,
                              int level, ResourceName path[2]) {
    uint32_t nameField = little32(entry), target = little32(entry + 4);
    // A table lists its named entries first, and named tells from the position which kind this one
    // has to be. The comparison turns the flag into 0 or 1 to match it.
    if (((nameField & HIGH_BIT) != 0) != named)
        return failReading(reader, "a resource directory lists numbers before names");
    int leafLevel = level == DIRECTORY_LEVELS - 1;
    // The high bit of the target marks a subdirectory. It must be set at levels 0 and 1 and clear
    // at level 2, which bounds the recursion even when tables point back to one another.
    if (((target & HIGH_BIT) == 0) != leafLevel)
        return failReading(reader, "the resource directory is not three levels deep");
    if (leafLevel) {
        if (named)
            return failReading(reader, "a resource language is given by name");
        return readDataEntry(reader, target, path, nameField);
    }
    if (readName(reader, nameField, &path[level]) != 0)
        return -1;
    // The mask removes the subdirectory mark and leaves the offset from the directory's start.
    int result = readDirectory(reader, target & ~HIGH_BIT, level + 1, path);
    // The resources read below have their own copies of this name, so it is released whether or
    // not they could be read.
    releaseResourceName(&path[level]);
    return result;
}

static int readDirectory(DirectoryReader* reader, size_t at, int level, ResourceName path[2]) {
    if (at > reader->directorySize || reader->directorySize - at < DIRECTORY_HEADER_SIZE)
        return failReading(reader, "a resource directory lies outside the resource section");
    const unsigned char* header = reader->directory + at;
    size_t named = little16(header + 12), numbered = little16(header + 14);
    size_t entries = named + numbered;
    // Dividing the room left by the entry size checks the whole list at once, so the loop below
    // needs no bounds check for single entries.
    if ((reader->directorySize - at - DIRECTORY_HEADER_SIZE) / DIRECTORY_ENTRY_SIZE < entries)
        return failReading(reader, "a resource directory runs past the resource section");
    // Entries of a tree each have bytes of their own; directories that
    // share subdirectories would multiply the walk.
    reader->entriesVisited += entries;
    // In a directory of 4096 bytes, 512 entries of 8 bytes would fill all the room, so a higher
    // total means that some were counted twice.
    if (reader->entriesVisited > reader->directorySize / DIRECTORY_ENTRY_SIZE)
        return failReading(reader, "the resource directory shares its tables");
    for (size_t index = 0; index < entries; index++) {
        const unsigned char* entry = header + DIRECTORY_HEADER_SIZE + index * DIRECTORY_ENTRY_SIZE;
        if (readDirectoryEntry(reader, entry, index < named, level, path) != 0)
            return -1;
    }
    return 0;
}

// Needs a sorted table, in which equal keys are neighbours, so one pass is enough.
static int hasDuplicates(const ResourceTable* table) {
    for (size_t index = 1; index < table->count; index++)
        if (compareEntries(&table->entries[index - 1], &table->entries[index]) == 0)
            return 1;
    return 0;
}

// An image without resources gives an empty table and success. On failure the table is empty again
// and *why is set, so the caller has nothing to release.
int readResourceTable(const unsigned char* data, size_t size, const PeLayout* layout,
                      ResourceTable* table, const char** why) {
    *table = ResourceTable{nullptr, 0, 0};
    if (layout->resourceRva == 0 && layout->resourceSize == 0)
        return 0;
    DirectoryReader reader = {data, size, layout, nullptr, 0, table, 0, 0, nullptr};
    size_t offset = 0;
    // Asks for the root table's header alone, since the directory size field is not relied on; the
    // section's end sets the limit instead.
    if (fileOffsetOf(layout, layout->resourceRva, DIRECTORY_HEADER_SIZE, &offset) != 0) {
        *why = "the resource directory lies outside the image's sections";
        return -1;
    }
    // Everything the directory points at lies from its start to the end
    // of its section's data.
    for (int index = 0; index < layout->sectionCount; index++) {
        const PeSection* section = &layout->sections[index];
        if (offset >= section->rawOffset && offset - section->rawOffset < section->rawSize)
            reader.directorySize = section->rawOffset + section->rawSize - offset;
    }
    reader.directory = data + offset;
    ResourceName path[2] = {};
    if (readDirectory(&reader, 0, 0, path) != 0) {
        // Resources read before the failure are already in the table, so they are released rather
        // than returned as a partial result.
        releaseResourceTable(table);
        *why = reader.why;
        return -1;
    }
    // The file's own order is not checked, so sorting must come before the search for duplicates.
    sortResourceTable(table);
    if (hasDuplicates(table)) {
        releaseResourceTable(table);
        *why = "the resource directory holds the same resource twice";
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Writing. Directory tables come first, each followed by those below it;
// then the data entries, the name texts and the data, each 8-byte aligned.

struct SectionWriter {
    unsigned char* out;
    // The section's address in the image, added to the data offsets alone. Tables, data entries
    // and texts are addressed from the section's start.
    uint32_t rva;
    // This and the next three are offsets where the next item of each kind goes. Each moves within
    // its own region, whose size measureSection has worked out beforehand.
    size_t nextDirectory;
    size_t nextDataEntry;
    size_t nextText;
    size_t nextData;
};

static size_t alignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The entries [begin, end) that share the name at one level.
static size_t groupEnd(const ResourceTable* table, size_t begin, int level) {
    // Starts past begin, so a group has at least one entry and loops that step from group to group
    // always advance.
    size_t end = begin + 1;
    while (end < table->count) {
        const ResourceEntry* a = &table->entries[begin];
        const ResourceEntry* b = &table->entries[end];
        // At level 1 the type is compared as well, so a name group ends with its type even if the
        // next type begins with the same name.
        if (compareResourceNames(&a->type, &b->type) != 0 ||
            (level == 1 && compareResourceNames(&a->name, &b->name) != 0))
            break;
        end++;
    }
    return end;
}

// Two bytes for the length and two for each unit, without a closing zero: a text of 4 units takes
// 10 bytes. Numbers are stored in the entry itself and take none.
static size_t textBytes(const ResourceName* name) {
    return name->text.units != nullptr ? 2 + 2 * name->text.length : 0;
}

struct SectionSizes {
    size_t directories;
    size_t dataEntries;
    size_t texts;
    size_t total;
};

// Must count just what writeChildren writes, as the buffer is allocated from this and the writer
// does not check bounds. The table must be sorted, so that equal types and names form one group.
static SectionSizes measureSection(const ResourceTable* table) {
    size_t tables = 1, entries = 0, texts = 0;
    for (size_t type = 0; type < table->count; type = groupEnd(table, type, 0)) {
        // A type needs an entry in the root and a table for its names; a name likewise needs an
        // entry in that table and a table for its languages.
        tables++;
        entries++;
        texts += textBytes(&table->entries[type].type);
        for (size_t name = type; name < groupEnd(table, type, 0); name = groupEnd(table, name, 1)) {
            tables++;
            entries++;
            texts += textBytes(&table->entries[name].name);
        }
    }
    // One language entry per resource. Two languages of one resource give 3 tables and 1 + 1 + 2 =
    // 4 entries, so 3 * 16 + 4 * 8 = 80 bytes.
    entries += table->count;
    SectionSizes sizes;
    sizes.directories = tables * DIRECTORY_HEADER_SIZE + entries * DIRECTORY_ENTRY_SIZE;
    sizes.dataEntries = table->count * DATA_ENTRY_SIZE;
    sizes.texts = texts;
    size_t at = alignUp(sizes.directories + sizes.dataEntries + texts, DATA_ALIGNMENT);
    // Rounds after each resource just as writeLeaf does, or the offsets would drift from the
    // measured total.
    for (size_t index = 0; index < table->count; index++)
        at = alignUp(at + table->entries[index].size, DATA_ALIGNMENT);
    sizes.total = at;
    return sizes;
}

static size_t countGroups(const ResourceTable* table, size_t begin, size_t end, int level) {
    size_t groups = 0;
    for (size_t at = begin; at < end; at = groupEnd(table, at, level))
        groups++;
    return groups;
}

// A directory table's header; returns where its entries start.
static size_t writeDirectoryHeader(SectionWriter* writer, size_t named, size_t numbered) {
    size_t at = writer->nextDirectory;
    putLittle16(writer->out + at + 12, (uint32_t)named);
    putLittle16(writer->out + at + 14, (uint32_t)numbered);
    writer->nextDirectory += DIRECTORY_HEADER_SIZE + (named + numbered) * DIRECTORY_ENTRY_SIZE;
    return at + DIRECTORY_HEADER_SIZE;
}

// Writes the text each time it is used, even if the same one occurred before; measureSection
// counts it the same way.
static uint32_t writeNameField(SectionWriter* writer, const ResourceName* name) {
    if (name->text.units == nullptr)
        return name->id;
    size_t at = writer->nextText;
    putLittle16(writer->out + at, (uint32_t)name->text.length);
    for (size_t index = 0; index < name->text.length; index++)
        putLittle16(writer->out + at + 2 + 2 * index, name->text.units[index]);
    writer->nextText += textBytes(name);
    return (uint32_t)at | HIGH_BIT;
}

// Counts the groups with a text name, which the header lists apart from the numbered ones. Readers
// expect the texts first, and the sort order sees to that.
static size_t namedGroups(const ResourceTable* table, size_t begin, size_t end, int level) {
    size_t named = 0;
    for (size_t at = begin; at < end; at = groupEnd(table, at, level)) {
        const ResourceName* name = level == 0 ? &table->entries[at].type : &table->entries[at].name;
        named += name->text.units != nullptr;
    }
    return named;
}

// Fills three places for one resource: its language entry in the slot, the data entry, and the
// data itself. The slot's high bit stays clear, which marks the target as a data entry.
static void writeLeaf(SectionWriter* writer, unsigned char* slot, const ResourceEntry* entry) {
    size_t dataEntry = writer->nextDataEntry;
    writer->nextDataEntry += DATA_ENTRY_SIZE;
    putLittle32(slot, entry->language);
    putLittle32(slot + 4, (uint32_t)dataEntry);
    // The one field that depends on the section's address; this is why a section built for one
    // address cannot be used at another.
    putLittle32(writer->out + dataEntry, writer->rva + (uint32_t)writer->nextData);
    putLittle32(writer->out + dataEntry + 4, entry->size);
    putLittle32(writer->out + dataEntry + 8, entry->codePage);
    if (entry->size != 0)
        memcpy(writer->out + writer->nextData, entry->data, entry->size);
    writer->nextData = alignUp(writer->nextData + entry->size, DATA_ALIGNMENT);
}

// The directory of the entries [begin, end) at one level, and below it.
static void writeLevel(SectionWriter* writer, const ResourceTable* table, size_t begin, size_t end,
                       int level, unsigned char* slot);

static void writeChildren(SectionWriter* writer, const ResourceTable* table, size_t begin,
                          size_t end, int level) {
    // groupEnd knows types and names but not languages, so at level 2 the entries are counted
    // directly. Languages are numbers, so none is named.
    size_t groups = level == 2 ? end - begin : countGroups(table, begin, end, level);
    size_t named = level == 2 ? 0 : namedGroups(table, begin, end, level);
    // The header must be written before the children, because they take their space from the same
    // cursor.
    size_t entries = writeDirectoryHeader(writer, named, groups - named);
    size_t index = 0;
    if (level == 2) {
        for (size_t at = begin; at < end; at++, index++)
            writeLeaf(writer, writer->out + entries + index * DIRECTORY_ENTRY_SIZE,
                      &table->entries[at]);
        return;
    }
    for (size_t at = begin; at < end; at = groupEnd(table, at, level), index++)
        writeLevel(writer, table, at, groupEnd(table, at, level), level,
                   writer->out + entries + index * DIRECTORY_ENTRY_SIZE);
}

static void writeLevel(SectionWriter* writer, const ResourceTable* table, size_t begin, size_t end,
                       int level, unsigned char* slot) {
    const ResourceEntry* first = &table->entries[begin];
    putLittle32(slot, writeNameField(writer, level == 0 ? &first->type : &first->name));
    // Reads nextDirectory before writeChildren runs, since the table written there starts at
    // exactly this offset. The high bit marks it as a subdirectory.
    putLittle32(slot + 4, (uint32_t)writer->nextDirectory | HIGH_BIT);
    writeChildren(writer, table, begin, end, level + 1);
}

// Needs a sorted table. An empty one gives a root header of 16 zero bytes. On success the caller
// releases the buffer; data offsets are based on rva, the address where the section will lie.
int writeResourceSection(const ResourceTable* table, uint32_t rva, ByteBuffer* out) {
    SectionSizes sizes = measureSection(table);
    *out = ByteBuffer{(unsigned char*)calloc(sizes.total == 0 ? 1 : sizes.total, 1), sizes.total,
                      sizes.total, 0};
    if (out->data == nullptr) {
        out->failed = 1;
        return -1;
    }
    SectionWriter writer;
    writer.out = out->data;
    writer.rva = rva;
    // The regions follow one another. One resource of 5 bytes with numeric names has 3 tables and
    // 3 entries: data entry at 72, texts (none) and data at 88, total 96.
    writer.nextDirectory = 0;
    writer.nextDataEntry = sizes.directories;
    writer.nextText = sizes.directories + sizes.dataEntries;
    writer.nextData = alignUp(writer.nextText + sizes.texts, DATA_ALIGNMENT);
    writeChildren(&writer, table, 0, table->count, 0);
    return 0;
}
