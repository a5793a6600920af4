// Setting the icon and the version information of a PE image: the changes
// to its resource table, and the whole rewrite checked by reading it back.
#include <stdlib.h>
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"
#include "cmdline/cmdline.h"

// Replaces the icon group, the version block and the manifest code page of a PE image held in
// memory. setImageResources reads the image's resources into a table, applyResourceChanges edits
// that table, and placeResources makes a new image from it, which is read back and compared before
// the caller gets it. For the icon and the version, the old name and language are copied out
// first, then the old entries are removed, then the replacement is added under that name.
#define GROUP_HEADER_SIZE 6
#define GROUP_ENTRY_SIZE 14
#define ICON_ID_LARGEST 0xffff

// The id counts only while the text pointer is null, so an entry whose type is a text never
// matches.
static int isType(const ResourceEntry* entry, uint32_t type) {
    return entry->type.text.units == nullptr && entry->type.id == type;
}

static int firstOfType(const ResourceTable* table, uint32_t type, size_t* index) {
    for (size_t at = 0; at < table->count; at++)
        if (isType(&table->entries[at], type)) {
            *index = at;
            return 0;
        }
    return -1;
}

// The icon identifiers a group lists; 0 when its data is no group.
static size_t groupIconCount(const ResourceEntry* group) {
    if (group->size < GROUP_HEADER_SIZE)
        return 0;
    size_t count = little16(group->data + 4);
    // The stated count must fit the data, which keeps groupIconId inside it. With 34 bytes there
    // is room for (34 - 6) / 14 = 2 entries, so a count of 3 gives 0 and a count of 2 is returned.
    return (group->size - GROUP_HEADER_SIZE) / GROUP_ENTRY_SIZE < count ? 0 : count;
}

// The identifier sits at offset 12 of the entry, where writeGroupEntry puts it. The index must be
// below groupIconCount.
static uint32_t groupIconId(const ResourceEntry* group, size_t index) {
    return little16(group->data + GROUP_HEADER_SIZE + index * GROUP_ENTRY_SIZE + 12);
}

static int groupListsIcon(const ResourceEntry* group, uint32_t id) {
    for (size_t index = 0; index < groupIconCount(group); index++)
        if (groupIconId(group, index) == id)
            return 1;
    return 0;
}

// Whether a group other than the one named `name` uses icon `id`.
static int iconUsedElsewhere(const ResourceTable* table, const ResourceName* name, uint32_t id) {
    for (size_t at = 0; at < table->count; at++) {
        const ResourceEntry* entry = &table->entries[at];
        // A group of the same name in another language does not count as another user, because
        // removeGroup takes all languages away together.
        if (isType(entry, RESOURCE_TYPE_GROUP_ICON) &&
            compareResourceNames(&entry->name, name) != 0 && groupListsIcon(entry, id))
            return 1;
    }
    return 0;
}

static void removeIcon(ResourceTable* table, uint32_t id) {
    // Runs from the end down, so a removal cannot move an entry still to be looked at. It goes on
    // after a match, as the same icon may be present in several languages.
    for (size_t at = table->count; at-- > 0;) {
        const ResourceEntry* entry = &table->entries[at];
        if (isType(entry, RESOURCE_TYPE_ICON) && entry->name.text.units == nullptr &&
            entry->name.id == id)
            removeResourceEntry(table, at);
    }
}

static int isGroupNamed(const ResourceEntry* entry, const ResourceName* name) {
    return isType(entry, RESOURCE_TYPE_GROUP_ICON) && compareResourceNames(&entry->name, name) == 0;
}

// The icons every language of the group lists; the caller frees *ids.
static int collectGroupIcons(const ResourceTable* table, const ResourceName* name, uint32_t** ids,
                             size_t* count) {
    // The first pass counts the identifiers to size the array, the second fills it. An icon listed
    // by two languages appears twice, which costs removeGroup only a repeated search.
    size_t total = 0;
    for (size_t at = 0; at < table->count; at++)
        if (isGroupNamed(&table->entries[at], name))
            total += groupIconCount(&table->entries[at]);
    *ids = (uint32_t*)malloc((total + 1) * sizeof(uint32_t));
    *count = 0;
    // The extra element keeps the request above zero bytes, for which malloc may return null
    // without any shortage of memory.
    if (*ids == nullptr)
        return -1;
    for (size_t at = 0; at < table->count; at++) {
        const ResourceEntry* entry = &table->entries[at];
        if (isGroupNamed(entry, name))
            for (size_t index = 0; index < groupIconCount(entry); index++)
                (*ids)[(*count)++] = groupIconId(entry, index);
    }
    return 0;
}

