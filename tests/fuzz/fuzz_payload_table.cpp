// The table of a single file's embedded files and the trailer that finds
// them, on arbitrary input: the whole input as a table, and its last bytes
// as a trailer. A table that reads names only paths a file system can take
// without two alike, its offsets follow one another and add up to its
// total, and written out again it gives back the input byte for byte (the
// reader takes one form only); a second reading gives the same. A trailer
// that reads lies within the file and is written back the same.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "payload/payload.h"
#include "tests/fuzz/fuzz_support.h"

static std::string foldedPath(const char* path) {
    std::string folded = path;
    for (char& c : folded)
        c = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
    return folded;
}

// No path twice in either case, none another's folder.
static void checkNoClash(const PayloadTable* table) {
    for (int a = 0; a < table->count; a++)
        for (int b = a + 1; b < table->count; b++) {
            std::string x = foldedPath(table->files[a].path);
            std::string y = foldedPath(table->files[b].path);
            fuzzRequire(x != y, "a path named twice", x);
            fuzzRequire(y.compare(0, x.size() + 1, x + "/") != 0 &&
                            x.compare(0, y.size() + 1, y + "/") != 0,
                        "a path that is another's folder", x + " " + y);
        }
}

static std::string writtenTable(const PayloadTable* table) {
    std::string text = std::string(PAYLOAD_TABLE_HEADER) + "\nname " + table->name + "\n";
    for (int index = 0; index < table->count; index++) {
        char hex[2 * SHA256_SIZE + 1];
        formatSha256(table->files[index].sha256, hex);
        text += "file " + std::to_string(table->files[index].size) + " " + hex + " " +
                table->files[index].path + "\n";
    }
    return text;
}

static bool sameTables(const PayloadTable* a, const PayloadTable* b) {
    if (a->count != b->count || strcmp(a->name, b->name) != 0 || a->totalSize != b->totalSize ||
        memcmp(a->tableHash, b->tableHash, SHA256_SIZE) != 0)
        return false;
    for (int index = 0; index < a->count; index++)
        if (strcmp(a->files[index].path, b->files[index].path) != 0 ||
            a->files[index].size != b->files[index].size ||
            a->files[index].offset != b->files[index].offset ||
            memcmp(a->files[index].sha256, b->files[index].sha256, SHA256_SIZE) != 0)
            return false;
    return true;
}

static void checkReadTable(const uint8_t* data, size_t size, const PayloadTable* table) {
    fuzzRequire(table->count >= 1 && table->count <= PAYLOAD_MAX_FILES, "a count out of range");
    fuzzRequire(isPayloadName(table->name, strlen(table->name)), "a name it cannot take");
    uint64_t offset = 0;
    for (int index = 0; index < table->count; index++) {
        const PayloadFile* file = &table->files[index];
        fuzzRequire(isPayloadPath(file->path, strlen(file->path)), "a path it cannot take",
                    file->path);
        fuzzRequire(file->offset == offset, "an offset that does not follow the one before");
        offset += file->size;
    }
    fuzzRequire(table->totalSize == offset && offset <= PAYLOAD_MAX_TOTAL_64,
                "a total that is not the files' sum or is too large");
    if (table->count <= 256)
        checkNoClash(table);
    unsigned char hash[SHA256_SIZE];
    computeSha256(data, size, hash);
    fuzzRequire(memcmp(hash, table->tableHash, SHA256_SIZE) == 0, "a table hash not of its bytes");
    fuzzRequire(writtenTable(table) == std::string((const char*)data, size),
                "a table that reads but is not in the one form");
}

static void checkTable(const uint8_t* data, size_t size) {
    PayloadTable table, again;
    const char* why = NULL;
    int result = readPayloadTable(data, size, &table, &why);
    const char* whyAgain = NULL;
    int resultAgain = readPayloadTable(data, size, &again, &whyAgain);
    fuzzRequire(result == resultAgain, "two readings disagree");
    if (result != 0) {
        fuzzRequire(why != NULL && whyAgain != NULL && strcmp(why, whyAgain) == 0,
                    "a refusal without the same reason");
        fuzzRequire(table.count == 0 && table.files == NULL && table.name == NULL,
                    "a refused table that holds something");
        return;
    }
    fuzzRequire(sameTables(&table, &again), "two readings disagree");
    checkReadTable(data, size, &table);
    releasePayloadTable(&table);
    releasePayloadTable(&again);
}

static void checkTrailer(const uint8_t* data, size_t size) {
    if (size < PAYLOAD_TRAILER_SIZE)
        return;
    const unsigned char* trailer = data + size - PAYLOAD_TRAILER_SIZE;
    uint64_t payloadStart = 0, tableStart = 0, tableSize = 0;
    // The file as given, and as the large file the counts may describe.
    for (uint64_t fileSize : {(uint64_t)size, (uint64_t)size + ((uint64_t)3 << 30)}) {
        if (readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize) != 0)
            continue;
        fuzzRequire(tableSize <= PAYLOAD_MAX_TABLE, "a table too large");
        fuzzRequire(payloadStart <= tableStart && tableStart <= fileSize - PAYLOAD_TRAILER_SIZE &&
                        tableStart + tableSize + PAYLOAD_TRAILER_SIZE == fileSize,
                    "a payload or table outside the file");
        unsigned char written[PAYLOAD_TRAILER_SIZE];
        writePayloadTrailer(tableSize, fileSize - payloadStart, written);
        fuzzRequire(memcmp(written, trailer, PAYLOAD_TRAILER_SIZE) == 0,
                    "a trailer that is not written back the same");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkTable(data, size);
    checkTrailer(data, size);
    return 0;
}
