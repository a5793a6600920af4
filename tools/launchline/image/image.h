// The executable image (PE32 or PE32+): its certificate table and
// checksum, reading an icon file, building version information, reading
// the resource section into a table and writing a table back as a new
// resource section.
#ifndef TOOLS_LAUNCHLINE_IMAGE_IMAGE_H
#define TOOLS_LAUNCHLINE_IMAGE_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include "tools/launchline/io/io.h"

// Resource types Windows defines.
#define RESOURCE_TYPE_ICON 3
#define RESOURCE_TYPE_GROUP_ICON 14
#define RESOURCE_TYPE_VERSION 16
#define RESOURCE_TYPE_MANIFEST 24
// United States English, what the version information's translation names.
#define RESOURCE_LANGUAGE_US_ENGLISH 0x0409
#define VERSION_CODE_PAGE_UNICODE 1200

// How many marker-and-field records of the launcher's line the bytes hold;
// *fieldOffset is where the field of the first one starts. A marker
// without a whole field after it does not count.
int countLineFields(const unsigned char* data, size_t size, size_t* fieldOffset);

// Whether the bytes are a PE image whose certificate table is not empty.
int hasPeCertificateTable(const unsigned char* data, size_t size);
// Where a PE image keeps its header checksum; -1 when it is no PE image.
int findPeChecksum(const unsigned char* data, size_t size, size_t* checksumOffset);
uint32_t computePeChecksum(const unsigned char* data, size_t size, size_t checksumOffset);
// Recomputes the checksum of a PE image that has one (not zero); returns 1
// when it was rewritten.
int refreshPeChecksum(unsigned char* data, size_t size);

// One image of an icon file, pointing into the file's bytes. The sizes
// are in pixels (1 to 256) and bitCount is read from the image itself.
struct IconImage {
    uint32_t width;
    uint32_t height;
    uint8_t colorCount;
    uint16_t bitCount;
    int isPng;
    const unsigned char* data;
    uint32_t size;
};

#define ICON_MAX_IMAGES 256

struct IconFile {
    int count;
    IconImage images[ICON_MAX_IMAGES];
};

// Reads and checks a .ico file: its header and directory, each entry lying
// inside the file without overlapping the directory or another image, and
// each image a PNG or a device-independent bitmap whose size matches its
// entry. On -1, *why says what is wrong.
int readIconFile(const unsigned char* data, size_t size, IconFile* icon, const char** why);

// The version information written into an image. A string left null is
// not written.
enum VersionString {
    VERSION_COMPANY_NAME,
    VERSION_FILE_DESCRIPTION,
    VERSION_FILE_VERSION,
    VERSION_INTERNAL_NAME,
    VERSION_LEGAL_COPYRIGHT,
    VERSION_ORIGINAL_FILENAME,
    VERSION_PRODUCT_NAME,
    VERSION_PRODUCT_VERSION,
    VERSION_STRING_COUNT
};

// The key each VersionString is stored under ("CompanyName", ...).
extern const char* const versionStringKeys[VERSION_STRING_COUNT];

struct VersionInfo {
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    int isLibrary;
    const WideText* strings[VERSION_STRING_COUNT];
};

// "1", "1.2", "1.2.3" or "1.2.3.4", each part 0 to 65535 in decimal;
// missing parts are 0. Returns -1 for anything else.
int parseVersionNumber(const char* text, uint16_t parts[4]);
// The VS_VERSIONINFO block; -1 when it would not fit its 16-bit lengths.
int buildVersionResource(const VersionInfo* info, ByteBuffer* out);

// A resource type, name or language: a number, or a text when text.units
// is not null.
struct ResourceName {
    uint32_t id;
    WideText text;
};

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    uint32_t language;
    uint32_t codePage;
    unsigned char* data;
    uint32_t size;
};

// Every resource of an image, in the order the directory sorts them:
// by type, then name, then language; texts before numbers.
struct ResourceTable {
    ResourceEntry* entries;
    size_t count;
    size_t capacity;
};

#define RESOURCE_MAX_ENTRIES 16384

void releaseResourceTable(ResourceTable* table);
// Takes over the entry's allocations; -1 when the table cannot grow (the
// entry is then released).
int addResourceEntry(ResourceTable* table, ResourceEntry* entry);
// Removes (and releases) the entry at index.
void removeResourceEntry(ResourceTable* table, size_t index);
void sortResourceTable(ResourceTable* table);
int compareResourceNames(const ResourceName* a, const ResourceName* b);
// Whether two tables hold the same resources with the same bytes.
int sameResourceTables(const ResourceTable* a, const ResourceTable* b);