// Removes every language of the group named `name`, and the icons that
// no other group uses.
static int removeGroup(ResourceTable* table, const ResourceName* name) {
    uint32_t* ids;
    size_t count;
    if (collectGroupIcons(table, name, &ids, &count) != 0)
        return -1;
    // An icon shared with a group of another name stays: if A lists 1 and 2 and B lists 2 and 3,
    // removing A deletes icon 1 only. The groups themselves go last.
    for (size_t index = 0; index < count; index++)
        if (!iconUsedElsewhere(table, name, ids[index]))
            removeIcon(table, ids[index]);
    free(ids);
    for (size_t at = table->count; at-- > 0;)
        if (isGroupNamed(&table->entries[at], name))
            removeResourceEntry(table, at);
    return 0;
}

static int iconIdTaken(const ResourceTable* table, uint32_t id) {
    for (size_t at = 0; at < table->count; at++) {
        const ResourceEntry* entry = &table->entries[at];
        if (isType(entry, RESOURCE_TYPE_ICON) && entry->name.text.units == nullptr &&
            entry->name.id == id)
            return 1;
    }
    return 0;
}

// The lowest free icon identifiers, one for each image.
static int chooseIconIds(const ResourceTable* table, int count, uint32_t* ids) {
    // Moves past each identifier handed out, because the chosen ones are not in the table yet and
    // iconIdTaken cannot see them. With icons 1, 2 and 5 present, three images get 3, 4 and 6.
    uint32_t next = 1;
    for (int index = 0; index < count; index++) {
        while (next <= ICON_ID_LARGEST && iconIdTaken(table, next))
            next++;
        // A group entry stores the identifier in 16 bits, hence the limit.
        if (next > ICON_ID_LARGEST)
            return -1;
        ids[index] = next++;
    }
    return 0;
}

// The entry gets its own copies of the data and of a text name, so callers may pass a stack buffer
// or free theirs afterwards.
static int addCopy(ResourceTable* table, uint32_t type, const ResourceName* name, uint32_t language,
                   const unsigned char* data, size_t size) {
    ResourceEntry entry = {};
    entry.type.id = type;
    entry.name = *name;
    entry.language = language;
    entry.size = (uint32_t)size;
    entry.data = (unsigned char*)malloc(size == 0 ? 1 : size);
    if (entry.data == nullptr) {
        entry.name.text = WideText{nullptr, 0};
        return -1;
    }
    memcpy(entry.data, data, size);
    if (name->text.units != nullptr) {
        // The length leaves out the terminating unit, so one is added. Until the copy is made, the
        // entry still points at the caller's units, which is why the failure path frees only the
        // data.
        size_t bytes = (name->text.length + 1) * sizeof(uint16_t);
        entry.name.text.units = (uint16_t*)malloc(bytes);
        if (entry.name.text.units == nullptr) {
            free(entry.data);
            return -1;
        }
        memcpy(entry.name.text.units, name->text.units, bytes);
    }
    return addResourceEntry(table, &entry);
}

static void writeGroupEntry(unsigned char* at, const IconImage* image, uint32_t id) {
    at[0] = (unsigned char)(image->width & 0xff); // 256 is written as 0
    at[1] = (unsigned char)(image->height & 0xff);
    at[2] = image->colorCount;
    at[3] = 0;
    putLittle16(at + 4, 1);
    putLittle16(at + 6, image->bitCount);
    putLittle32(at + 8, image->size);
    putLittle16(at + 12, id);
}

