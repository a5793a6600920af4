// Reading back the files a single file carries, for launchline check and
// for bundle's own check of what it wrote: in a Windows image as resources
// of the payload type, elsewhere after the executable's bytes.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "payload/payload.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/single_file.h"

// Reads back the files an image carries and proves them intact before a caller may use them. The
// first two bytes choose the route: an image starting with MZ is searched by resource, any other
// by the trailer at its end. Both routes fill the same table and a parallel list of pointers to
// packed bytes, so unpacking and hashing need not know where the bytes came from. Those pointers
// are borrowed, so the image and the resource table must outlive their use.
static int isPeImage(const FileBytes* image) {
    return image->size >= 2 && image->data[0] == 'M' && image->data[1] == 'Z';
}

// Compares the type's 16-bit units with the byte string exactly, case included. The lengths must
// match first, so a longer name with the same beginning is refused, and a type without text never
// matches.
static int isPayloadType(const ResourceName* type) {
    const char* name = PAYLOAD_RESOURCE_TYPE;
    if (type->text.units == nullptr || type->text.length != strlen(name))
        return 0;
    // The cast through unsigned char stops sign extension: a byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t index = 0; index < type->text.length; index++)
        if (type->text.units[index] != (uint16_t)(unsigned char)name[index])
            return 0;
    return 1;
}

// Keeps the pointer, not a copy, so reason must outlive the caller; string literals do.
static int fail(const char** why, const char* reason) {
    *why = reason;
    return -1;
}

// The one resource of the payload type with the id, or null; a second
// one of the id (in another language) is damage.
static const ResourceEntry* findPayloadResource(const ResourceTable* table, uint32_t id,
                                                int* twice) {
    const ResourceEntry* found = nullptr;
    for (size_t index = 0; index < table->count; index++) {
        const ResourceEntry* entry = &table->entries[index];
        // An entry named by text is passed over here but still counted by payloadResourceCount, so
        // readFromResources refuses the image.
        if (isPayloadType(&entry->type) && entry->name.text.units == nullptr &&
            entry->name.id == id) {
            *twice |= found != nullptr;
            found = entry;
        }
    }
    return found;
}

static int payloadResourceCount(const ResourceTable* table) {
    int count = 0;
    for (size_t index = 0; index < table->count; index++)
        count += isPayloadType(&table->entries[index].type);
    return count;
}

static int readTable(const unsigned char* text, size_t size, EmbeddedFiles* files,
                     const char** why) {
    return readPayloadTable(text, size, &files->table, why);
}

static int readFromResources(const FileBytes* image, EmbeddedFiles* files, const char** why) {
    PeLayout layout;
    if (readPeLayout(image->data, image->size, &layout, why) != 0 ||
        readResourceTable(image->data, image->size, &layout, &files->resources, why) != 0)
        return -1;
    // Gathers duplicates over all the lookups below and is judged once at the end.
    int twice = 0;
    const ResourceEntry* table = findPayloadResource(&files->resources, PAYLOAD_TABLE_ID, &twice);
    // With no resource of the type at all, the image carries nothing, which is no error; files
    // without a table are damage.
    if (table == nullptr)
        return payloadResourceCount(&files->resources) == 0
                   ? 0
                   : fail(why, "embedded files without their table");
    if (readTable(table->data, table->size, files, why) != 0)
        return -1;
    for (int index = 0; index < files->table.count; index++) {
        const ResourceEntry* file =
            findPayloadResource(&files->resources, PAYLOAD_FIRST_FILE_ID + (uint32_t)index, &twice);
        // Unpacking later reads packedSize bytes from this pointer, so the resource must hold
        // exactly that many.
        if (file == nullptr || file->size != files->table.files[index].packedSize)
            return fail(why, "an embedded file is missing or of the wrong size");
        files->data.push_back(file->data);
    }
    // The one extra is the table itself: a table naming 3 files needs exactly 4 resources of the
    // type.
    if (twice || payloadResourceCount(&files->resources) != files->table.count + 1)
        return fail(why, "resources of the embedded files' type that the table does not name");
    return 1;
}