// The table to the bytes of a resource section that will stand at rva.
int writeResourceSection(const ResourceTable* table, uint32_t rva, ByteBuffer* out);

// A section of a PE image as its header gives it.
struct PeSection {
    char name[8];
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t characteristics;
};

#define PE_MAX_SECTIONS 96

// What setting resources needs to know of a PE image.
struct PeLayout {
    int is64;
    int isLibrary;
    size_t coffHeader;
    size_t optionalHeader;
    size_t optionalSize;
    size_t sectionTable;
    int sectionCount;
    PeSection sections[PE_MAX_SECTIONS];
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    uint32_t sizeOfHeaders;
    uint32_t directoryCount;
    uint32_t resourceRva;
    uint32_t resourceSize;
    uint32_t certificateOffset;
    uint32_t certificateSize;
    uint32_t symbolTableOffset;
    uint32_t symbolTableSize;
};

// Reads and checks the headers; on -1, *why says what is wrong.
int readPeLayout(const unsigned char* data, size_t size, PeLayout* layout, const char** why);
// Reads the resource directory into a table (empty when the image has no
// resources); on -1, *why says what is wrong.
int readResourceTable(const unsigned char* data, size_t size, const PeLayout* layout,
                      ResourceTable* table, const char** why);

// The process code page switch in the manifest.
enum ManifestCodePage { CODE_PAGE_KEPT, CODE_PAGE_UTF8, CODE_PAGE_ANSI };

// What to set: a null icon or version leaves the image's own, as
// CODE_PAGE_KEPT leaves its manifest.
struct ResourceChanges {
    const IconFile* icon;
    const VersionInfo* version;
    ManifestCodePage codePage;
};

// The manifest's bytes with its activeCodePage setting made UTF-8 (utf8
// set) or taken out, appended to out; the rest of the text stays as it
// was. -1 when the text has no place for the setting or is cut short in it.
int switchManifestCodePage(const unsigned char* data, size_t size, int utf8, ByteBuffer* out);

// Replaces, in the table, the first icon group (or adds group 1) with the
// icon's images, the version information (every language of it) with the
// new one, and switches the code page in every manifest. -1 when
// allocation fails, no icon identifiers are left, or a code page is to be
// switched where there is no manifest or it has no place for the switch.
int applyResourceChanges(ResourceTable* table, const ResourceChanges* changes);

// The image with the table as its resources, in *out (a new allocation):
// the resource section rewritten in place, grown when it is the last, or
// added as a new last section. Header sizes, the resource directory entry,
// a certificate table (moved to the new end) and a PE checksum are kept
// true. On -1, *why says why it cannot be done safely.
int placeResources(const unsigned char* data, size_t size, const PeLayout* layout,
                   const ResourceTable* table, unsigned char** out, size_t* outSize,
                   const char** why);

// The whole of `launchline resources` on an image in memory: reads the
// image's resources, applies the changes, places them and checks that the
// result reads back to the same resources with every command-line field
// where it was. On -1 the input is unchanged and *why says why.
int setImageResources(const unsigned char* data, size_t size, const ResourceChanges* changes,
                      unsigned char** out, size_t* outSize, const char** why);

// What to set in a file: an icon file, version numbers and texts (null
// for what is not given) and the code page; the texts are the command
// line's own.
struct ResourceRequest {
    const char* path;
    // The name messages give the file, when it is made under another one
    // and moved into place afterwards; null: path.
    const char* shownPath;
    const char* iconPath;
    const char* fileVersion;
    const char* productVersion;
    const char* codePageName;
    const char* texts[VERSION_STRING_COUNT];
    int wantsVersion;
    ManifestCodePage codePage;
};

// "utf-8" or "ansi"; -1 for any other name.
int parseManifestCodePage(const char* name, ManifestCodePage* codePage);
// Prints "launchline: resources: WHAT OPTION" and returns the usage status.
int resourcesUsageError(const char* what, const char* option);
// Sets what the request asks for in the file, holding its lock from
// reading it to replacing it. Returns the exit status.
int setFileResources(const ResourceRequest* request);

#endif
