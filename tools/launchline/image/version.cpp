// The version information block (VS_VERSIONINFO): fixed numbers, the
// strings of one language, and the translation that names it.
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

// Parses dotted version numbers and builds the version block as a tree of nested blocks in one
// growing buffer. beginBlock writes a header with a zero length and returns its offset, the
// content follows, and endBlock fills in the length, so inner blocks must be ended before the
// outer one. Appends report no errors themselves: a failed buffer stays failed, and endBlock turns
// that into -1.
#define FIXED_INFO_SIGNATURE 0xfeef04bdu
#define FIXED_INFO_STRUCTURE_VERSION 0x00010000u
#define FIXED_INFO_FLAGS_MASK 0x3fu
#define FILE_OS_WINDOWS_NT 0x00040004u
#define FILE_TYPE_APPLICATION 1u
#define FILE_TYPE_LIBRARY 2u
#define BLOCK_BINARY 0
#define BLOCK_TEXT 1
// The longest block the 16-bit lengths can describe.
#define BLOCK_LARGEST 0xffff

const char* const versionStringKeys[VERSION_STRING_COUNT] = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion",
};

// Takes one to four parts and leaves the absent ones at 0, so "1.2" gives 1, 2, 0, 0. An empty
// part, as in "1." or "1..2", is refused. After -1 the parts may be partly filled.
int parseVersionNumber(const char* text, uint16_t parts[4]) {
    memset(parts, 0, 4 * sizeof parts[0]);
    const char* at = text;
    for (int part = 0; part < 4; part++) {
        uint32_t value = 0;
        const char* digits = at;
        // Stopping after five digits keeps the value far from overflow. "65536" then fails the
        // range test, and "100000" fails because a digit is left over.
        while (*at >= '0' && *at <= '9' && at - digits < 5)
            value = value * 10 + (uint32_t)(*at++ - '0');
        if (at == digits || value > 0xffff || (*at >= '0' && *at <= '9'))
            return -1;
        parts[part] = (uint16_t)value;
        if (*at == '\0')
            return 0;
        if (*at++ != '.')
            return -1;
    }
    // Reached when a dot follows the fourth part, as in "1.2.3.4.5".
    return -1;
}

static void appendAsciiKey(ByteBuffer* out, const char* key) {
    for (const char* at = key; *at != '\0'; at++)
        appendLittle16(out, (unsigned char)*at);
    appendLittle16(out, 0);
}

// Starts a block: its length is filled in by endBlock. Returns where it
// starts.
static size_t beginBlock(ByteBuffer* out, const char* key, uint32_t valueLength, int type) {
    padBuffer(out, 4);
    // An offset and not a pointer, since the buffer may move as it grows. It is taken after the
    // padding, so the padding counts towards the enclosing block's length but not this one's.
    size_t start = out->size;
    appendLittle16(out, 0);
    appendLittle16(out, valueLength);
    appendLittle16(out, (uint32_t)type);
    appendAsciiKey(out, key);
    padBuffer(out, 4);
    return start;
}

static int endBlock(ByteBuffer* out, size_t start) {
    if (out->failed || out->size - start > BLOCK_LARGEST)
        return -1;
    size_t length = out->size - start;
    // Low byte first: a length of 0x0234 is stored as 0x34, 0x02.
    out->data[start] = (unsigned char)length;
    out->data[start + 1] = (unsigned char)(length >> 8);
    return 0;
}

static uint32_t highWord(const uint16_t parts[4]) {
    return (uint32_t)parts[0] << 16 | parts[1];
}

static uint32_t lowWord(const uint16_t parts[4]) {
    return (uint32_t)parts[2] << 16 | parts[3];
}

static void appendFixedInfo(ByteBuffer* out, const VersionInfo* info) {
    const uint32_t fields[13] = {
        FIXED_INFO_SIGNATURE,
        FIXED_INFO_STRUCTURE_VERSION,
        highWord(info->fileVersion),
        lowWord(info->fileVersion),
        highWord(info->productVersion),
        lowWord(info->productVersion),
        FIXED_INFO_FLAGS_MASK,
        0,
        FILE_OS_WINDOWS_NT,
        info->isLibrary ? FILE_TYPE_LIBRARY : FILE_TYPE_APPLICATION,
        0,
        0,
        0,
    };
    for (uint32_t field : fields)
        appendLittle32(out, field);
}

static int appendString(ByteBuffer* out, const char* key, const WideText* value) {
    // The value length counts UTF-16 units, the terminator included.
    if (value->length + 1 > BLOCK_LARGEST)
        return -1;
    size_t start = beginBlock(out, key, (uint32_t)value->length + 1, BLOCK_TEXT);
    for (size_t index = 0; index < value->length; index++)
        appendLittle16(out, value->units[index]);
    appendLittle16(out, 0);
    return endBlock(out, start);
}

static int appendStringFileInfo(ByteBuffer* out, const VersionInfo* info) {
    size_t fileInfo = beginBlock(out, "StringFileInfo", 0, BLOCK_TEXT);
    // The table's key is the language and code page in hexadecimal.
    size_t table = beginBlock(out, "040904B0", 0, BLOCK_TEXT);
    // A null string is left out altogether, while an empty one is written with a value length of 1
    // for its terminator.
    for (int index = 0; index < VERSION_STRING_COUNT; index++)
        if (info->strings[index] != nullptr &&
            appendString(out, versionStringKeys[index], info->strings[index]) != 0)
            return -1;
    if (endBlock(out, table) != 0)
        return -1;
    return endBlock(out, fileInfo);
}

static int appendVarFileInfo(ByteBuffer* out) {
    size_t fileInfo = beginBlock(out, "VarFileInfo", 0, BLOCK_TEXT);
    size_t translation = beginBlock(out, "Translation", 4, BLOCK_BINARY);
    // This pair has to agree with the string table's key, 040904B0, because readers build the key
    // from it to find the strings.
    appendLittle16(out, RESOURCE_LANGUAGE_US_ENGLISH);
    appendLittle16(out, VERSION_CODE_PAGE_UNICODE);
    if (endBlock(out, translation) != 0)
        return -1;
    return endBlock(out, fileInfo);
}

int buildVersionResource(const VersionInfo* info, ByteBuffer* out) {
    // The value length is in bytes for a binary block: the 13 fields of 4 bytes from
    // appendFixedInfo make 52.
    size_t root = beginBlock(out, "VS_VERSION_INFO", 52, BLOCK_BINARY);
    appendFixedInfo(out, info);
    if (appendStringFileInfo(out, info) != 0 || appendVarFileInfo(out) != 0)
        return -1;
    return endBlock(out, root);
}