static int readAppended(const FileBytes* image, EmbeddedFiles* files, const char** why) {
    uint64_t payloadStart, tableStart, tableSize;
    // The size test must come first, or the subtraction would wrap on an image shorter than the
    // trailer. A missing magic means nothing is embedded, while a bad trailer after the magic is
    // damage.
    if (image->size < PAYLOAD_TRAILER_SIZE ||
        memcmp(image->data + image->size - PAYLOAD_TRAILER_SIZE, PAYLOAD_TRAILER_MAGIC,
               PAYLOAD_TRAILER_MAGIC_SIZE) != 0)
        return 0;
    if (readPayloadTrailer(image->data + image->size - PAYLOAD_TRAILER_SIZE, image->size,
                           &payloadStart, &tableStart, &tableSize) != 0)
        return fail(why, "the trailer of the embedded files is damaged");
    if (readTable(image->data + tableStart, (size_t)tableSize, files, why) != 0)
        return -1;
    // The files fill the payload up to the table, none left over.
    if (payloadStart + files->table.packedSize != tableStart)
        return fail(why, "the embedded files do not fill the space before their table");
    // Offsets count from the payload's start: with the payload at 1000, a file at offset 200
    // begins at byte 1200.
    for (int index = 0; index < files->table.count; index++)
        files->data.push_back(image->data + payloadStart + files->table.files[index].offset);
    return 1;
}

int unpackEmbeddedFile(const EmbeddedFiles* files, int index, PayloadSink sink, void* context,
                       const char** why) {
    PayloadUnpacking unpacking;
    if (startPayloadUnpacking(&unpacking, &files->table.files[index], sink, context, why) != 0)
        return -1;
    // A failure midway must release the unpacking state here, since finishing is reached only
    // after all the bytes went through. The sink may already have received bytes when the result
    // is -1.
    if (unpackPayloadBytes(files->data[(size_t)index], (size_t)files->table.files[index].packedSize,
                           &unpacking, why) != 0) {
        releasePayloadUnpacking(&unpacking);
        return -1;
    }
    return finishPayloadUnpacking(&unpacking, why);
}

// A sink that feeds unpacked bytes to the Sha256 passed as context; it cannot fail.
static int addToHash(const void* data, size_t size, void* context, const char**) {
    addToSha256((Sha256*)context, data, size);
    return 0;
}

// Each file unpacked and hashed as the launcher will; -1 with *why.
static int checkHashes(const EmbeddedFiles* files, const char** why) {
    for (int index = 0; index < files->table.count; index++) {
        // Each file gets a fresh hash, taken over its unpacked bytes, so this also proves that the
        // packed data unpacks.
        Sha256 hash;
        startSha256For(&hash, files->table.totalSize);
        if (unpackEmbeddedFile(files, index, addToHash, &hash, why) != 0)
            return -1;
        unsigned char digest[SHA256_SIZE];
        finishSha256(&hash, digest);
        if (memcmp(digest, files->table.files[index].sha256, SHA256_SIZE) != 0)
            return fail(why, "an embedded file does not match its hash");
    }
    return 0;
}

// Leaves the image alone, which the caller owns, and drops the pointers that would otherwise
// dangle.
void releaseEmbeddedFiles(EmbeddedFiles* files) {
    releasePayloadTable(&files->table);
    releaseResourceTable(&files->resources);
    files->data.clear();
}

// The old contents are overwritten, not released, so files in use must be released before being
// passed again. Starting from empty tables lets any early return below be cleaned up the same way.
int readEmbeddedFiles(const FileBytes* image, EmbeddedFiles* files, const char** why) {
    files->table = PayloadTable{};
    files->resources = ResourceTable{};
    files->data.clear();
    int found =
        isPeImage(image) ? readFromResources(image, files, why) : readAppended(image, files, why);
    if (found == 1 && checkHashes(files, why) != 0)
        found = -1;
    // On 0 or -1 the partly filled tables are freed here, so the caller releases only after 1.
    if (found != 1)
        releaseEmbeddedFiles(files);
    return found;
}
