// The table of embedded files and the trailer that finds them after an
// executable, read strictly: anything not written by launchline is
// refused, never guessed at.
#include <stdlib.h>
#include <string.h>

#include "payload/payload.h"

// Windows opens a device for these names, whatever follows the first dot.
static int isDeviceName(const char* part, size_t length) {
    size_t stem = 0;
    while (stem < length && part[stem] != '.')
        stem++;
    if (stem < 3 || stem > 4)
        return 0;
    char lower[5] = {0};
    for (size_t i = 0; i < stem; i++)
        lower[i] = (char)(part[i] >= 'A' && part[i] <= 'Z' ? part[i] + 32 : part[i]);
    if (stem == 3)
        return strcmp(lower, "con") == 0 || strcmp(lower, "prn") == 0 ||
               strcmp(lower, "aux") == 0 || strcmp(lower, "nul") == 0;
    return (memcmp(lower, "com", 3) == 0 || memcmp(lower, "lpt", 3) == 0) && lower[3] >= '0' &&
           lower[3] <= '9';
}

int isPayloadPath(const char* path, size_t length) {
    if (length == 0 || length > PAYLOAD_MAX_PATH)
        return 0;
    size_t partStart = 0;
    for (size_t at = 0; at <= length; at++) {
        if (at == length || path[at] == '/') {
            size_t partLength = at - partStart;
            const char* part = path + partStart;
            // Windows drops a trailing dot, so "a." would be "a".
            if (partLength == 0 || part[partLength - 1] == '.' || isDeviceName(part, partLength))
                return 0;
            partStart = at + 1;
            continue;
        }
        unsigned char c = (unsigned char)path[at];
        if (c <= ' ' || c >= 0x7f || strchr("\\:*?\"<>|;%", c) != nullptr)
            return 0;
    }
    return 1;
}

int isPayloadName(const char* name, size_t length) {
    if (length == 0 || length > PAYLOAD_MAX_NAME || name[0] == '.')
        return 0;
    for (size_t at = 0; at < length; at++) {
        char c = name[at];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-'))
            return 0;
    }
    return 1;
}

struct TableText {
    const char* at;
    const char* end;
};

// The next line without its "\n"; -1 when the text ends without one.
static int nextLine(TableText* text, const char** line, size_t* length) {
    const char* newline = (const char*)memchr(text->at, '\n', (size_t)(text->end - text->at));
    if (newline == nullptr)
        return -1;
    *line = text->at;
    *length = (size_t)(newline - text->at);
    text->at = newline + 1;
    return 0;
}

static int startsWith(const char* line, size_t length, const char* prefix) {
    size_t prefixLength = strlen(prefix);
    return length >= prefixLength && memcmp(line, prefix, prefixLength) == 0;
}