static int addIcon(ResourceTable* table, const IconFile* icon, const ResourceName* name,
                   uint32_t language) {
    // Both arrays rely on icon->count being at most ICON_MAX_IMAGES.
    uint32_t ids[ICON_MAX_IMAGES];
    if (chooseIconIds(table, icon->count, ids) != 0)
        return -1;
    unsigned char group[GROUP_HEADER_SIZE + ICON_MAX_IMAGES * GROUP_ENTRY_SIZE] = {0};
    putLittle16(group + 2, 1);
    putLittle16(group + 4, (uint32_t)icon->count);
    for (int index = 0; index < icon->count; index++) {
        const IconImage* image = &icon->images[index];
        ResourceName iconName = {ids[index], WideText{nullptr, 0}};
        if (addCopy(table, RESOURCE_TYPE_ICON, &iconName, language, image->data, image->size) != 0)
            return -1;
        writeGroupEntry(group + GROUP_HEADER_SIZE + index * GROUP_ENTRY_SIZE, image, ids[index]);
    }
    // Only the used part of the buffer is stored: three images make 6 + 3 * 14 = 48 bytes. The
    // group is added last, once the icons it refers to are in the table.
    return addCopy(table, RESOURCE_TYPE_GROUP_ICON, name, language, group,
                   GROUP_HEADER_SIZE + (size_t)icon->count * GROUP_ENTRY_SIZE);
}

// The name and language of the first resource of a type, copied (the
// caller releases the name), or id 1 in US English when there is none.
static int takeFirstName(const ResourceTable* table, uint32_t type, ResourceName* name,
                         uint32_t* language) {
    size_t first;
    *name = ResourceName{1, WideText{nullptr, 0}};
    *language = RESOURCE_LANGUAGE_US_ENGLISH;
    if (firstOfType(table, type, &first) != 0)
        return 0;
    const ResourceEntry* entry = &table->entries[first];
    *language = entry->language;
    name->id = entry->name.id;
    if (entry->name.text.units == nullptr)
        return 0;
    size_t bytes = (entry->name.text.length + 1) * sizeof(uint16_t);
    name->text.units = (uint16_t*)malloc(bytes);
    // The text is still null with length 0 here, so the caller can release the name after a
    // failure too.
    if (name->text.units == nullptr)
        return -1;
    memcpy(name->text.units, entry->name.text.units, bytes);
    name->text.length = entry->name.text.length;
    return 0;
}

static int replaceIcon(ResourceTable* table, const IconFile* icon) {
    ResourceName name;
    uint32_t language;
    if (takeFirstName(table, RESOURCE_TYPE_GROUP_ICON, &name, &language) != 0)
        return -1;
    // The name has to be a copy, because the entry it was read from goes away here while addIcon
    // still needs it. Groups with other names stay.
    int result = removeGroup(table, &name);
    if (result == 0)
        result = addIcon(table, icon, &name, language);
    releaseWideText(&name.text);
    return result;
}

static int replaceVersion(ResourceTable* table, const VersionInfo* version) {
    ByteBuffer block = {nullptr, 0, 0, 0};
    if (buildVersionResource(version, &block) != 0) {
        releaseByteBuffer(&block);
        return -1;
    }
    ResourceName name;
    uint32_t language;
    int result = takeFirstName(table, RESOURCE_TYPE_VERSION, &name, &language);
    // All version entries go, whatever their name or language, so that one is left after addCopy.
    // Testing the result first skips the loop when the name could not be copied.
    for (size_t at = table->count; result == 0 && at-- > 0;)
        if (isType(&table->entries[at], RESOURCE_TYPE_VERSION))
            removeResourceEntry(table, at);
    if (result == 0)
        result = addCopy(table, RESOURCE_TYPE_VERSION, &name, language, block.data, block.size);
    releaseWideText(&name.text);
    releaseByteBuffer(&block);
    return result;
}

static int switchCodePage(ResourceTable* table, ManifestCodePage codePage) {
    int manifests = 0;
    for (size_t index = 0; index < table->count; index++) {
        ResourceEntry* entry = &table->entries[index];
        if (entry->type.text.units != nullptr || entry->type.id != RESOURCE_TYPE_MANIFEST)
            continue;
        ByteBuffer text = {nullptr, 0, 0, 0};
        // The new text is built in a separate buffer and the old data freed only once that
        // succeeds, so the entry keeps its data on failure. The entry's size is 32 bits wide,
        // hence the limit.
        if (switchManifestCodePage(entry->data, entry->size, codePage == CODE_PAGE_UTF8, &text) !=
                0 ||
            text.size > UINT32_MAX) {
            releaseByteBuffer(&text);
            return -1;
        }
        free(entry->data);
        // The buffer's memory now belongs to the entry, so it is not released here.
        entry->data = text.data;
        entry->size = (uint32_t)text.size;
        manifests++;
    }
    // Without a manifest there is nothing to carry the requested code page, so that is a failure.
    return manifests > 0 ? 0 : -1;
}

