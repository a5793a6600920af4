// The table of a single file's embedded files and the trailer that finds
// them, on arbitrary input: the whole input as a table, and its last bytes
// as a trailer. A table that reads names only paths a file system can take
// without two alike, its offsets follow one another by what the payload
// carries, its sizes add up to its totals, a deflated file is smaller
// carried than its own but by no more than deflate can make it, and
// written out again in its version's form it gives back the input byte for
// byte (the reader takes one form only); a second reading gives the same.
// A trailer that reads lies within the file and is written back the same.
// The input as a deflated file's carried bytes, said to unpack to a size
// its first bytes choose, in pieces they choose: it comes out whole exactly
// when zlib's own one-call inflate gives that many bytes from all of it,
// and never is more than that size handed on.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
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

static std::string writtenTable(const PayloadTable* table, const char* header) {
    std::string text = std::string(header) + "\nname " + table->name + "\n";
    for (int index = 0; index < table->count; index++) {
        const PayloadFile* file = &table->files[index];
        char hex[2 * SHA256_SIZE + 1];
        formatSha256(file->sha256, hex);
        std::string sizes = std::to_string(file->size);
        if (file->deflated)
            text += "deflated " + sizes + " " + std::to_string(file->packedSize);
        else
            text += "file " + sizes;
        text += std::string(" ") + hex + " " + file->path + "\n";
    }
    return text;
}

static bool sameTables(const PayloadTable* a, const PayloadTable* b) {
    if (a->count != b->count || strcmp(a->name, b->name) != 0 || a->totalSize != b->totalSize ||
        a->packedSize != b->packedSize || memcmp(a->tableHash, b->tableHash, SHA256_SIZE) != 0)
        return false;
    for (int index = 0; index < a->count; index++)
        if (strcmp(a->files[index].path, b->files[index].path) != 0 ||
            a->files[index].size != b->files[index].size ||
            a->files[index].packedSize != b->files[index].packedSize ||
            a->files[index].deflated != b->files[index].deflated ||
            a->files[index].offset != b->files[index].offset ||
            memcmp(a->files[index].sha256, b->files[index].sha256, SHA256_SIZE) != 0)
            return false;
    return true;
}

static void checkReadTable(const uint8_t* data, size_t size, const PayloadTable* table) {
    fuzzRequire(table->count >= 1 && table->count <= PAYLOAD_MAX_FILES, "a count out of range");
    fuzzRequire(isPayloadName(table->name, strlen(table->name)), "a name it cannot take");
    bool firstVersion = size >= strlen(PAYLOAD_TABLE_HEADER_1) &&
                        memcmp(data, PAYLOAD_TABLE_HEADER_1, strlen(PAYLOAD_TABLE_HEADER_1)) == 0;
    uint64_t offset = 0, total = 0;
    for (int index = 0; index < table->count; index++) {
        const PayloadFile* file = &table->files[index];
        fuzzRequire(isPayloadPath(file->path, strlen(file->path)), "a path it cannot take",
                    file->path);
        fuzzRequire(file->offset == offset, "an offset that does not follow the one before");
        if (file->deflated) {
            fuzzRequire(!firstVersion, "a deflated file in a table of version 1");
            fuzzRequire(file->packedSize < file->size &&
                            file->size <= file->packedSize * PAYLOAD_MAX_DEFLATE_RATIO,
                        "a deflated file's sizes deflate cannot give");
        } else {
            fuzzRequire(file->packedSize == file->size, "a stored file carried at another size");
        }
        offset += file->packedSize;
        total += file->size;
    }
    fuzzRequire(table->totalSize == total && total <= PAYLOAD_MAX_TOTAL_64 &&
                    table->packedSize == offset,
                "a total that is not the files' sum or is too large");
    if (table->count <= 256)
        checkNoClash(table);
    unsigned char hash[SHA256_SIZE];
    computeSha256(data, size, hash);
    fuzzRequire(memcmp(hash, table->tableHash, SHA256_SIZE) == 0, "a table hash not of its bytes");
    fuzzRequire(writtenTable(table, firstVersion ? PAYLOAD_TABLE_HEADER_1 : PAYLOAD_TABLE_HEADER) ==
                    std::string((const char*)data, size),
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

struct Given {
    uint64_t bytes;
    uint64_t limit;
};

static int countGiven(const void*, size_t size, void* context, const char**) {
    Given* given = (Given*)context;
    given->bytes += size;
    fuzzRequire(given->bytes <= given->limit, "more than the file's size handed on");
    return 0;
}

// What zlib itself makes of the whole input at once: the size it unpacks
// to, or -1 when it is no single whole stream of at most limit bytes.
static long long inflatedSize(const uint8_t* data, size_t size, uLong limit) {
    std::string out(limit + 1, '\0');
    uLongf made = (uLongf)out.size();
    uLong taken = (uLong)size;
    int status = uncompress2((Bytef*)&out[0], &made, data, &taken);
    return status == Z_OK && taken == size && made <= limit ? (long long)made : -1;
}

static void checkUnpacking(const uint8_t* data, size_t size) {
    if (size < 3)
        return;
    // The size the file is said to have and the pieces it comes in.
    uint64_t said = (uint64_t)data[0] << 8 | data[1];
    size_t piece = (size_t)data[2] % 64 + 1;
    data += 3;
    size -= 3;
    PayloadFile file = {};
    file.size = said;
    file.packedSize = size;
    file.deflated = 1;
    Given given = {0, said};
    PayloadUnpacking unpacking;
    const char* why = NULL;
    fuzzRequire(startPayloadUnpacking(&unpacking, &file, countGiven, &given, &why) == 0,
                "no unpacking started");
    int result = 0;
    for (size_t at = 0; at < size && result == 0; at += piece)
        result = unpackPayloadBytes(data + at, std::min(piece, size - at), &unpacking, &why);
    if (result != 0)
        releasePayloadUnpacking(&unpacking);
    bool whole = result == 0 && finishPayloadUnpacking(&unpacking, &why) == 0;
    long long expected = inflatedSize(data, size, (uLong)said);
    fuzzRequire(whole == (expected == (long long)said), "unpacking and zlib disagree");
    fuzzRequire(!whole || given.bytes == said, "a whole file of another size");
    fuzzRequire(whole || why != NULL, "a refusal without a reason");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkTable(data, size);
    checkTrailer(data, size);
    checkUnpacking(data, size);
    return 0;
}