static char* copyText(const char* text, size_t length) {
    char* copy = (char*)malloc(length + 1);
    if (copy != nullptr) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Decimal without a sign or leading zeros, at most limit.
static int readSize(const char** at, const char* end, uint64_t limit, uint64_t* size) {
    const char* digits = *at;
    uint64_t value = 0;
    while (*at < end && **at >= '0' && **at <= '9') {
        value = value * 10 + (uint64_t)(**at - '0');
        if (value > limit)
            return -1;
        (*at)++;
    }
    size_t count = (size_t)(*at - digits);
    if (count == 0 || (count > 1 && digits[0] == '0'))
        return -1;
    *size = value;
    return 0;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static int readDigest(const char** at, const char* end, unsigned char digest[SHA256_SIZE]) {
    if (end - *at < 2 * SHA256_SIZE)
        return -1;
    for (int i = 0; i < SHA256_SIZE; i++) {
        int high = hexValue((*at)[2 * i]), low = hexValue((*at)[2 * i + 1]);
        if (high < 0 || low < 0)
            return -1;
        digest[i] = (unsigned char)(high << 4 | low);
    }
    *at += 2 * SHA256_SIZE;
    return 0;
}

// The path that ends a record's line, copied.
static int readPath(const char* at, const char* end, PayloadFile* file) {
    if (!isPayloadPath(at, (size_t)(end - at)))
        return -1;
    file->path = copyText(at, (size_t)(end - at));
    return file->path != nullptr ? 0 : -1;
}

// "file SIZE SHA256 PATH"
static int readStoredLine(const char* line, size_t length, PayloadFile* file) {
    const char* end = line + length;
    const char* at = line + 5;
    if (!startsWith(line, length, "file ") ||
        readSize(&at, end, PAYLOAD_MAX_TOTAL_64, &file->size) != 0 || at >= end || *at++ != ' ' ||
        readDigest(&at, end, file->sha256) != 0 || at >= end || *at++ != ' ')
        return -1;
    file->packedSize = file->size;
    return readPath(at, end, file);
}

// Deflated only where that made the file smaller, and by no more than
// deflate can.
static int isPlausiblyDeflated(const PayloadFile* file) {
    // Both are at most PAYLOAD_MAX_TOTAL_64, so the product fits.
    return file->packedSize < file->size &&
           file->size <= file->packedSize * PAYLOAD_MAX_DEFLATE_RATIO;
}

// "deflated SIZE PACKED SHA256 PATH"
static int readDeflatedLine(const char* line, size_t length, PayloadFile* file) {
    const char* end = line + length;
    const char* at = line + 9;
    if (!startsWith(line, length, "deflated ") ||
        readSize(&at, end, PAYLOAD_MAX_TOTAL_64, &file->size) != 0 || at >= end || *at++ != ' ' ||
        readSize(&at, end, PAYLOAD_MAX_TOTAL_64, &file->packedSize) != 0 || at >= end ||
        *at++ != ' ' || readDigest(&at, end, file->sha256) != 0 || at >= end || *at++ != ' ')
        return -1;
    file->deflated = 1;
    if (!isPlausiblyDeflated(file))
        return -1;
    return readPath(at, end, file);
}

static int readFileLine(const char* line, size_t length, int version, uint64_t offset,
                        PayloadFile* file) {
    int result = version >= 2 && startsWith(line, length, "deflated ")
                     ? readDeflatedLine(line, length, file)
                     : readStoredLine(line, length, file);
    file->offset = offset;
    return result;
}

static int foldedPathChar(unsigned char c) {
    return c == '/' ? 1 : (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Paths as the file system of either side sees them: letters alike in
// either case, and a folder right before what it holds ("/" sorts first).
static int comparePaths(const void* left, const void* right) {
    const unsigned char* a = *(const unsigned char* const*)left;
    const unsigned char* b = *(const unsigned char* const*)right;
    for (;; a++, b++) {
        int x = foldedPathChar(*a), y = foldedPathChar(*b);
        if (x != y || x == 0)
            return x - y;
    }
}

// Whether folder, as a folder, holds path.
static int holdsPath(const char* folder, const char* path) {
    for (; *folder != '\0'; folder++, path++)
        if (foldedPathChar((unsigned char)*folder) != foldedPathChar((unsigned char)*path))
            return 0;
    return *path == '/';
}

// Whether one path is named twice, or names the folder of another; sorted,
// either stands right before the path it clashes with.
static int hasClashingPaths(const PayloadTable* table) {
    char** paths = (char**)malloc(sizeof(char*) * (size_t)table->count);
    if (paths == nullptr)
        return 1;
    for (int i = 0; i < table->count; i++)
        paths[i] = table->files[i].path;
    qsort(paths, (size_t)table->count, sizeof(char*), comparePaths);
    int clash = 0;
    for (int i = 1; i < table->count && !clash; i++)
        clash = comparePaths(&paths[i - 1], &paths[i]) == 0 || holdsPath(paths[i - 1], paths[i]);
    free(paths);
    return clash;
}

// 2 or 1 for the headers of those versions, 0 for any other line.
static int tableVersion(const char* line, size_t length) {
    if (length == strlen(PAYLOAD_TABLE_HEADER) && memcmp(line, PAYLOAD_TABLE_HEADER, length) == 0)
        return 2;
    if (length == strlen(PAYLOAD_TABLE_HEADER_1) &&
        memcmp(line, PAYLOAD_TABLE_HEADER_1, length) == 0)
        return 1;
    return 0;
}

void releasePayloadTable(PayloadTable* table) {
    for (int i = 0; i < table->count; i++)
        free(table->files[i].path);
    free(table->files);
    free(table->name);
    memset(table, 0, sizeof *table);
}

static int refuseTable(PayloadTable* table, const char** why, const char* reason) {
    releasePayloadTable(table);
    *why = reason;
    return -1;
}

int readPayloadTable(const unsigned char* bytes, size_t size, PayloadTable* table,
                     const char** why) {
    memset(table, 0, sizeof *table);
    if (size > PAYLOAD_MAX_TABLE)
        return refuseTable(table, why, "the table is too large");
    TableText text = {(const char*)bytes, (const char*)bytes + size};
    const char* line;
    size_t length;
    int version = nextLine(&text, &line, &length) != 0 ? 0 : tableVersion(line, length);
    if (version == 0)
        return refuseTable(table, why, "no table of embedded files");
    if (nextLine(&text, &line, &length) != 0 || !startsWith(line, length, "name ") ||
        !isPayloadName(line + 5, length - 5))
        return refuseTable(table, why, "the table names no application");
    table->name = copyText(line + 5, length - 5);
    table->files = (PayloadFile*)calloc(PAYLOAD_MAX_FILES, sizeof(PayloadFile));
    if (table->name == nullptr || table->files == nullptr)
        return refuseTable(table, why, "out of memory");
    while (text.at < text.end) {
        if (table->count == PAYLOAD_MAX_FILES)
            return refuseTable(table, why, "the table names too many files");
        PayloadFile* file = &table->files[table->count];
        if (nextLine(&text, &line, &length) != 0 ||
            readFileLine(line, length, version, table->packedSize, file) != 0) {
            free(file->path);
            file->path = nullptr;
            return refuseTable(table, why, "a line of the table is damaged");
        }
        table->count++;
        table->totalSize += file->size;
        table->packedSize += file->packedSize;
        if (table->totalSize > PAYLOAD_MAX_TOTAL_64)
            return refuseTable(table, why, "the files are too large");
    }
    if (table->count == 0)
        return refuseTable(table, why, "the table names no file");
    if (hasClashingPaths(table))
        return refuseTable(table, why, "the table names a file twice");
    computeSha256(bytes, size, table->tableHash);
    return 0;
}

static uint64_t readLittleEndian(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--)
        value = value << 8 | bytes[i];
    return value;
}

static void writeLittleEndian(uint64_t value, unsigned char* bytes) {
    for (int i = 0; i < 8; i++)
        bytes[i] = (unsigned char)(value >> (8 * i));
}

int readPayloadTrailer(const unsigned char trailer[PAYLOAD_TRAILER_SIZE], uint64_t fileSize,
                       uint64_t* payloadStart, uint64_t* tableStart, uint64_t* tableSize) {
    if (memcmp(trailer, PAYLOAD_TRAILER_MAGIC, PAYLOAD_TRAILER_MAGIC_SIZE) != 0)
        return -1;
    uint64_t table = readLittleEndian(trailer + 16);
    uint64_t payload = readLittleEndian(trailer + 24);
    if (fileSize < PAYLOAD_TRAILER_SIZE || table > PAYLOAD_MAX_TABLE || payload > fileSize ||
        payload < table + PAYLOAD_TRAILER_SIZE)
        return -1;
    *payloadStart = fileSize - payload;
    *tableStart = fileSize - PAYLOAD_TRAILER_SIZE - table;
    *tableSize = table;
    return 0;
}

void writePayloadTrailer(uint64_t tableSize, uint64_t payloadSize,
                         unsigned char trailer[PAYLOAD_TRAILER_SIZE]) {
    memcpy(trailer, PAYLOAD_TRAILER_MAGIC, PAYLOAD_TRAILER_MAGIC_SIZE);
    writeLittleEndian(tableSize, trailer + 16);
    writeLittleEndian(payloadSize, trailer + 24);
}