// Edits the table in place and may stop halfway, so after -1 the table should only be released, as
// setImageResources does. A null icon, a null version or CODE_PAGE_KEPT leaves that part alone.
int applyResourceChanges(ResourceTable* table, const ResourceChanges* changes) {
    if (changes->icon != nullptr && replaceIcon(table, changes->icon) != 0)
        return -1;
    if (changes->codePage != CODE_PAGE_KEPT && switchCodePage(table, changes->codePage) != 0)
        return -1;
    if (changes->version != nullptr && replaceVersion(table, changes->version) != 0)
        return -1;
    sortResourceTable(table);
    return 0;
}

// Every command-line field stays where it was, and none is added.
static int sameFields(const unsigned char* before, size_t beforeSize, const unsigned char* after,
                      size_t afterSize) {
    size_t first = 0, firstAfter = 0;
    int count = countLineFields(before, beforeSize, &first);
    int countAfter = countLineFields(after, afterSize, &firstAfter);
    // The offset is compared only when there is a field to have one. If a new resource brought in
    // a second marker that counts as a field, the count would go from 1 to 2 and the image would
    // be refused.
    return count == countAfter && (count == 0 || first == firstAfter);
}

static int checksumIsTrue(const unsigned char* image, size_t size) {
    size_t offset;
    if (findPeChecksum(image, size, &offset) != 0)
        return 0;
    uint32_t stored = (uint32_t)image[offset] | (uint32_t)image[offset + 1] << 8 |
                      (uint32_t)image[offset + 2] << 16 | (uint32_t)image[offset + 3] << 24;
    // A stored zero means that no checksum was set, and it passes.
    return stored == 0 || stored == computePeChecksum(image, size, offset);
}

// The written image must read back to exactly the intended resources.
static int checkWrittenImage(const unsigned char* data, size_t size, const unsigned char* image,
                             size_t imageSize, const ResourceTable* intended, const char** why) {
    PeLayout layout;
    ResourceTable table;
    if (readPeLayout(image, imageSize, &layout, why) != 0 ||
        readResourceTable(image, imageSize, &layout, &table, why) != 0)
        return -1;
    int same = sameResourceTables(&table, intended);
    releaseResourceTable(&table);
    if (!same) {
        *why = "the rewritten image does not read back to the intended resources";
        return -1;
    }
    if (!sameFields(data, size, image, imageSize)) {
        *why = "the new resources hold the marker " EMBEDDED_MARKER_TEXT
               ", so the embedded command line could not be found again";
        return -1;
    }
    if (!checksumIsTrue(image, imageSize)) {
        *why = "the PE checksum of the rewritten image is not true";
        return -1;
    }
    return 0;
}

int setImageResources(const unsigned char* data, size_t size, const ResourceChanges* changes,
                      unsigned char** out, size_t* outSize, const char** why) {
    *out = nullptr;
    *outSize = 0;
    PeLayout layout;
    ResourceTable table;
    if (readPeLayout(data, size, &layout, why) != 0 ||
        readResourceTable(data, size, &layout, &table, why) != 0)
        return -1;
    if (applyResourceChanges(&table, changes) != 0) {
        releaseResourceTable(&table);
        *why = "cannot build the new resources (out of memory, icon identifiers, or no manifest "
               "with a place for the code page)";
        return -1;
    }
    unsigned char* image;
    size_t imageSize;
    int result = placeResources(data, size, &layout, &table, &image, &imageSize, why);
    if (result == 0 && checkWrittenImage(data, size, image, imageSize, &table, why) != 0) {
        free(image);
        result = -1;
    }
    releaseResourceTable(&table);
    // The outputs are set only after every check, so a failed call leaves them null and zero. On
    // success the caller owns the image.
    if (result == 0) {
        *out = image;
        *outSize = imageSize;
    }
    return result;
}
