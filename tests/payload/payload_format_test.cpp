// The embedded-file table, its trailer and the hash that names and checks
// the files: what the launcher accepts from its own executable.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "tests/support/sha256_cases.h"

namespace {

// Exercises the embedded payload from its hash outward: SHA-256 digests, the text table that lists
// the files, the unpacking of their bytes and the trailer that locates the table. Small helpers
// build table text line by line, so a test can spoil one detail and expect a refusal with a
// reason. Unpacking runs through unpackInPieces, which feeds carried bytes to the unpacker and
// collects the output in a Received sink. Compressed input comes from zlib directly or from
// deflatePayloadBytes, whose result is unpacked again and compared.
std::string hexOf(const std::string& data) {
    unsigned char digest[SHA256_SIZE];
    computeSha256(data.data(), data.size(), digest);
    // Two hex digits for each of the 32 digest bytes and one place for the closing zero, 65 in
    // all.
    char text[2 * SHA256_SIZE + 1];
    formatSha256(digest, text);
    return text;
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks, the padding falling into the second.
    EXPECT_EQ(hexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes are exactly 15625 blocks of 64, so the padding fills a further block of its
    // own.
    EXPECT_EQ(hexOf(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Hashing in two pieces must give the digest of the whole, wherever the cut falls. The step of 7
// gives the first 256 bytes different values, so a byte lost or moved there changes the data.
TEST(Sha256, PiecesGiveTheWholeDigest) {
    std::string data;
    for (int i = 0; i < 300; i++)
        data += (char)(i * 7);
    // The cuts lie around the 64-byte block: 63 leaves a partial block one byte short, 64 fills it
    // exactly, 65 begins the next. 0 hands in an empty first piece and 299 leaves a single byte
    // for the second.
    for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
        Sha256 hash;
        startSha256(&hash);
        addToSha256(&hash, data.data(), cut);
        addToSha256(&hash, data.data() + cut, data.size() - cut);
        unsigned char digest[SHA256_SIZE];
        finishSha256(&hash, digest);
        char text[2 * SHA256_SIZE + 1];
        formatSha256(digest, text);
        EXPECT_EQ(text, hexOf(data)) << "cut at " << cut;
    }
}

// The system's hash where the system offers one, and the portable one
// always: each must give every known digest, whole and in pieces.
TEST(Sha256, EachImplementationGivesTheKnownDigests) {
    // The start function settles which implementation a hash uses; adding and finishing then go
    // through the same calls for both. The name only serves the failure message.
    struct Implementation {
        const char* name;
        void (*start)(Sha256*);
    } implementations[] = {{"portable", startSha256},
                           {sha256Implementation(), startSha256ForLargeWork}};
    for (const Implementation& implementation : implementations) {
        for (const Sha256Case& row : sha256Cases) {
            for (bool inPieces : {false, true}) {
                EXPECT_EQ(sha256OfCase(row, implementation.start, inPieces), row.digest)
                    << implementation.name << ": \"" << row.text << "\" x" << row.repeat
                    << (inPieces ? " in pieces" : " whole");
            }
        }
    }
}

// Where the system has libcrypto in its library folder, it is what hashes.
TEST(Sha256, SystemLibraryServesWhereInstalled) {
#ifdef _WIN32
    GTEST_SKIP() << "tested under Wine";
#else
    // One readable copy in these folders is enough to demand that the library be used. Without one
    // the test is skipped, since the portable hash is then a proper outcome.
    bool installed = false;
    for (const char* path :
         {"/usr/lib/x86_64-linux-gnu/libcrypto.so.3", "/lib/x86_64-linux-gnu/libcrypto.so.3",
          "/usr/lib64/libcrypto.so.3", "/usr/lib/libcrypto.so.3"})
        installed = installed || access(path, R_OK) == 0;
    if (!installed)
        GTEST_SKIP() << "no libcrypto.so.3 in the system's library folders";
    EXPECT_STREQ(sha256Implementation(), "libcrypto.so.3");
    // Loading the library costs more than hashing a small file (the table,
    // the adapter a later start checks) by hand.
    struct Row {
        // The expected amount of data decides before the first byte is hashed. The rows sit on
        // both sides of the limit: one byte less stays with the portable code, the limit itself
        // goes to the library, as does the largest 64-bit value.
        uint64_t work;
        bool system;
    } rows[] = {
        {0, false}, {SHA256_SYSTEM_FROM - 1, false}, {SHA256_SYSTEM_FROM, true}, {~0ull, true}};
    for (const Row& row : rows) {
        Sha256 hash;
        startSha256For(&hash, row.work);
        // A null system field means the portable code is in use.
        EXPECT_EQ(hash.system != nullptr, row.system) << row.work;
        unsigned char digest[SHA256_SIZE];
        EXPECT_EQ(finishSha256(&hash, digest), 0) << row.work;
    }
#endif
}

// Paths must mean the same on Windows and here. Hence no backslash, no colon (a drive or a
// stream), no closing dot and no device name in either case or with an extension: "con.jar" is
// refused, while "console.jar" and "comx.jar" only begin alike. Empty, "." and ".." parts could
// leave the folder or name it twice. Spaces, quotes, ";" and "%" are refused too.
TEST(PayloadPath, WhatTheTableMayName) {
    struct Case {
        const char* path;
        int accepted;
    } cases[] = {
        {"app/app.jar", 1},
        {"bin/javai.dll", 1},
        {"app/lib/a-b_c+1.jar", 1},
        {"a", 1},
        {"", 0},
        {"/etc/passwd", 0},
        {"app//x.jar", 0},
        {"app/", 0},
        {"../x.jar", 0},
        {"app/../../x.jar", 0},
        {"./x.jar", 0},
        {"app/x.", 0},
        {"app\\x.jar", 0},
        {"c:x.jar", 0},
        {"app/x.jar:stream", 0},
        {"app/my app.jar", 0},
        {"app/a;b.jar", 0},
        {"app/%~dp0.jar", 0},
        {"app/\"q\".jar", 0},
        {"app/\xc3\xa4.jar", 0},
        {"app/x\tjar", 0},
        {"app/CON", 0},
        {"app/con.jar", 0},
        {"app/Nul.txt", 0},
        {"app/COM1.jar", 0},
        {"app/lpt9", 0},
        {"app/console.jar", 1},
        {"app/com.jar", 1},
        {"app/comx.jar", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPayloadPath(c.path, strlen(c.path)), c.accepted) << c.path;
    // The limit is inclusive: a path of exactly PAYLOAD_MAX_PATH characters passes and one more is
    // refused.
    std::string longest(PAYLOAD_MAX_PATH, 'a');
    EXPECT_TRUE(isPayloadPath(longest.c_str(), longest.size()));
    longest += 'a';
    EXPECT_FALSE(isPayloadPath(longest.c_str(), longest.size()));
}

// The name becomes a single folder, so neither kind of slash may occur, and a leading dot rules
// out both hidden names and "..". Inner dots, as in "my-app_2.1", are fine.
TEST(PayloadName, WhatMayNameTheFolder) {
    struct Case {
        const char* name;
        int accepted;
    } cases[] = {{"MyApp", 1}, {"my-app_2.1", 1}, {"", 0},        {".hidden", 0},
                 {"a/b", 0},   {"a b", 0},        {"a~b", 0},     {"a\\b", 0},
                 {"..", 0},    {"a:b", 0},        {"\xc3\xa4", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(isPayloadName(c.name, strlen(c.name)), c.accepted) << c.name;
}

// Well formed as far as the table reader can tell: 64 lower-case hex digits. The reader sees only
// the table and has no file contents to compare a hash with.
const std::string zeroHash(64, '0');

// Sizes are passed as text, not as numbers, so that tests can write malformed ones such as "01",
// "+1" or nothing at all.
std::string fileLine(const std::string& size, const std::string& path,
                     const std::string& hash = zeroHash) {
    return "file " + size + " " + hash + " " + path + "\n";
}

// The unpacked size comes first and the packed one second, both before the hash.
std::string deflatedLine(const std::string& size, const std::string& packed,
                         const std::string& path, const std::string& hash = zeroHash) {
    return "deflated " + size + " " + packed + " " + hash + " " + path + "\n";
}

// Adds the current header and a valid name, so that a test of file lines can fail only by its
// lines. Tests of the header or the name build their text themselves.
std::string tableOf(const std::string& lines) {
    return std::string(PAYLOAD_TABLE_HEADER) + "\nname MyApp\n" + lines;
}

int readTable(const std::string& text, PayloadTable* table, const char** why) {
    return readPayloadTable((const unsigned char*)text.data(), text.size(), table, why);
}

// A file's offset is the sum of the sizes before it: 0, then 10, then 10 again because the empty
// file takes no room, with a total of 15. Two files may thus share an offset.
TEST(PayloadTable, ReadsFilesInOrderWithTheirOffsets) {
    std::string hash = hexOf("x");
    std::string text = tableOf(fileLine("10", "bin/javai.dll", hash) +
                               fileLine("0", "app/empty.jar") + fileLine("5", "app/app.jar"));
    PayloadTable table;
    const char* why = NULL;
    ASSERT_EQ(readTable(text, &table, &why), 0) << why;
    EXPECT_STREQ(table.name, "MyApp");
    ASSERT_EQ(table.count, 3);
    EXPECT_STREQ(table.files[0].path, "bin/javai.dll");
    EXPECT_EQ(table.files[0].size, 10u);
    EXPECT_EQ(table.files[0].offset, 0u);
    EXPECT_EQ(table.files[1].offset, 10u);
    EXPECT_EQ(table.files[2].offset, 10u);
    EXPECT_EQ(table.totalSize, 15u);
    unsigned char expected[SHA256_SIZE];
    computeSha256("x", 1, expected);
    EXPECT_EQ(memcmp(table.files[0].sha256, expected, SHA256_SIZE), 0);
    // The table's own hash covers its whole text, header and name line included, not just the file
    // lines.
    computeSha256(text.data(), text.size(), expected);
    EXPECT_EQ(memcmp(table.tableHash, expected, SHA256_SIZE), 0);
    releasePayloadTable(&table);
}

// Offsets follow what the payload carries; sizes are the files' own.
TEST(PayloadTable, ReadsDeflatedFilesWithBothSizes) {
    // Offsets add up packed sizes: 10, then 10 + 40 = 50, then 50 + 1 = 51, ending at 56. The
    // total adds the unpacked sizes instead. 1032 bytes from 1 is the highest ratio accepted; the
    // refusals below use 1033.
    std::string text =
        tableOf(fileLine("10", "bin/javai.dll") + deflatedLine("1000", "40", "app/app.jar") +
                deflatedLine("1032", "1", "app/zeros.bin") + fileLine("5", "app/last.jar"));
    PayloadTable table;
    const char* why = NULL;
    ASSERT_EQ(readTable(text, &table, &why), 0) << why;
    ASSERT_EQ(table.count, 4);
    EXPECT_FALSE(table.files[0].deflated);
    EXPECT_EQ(table.files[0].packedSize, 10u);
    EXPECT_TRUE(table.files[1].deflated);
    EXPECT_EQ(table.files[1].size, 1000u);
    EXPECT_EQ(table.files[1].packedSize, 40u);
    EXPECT_EQ(table.files[1].offset, 10u);
    EXPECT_EQ(table.files[2].offset, 50u);
    EXPECT_EQ(table.files[3].offset, 51u);
    EXPECT_EQ(table.totalSize, 10u + 1000u + 1032u + 5u);
    EXPECT_EQ(table.packedSize, 56u);
    releasePayloadTable(&table);
}

// A single file written before files were deflated still reads as it did.
TEST(PayloadTable, ReadsAVersionOneTable) {
    // The old header allows stored files only, and for those the packed size equals the size, so
    // both sums come to 15.
    std::string text = std::string(PAYLOAD_TABLE_HEADER_1) + "\nname MyApp\n" +
                       fileLine("10", "bin/javai.dll") + fileLine("5", "app/app.jar");
    PayloadTable table;
    const char* why = NULL;
    ASSERT_EQ(readTable(text, &table, &why), 0) << why;
    ASSERT_EQ(table.count, 2);
    EXPECT_EQ(table.files[1].offset, 10u);
    EXPECT_EQ(table.files[1].packedSize, 5u);
    EXPECT_FALSE(table.files[1].deflated);
    EXPECT_EQ(table.packedSize, 15u);
    EXPECT_EQ(table.totalSize, 15u);
    releasePayloadTable(&table);
}

// A row usually spoils one detail of an otherwise valid table. Sums count as well: 2000000000 and
// 200000000 are each small enough alone but give 2200000000 together. In the deflated pair both
// ratios are 1000 to 1, below the limit of 1032, so the total is at fault there. Paths are
// compared without regard to case, and a path may not be both a file and a folder.
TEST(PayloadTable, RefusesAnythingElse) {
    std::string one = fileLine("1", "app/a.jar");
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another header", "javalaunch files 3\nname MyApp\n" + one},
        {"a deflated file in a table of version 1", std::string(PAYLOAD_TABLE_HEADER_1) +
                                                        "\nname MyApp\n" +
                                                        deflatedLine("100", "10", "app/a.jar")},
        {"a deflated file no smaller", tableOf(deflatedLine("100", "100", "app/a.jar"))},
        {"a deflated file larger", tableOf(deflatedLine("100", "101", "app/a.jar"))},
        {"a deflated file of nothing", tableOf(deflatedLine("0", "0", "app/a.jar"))},
        {"a ratio no deflate reaches", tableOf(deflatedLine("1033", "1", "app/a.jar"))},
        {"a bomb's ratio", tableOf(deflatedLine("2000000000", "1000", "app/a.jar"))},
        {"a deflated file without its packed size",
         tableOf(fileLine("100", "app/a.jar").replace(0, 4, "deflated"))},
        {"a packed size with a leading zero", tableOf(deflatedLine("100", "010", "app/a.jar"))},
        {"a packed size past the limit",
         tableOf(deflatedLine("2146435072", "2146435073", "app/a.jar"))},
        {"a stored file with a packed size", tableOf("file 100 10 " + zeroHash + " app/a.jar\n")},
        {"deflated files past the limit together",
         tableOf(deflatedLine("2000000000", "2000000", "app/a.jar") +
                 deflatedLine("200000000", "200000", "app/b.jar"))},
        {"no name", std::string(PAYLOAD_TABLE_HEADER) + "\n" + one},
        {"a bad name", std::string(PAYLOAD_TABLE_HEADER) + "\nname My App\n" + one},
        {"no file", tableOf("")},
        {"no final newline", tableOf(one.substr(0, one.size() - 1))},
        {"a carriage return", tableOf("file 1 " + zeroHash + " app/a.jar\r\n")},
        {"a leading zero", tableOf(fileLine("01", "app/a.jar"))},
        {"a sign", tableOf(fileLine("+1", "app/a.jar"))},
        {"no size", tableOf(fileLine("", "app/a.jar"))},
        {"a size past the limit", tableOf(fileLine("2146435073", "app/a.jar"))},
        {"sizes past the limit together",
         tableOf(fileLine("2000000000", "app/a.jar") + fileLine("200000000", "app/b.jar"))},
        {"a short hash", tableOf("file 1 " + zeroHash.substr(1) + " app/a.jar\n")},
        {"an upper-case hash", tableOf(fileLine("1", "app/a.jar", std::string(64, 'A')))},
        {"two spaces", tableOf("file 1  " + zeroHash + " app/a.jar\n")},
        {"no path", tableOf("file 1 " + zeroHash + " \n")},
        {"a path outside", tableOf(fileLine("1", "../a.jar"))},
        {"another record", tableOf(one + "data 1\n")},
        {"a path twice", tableOf(one + one)},
        {"a path twice in other case", tableOf(one + fileLine("1", "APP/A.jar"))},
        {"a file that is another's folder",
         tableOf(fileLine("1", "app/lib") + fileLine("1", "app/lib/x.jar"))},
        {"a folder that is another's file, apart in order",
         tableOf(fileLine("1", "app/lib/x.jar") + fileLine("1", "app/lib-2.jar") +
                 fileLine("1", "App/Lib"))},
        {"a NUL", tableOf(std::string("file 1 ") + zeroHash + " app/a\0.jar\n")},
    };
    for (const Case& c : cases) {
        // The table is deliberately left unset: the reader itself must null the file list on each
        // refusal, so that a caller has nothing to release. It must also give a reason each time.
        PayloadTable table;
        const char* why = NULL;
        EXPECT_EQ(readTable(c.text, &table, &why), -1) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(table.files, nullptr) << c.what;
    }
}

// The three paths share the start "app/lib", but only one goes on with a slash, so none is the
// folder of another. In byte order "-" and "." come before "/", so such neighbours can stand
// between a file and the paths below it; comparing only adjacent entries would not find a real
// clash.
TEST(PayloadTable, AFolderBesideALikeNamedFileIsNoClash) {
    std::string text = tableOf(fileLine("1", "app/lib-2.jar") + fileLine("1", "app/lib/x.jar") +
                               fileLine("1", "app/lib.jar"));
    PayloadTable table;
    const char* why = NULL;
    EXPECT_EQ(readTable(text, &table, &why), 0) << why;
    releasePayloadTable(&table);
}

std::string deflated(const std::string& data) {
    // compressBound gives the largest size the result can have. compress2 then replaces size with
    // the real one, and the string is cut to it.
    uLongf size = compressBound((uLong)data.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress2((Bytef*)&packed[0], &size, (const Bytef*)data.data(), (uLong)data.size(),
                        Z_BEST_COMPRESSION),
              Z_OK);
    packed.resize(size);
    return packed;
}

// A zlib stream that asks for a preset dictionary.
std::string deflatedWithDictionary(const std::string& data) {
    z_stream stream = {};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    const char dictionary[] = "dictionary";
    // The dictionary has to be set after deflateInit and before the first deflate call; this makes
    // zlib mark the stream's header. The closing zero is not part of it.
    deflateSetDictionary(&stream, (const Bytef*)dictionary, sizeof dictionary - 1);
    // The header of such a stream also carries the dictionary's check value, so some room is added
    // to the bound. The single deflate call must reach Z_STREAM_END, which needs space for all
    // output at once.
    std::string packed(compressBound((uLong)data.size()) + 64, '\0');
    stream.next_in = (Bytef*)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = (Bytef*)&packed[0];
    stream.avail_out = (uInt)packed.size();
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // total_out is read before deflateEnd gives up the stream's state.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// What a sink was given: the bytes, and the largest piece.
struct Received {
    std::string bytes;
    size_t largestPiece = 0;
    // Refuses once this many bytes have come, as a full disk would.
    size_t refuseAfter = SIZE_MAX;
};

// The limit is tested before anything is stored, so a refused piece is dropped whole and bytes
// never grows past refuseAfter. The unpacker is expected to pass the reason and the -1 on to its
// caller.
int receive(const void* data, size_t size, void* context, const char** why) {
    Received* received = (Received*)context;
    if (received->bytes.size() + size > received->refuseAfter) {
        *why = "the disk is full";
        return -1;
    }
    received->bytes.append((const char*)data, size);
    received->largestPiece = std::max(received->largestPiece, size);
    return 0;
}

// The carried bytes handed in pieces of at most piece bytes, then the
// unpacking finished; the first refusal's reason in *why.
int unpackInPieces(const PayloadFile& file, const std::string& carried, size_t piece,
                   Received* received, const char** why, bool* damaged) {
    // A failed start returns -2, which no test expects, so it cannot pass for a refusal of the
    // bytes. In that case damaged keeps the caller's value.
    PayloadUnpacking unpacking;
    if (startPayloadUnpacking(&unpacking, &file, receive, received, why) != 0)
        return -2;
    int result = 0;
    // The last piece is whatever remains. A piece of SIZE_MAX hands everything in at once: the
    // index then jumps to SIZE_MAX and the loop ends. Empty input skips the loop and leaves the
    // judgement to finishing.
    for (size_t at = 0; at < carried.size() && result == 0; at += piece)
        result = unpackPayloadBytes(carried.data() + at, std::min(piece, carried.size() - at),
                                    &unpacking, why);
    // An unpacking ends in one of two ways: released after a refusal, or finished, which is where
    // missing bytes come to light. The damaged flag is read afterwards, so it must outlast both.
    if (result != 0)
        releasePayloadUnpacking(&unpacking);
    else
        result = finishPayloadUnpacking(&unpacking, why);
    *damaged = unpacking.damaged != 0;
    return result;
}

// Only the sizes and the kind are filled in; path, offset and hash stay zero, since these tests
// take the carried bytes directly.
PayloadFile fileOf(uint64_t size, uint64_t packedSize, bool isDeflated) {
    PayloadFile file = {};
    file.size = size;
    file.packedSize = packedSize;
    file.deflated = isDeflated;
    return file;
}

// Every way the carried bytes may lie about the file, each refused before
// more than the file's size is handed on; and the true ones, in any pieces.
TEST(PayloadUnpacking, GivesExactlyTheFileOrRefuses) {
    std::string text;
    // Lines repeat after 977, so the text shrinks well while being long enough to be handed on in
    // several pieces. The assert on a quarter guards this.
    for (int line = 0; text.size() < 300000; line++)
        text += "line " + std::to_string(line % 977) + " of a text that repeats\n";
    std::string packed = deflated(text);
    ASSERT_LT(packed.size(), text.size() / 4);
    // Twenty megabytes of zeros in a few kilobytes.
    std::string zeros(20u << 20, '\0');
    std::string bomb = deflated(zeros);
    ASSERT_LT(bomb.size(), 40000u);
    std::string damagedCheck = packed;
    // A zlib stream ends in a four-byte check value over the unpacked data. Flipping one bit there
    // leaves the data itself intact, so only the comparison at the very end can notice.
    damagedCheck[damagedCheck.size() - 2] ^= 0x40;
    std::string badHeader = packed;
    // The low four bits of the first byte name the method, and 8 means deflate. 0x79 puts 9 there,
    // so the stream is refused at its start.
    badHeader[0] = 0x79;
    const uint64_t size = text.size(), packedSize = packed.size();
    // Each row pairs what the table claims with what is really carried. For instance, packed +
    // "abc" with a packed size 3 larger agrees in length, so only the end of the compressed stream
    // can reveal the extra bytes. Cutting 7 bytes from both keeps the lengths equal as well, and
    // the unfinished stream gives it away.
    struct Case {
        const char* what;
        PayloadFile file;
        std::string carried;
        size_t piece;
        const char* why; // null: the file comes out whole
        bool damaged = false;
    } cases[] = {
        {"a deflated file whole", fileOf(size, packedSize, true), packed, SIZE_MAX, nullptr},
        {"a deflated file a byte at a time", fileOf(size, packedSize, true), packed, 1, nullptr},
        {"a deflated file in odd pieces", fileOf(size, packedSize, true), packed, 4093, nullptr},
        {"a stored file", fileOf(size, size, false), text, 100000, nullptr},
        {"a stored empty file", fileOf(0, 0, false), "", 1, nullptr},
        {"a size said larger", fileOf(size + 1, packedSize, true), packed, SIZE_MAX,
         "an embedded file unpacks to less than its size", true},
        {"a size said smaller", fileOf(size - 1, packedSize, true), packed, SIZE_MAX,
         "an embedded file unpacks to more than its size", true},
        {"a bomb said to be small", fileOf(1u << 20, bomb.size(), true), bomb, SIZE_MAX,
         "an embedded file unpacks to more than its size", true},
        {"a packed size said larger, with bytes after the stream",
         fileOf(size, packedSize + 3, true), packed + "abc", SIZE_MAX,
         "bytes follow an embedded file's compressed stream", true},
        {"bytes after the stream in a later piece", fileOf(size, packedSize + 1, true),
         packed + "x", 1, "bytes follow an embedded file's compressed stream", true},
        {"a packed size said smaller, the stream cut there", fileOf(size, packedSize - 7, true),
         packed.substr(0, packed.size() - 7), SIZE_MAX, "an embedded file's bytes end early", true},
        {"fewer bytes than the packed size", fileOf(size, packedSize, true),
         packed.substr(0, packed.size() / 2), SIZE_MAX, "an embedded file's bytes end early", true},
        {"more bytes than the packed size", fileOf(size, packedSize - 1, true), packed, SIZE_MAX,
         "an embedded file is longer than its table says", true},
        {"a stored file's bytes cut", fileOf(size, size, false), text.substr(0, 10), SIZE_MAX,
         "an embedded file's bytes end early", true},
        {"a stored file's bytes too many", fileOf(10, 10, false), text.substr(0, 11), 5,
         "an embedded file is longer than its table says", true},
        {"a damaged check value", fileOf(size, packedSize, true), damagedCheck, SIZE_MAX,
         "an embedded file's compressed bytes are damaged", true},
        {"a damaged header", fileOf(size, packedSize, true), badHeader, SIZE_MAX,
         "an embedded file's compressed bytes are damaged", true},
        {"a preset dictionary", fileOf(size, deflatedWithDictionary(text).size(), true),
         deflatedWithDictionary(text), SIZE_MAX, "an embedded file's compressed bytes are damaged",
         true},
        {"stored bytes said deflated", fileOf(size, size - 1, true), text.substr(0, size - 1),
         SIZE_MAX, "an embedded file's compressed bytes are damaged", true},
    };
    for (const Case& c : cases) {
        Received received;
        const char* why = NULL;
        bool damaged = false;
        int result = unpackInPieces(c.file, c.carried, c.piece, &received, &why, &damaged);
        // Holds for refused rows too: the bomb claims 1 MiB but unpacks to 20 MiB, and the sink
        // must never have received more than the claimed 1 MiB.
        EXPECT_LE(received.bytes.size(), c.file.size) << c.what;
        // Unpacked output arrives in bounded pieces; stored bytes may be passed on in pieces as
        // large as those handed in. For rows with a piece of SIZE_MAX this bound says nothing.
        EXPECT_LE(received.largestPiece, (size_t)std::max<uint64_t>(PAYLOAD_UNPACK_PIECE, c.piece))
            << c.what;
        if (c.why == nullptr) {
            EXPECT_EQ(result, 0) << c.what << ": " << (why != NULL ? why : "");
            // Compared with == inside EXPECT_TRUE, so that a failure does not print hundreds of
            // thousands of bytes. A stored file is its own carried bytes.
            EXPECT_TRUE(received.bytes == (c.file.deflated ? text : c.carried)) << c.what;
            continue;
        }
        // -1 and not -2: starting must succeed even for false claims, and the refusal comes from
        // the bytes or from finishing.
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_STREQ(why, c.why) << c.what;
        EXPECT_EQ(damaged, c.damaged) << c.what;
    }
}

// The sink's refusal is its own (a full disk), not damage to the bytes.
TEST(PayloadUnpacking, ASinksRefusalIsNoDamage) {
    std::string text(500000, 'a');
    std::string packed = deflated(text);
    for (bool isDeflated : {true, false}) {
        Received received;
        // Both kinds give 500000 bytes, so the sink is certain to refuse on the way. damaged
        // starts as true, so the false expected below has to come from the unpacker.
        received.refuseAfter = 100000;
        const char* why = NULL;
        bool damaged = true;
        PayloadFile file =
            fileOf(text.size(), isDeflated ? packed.size() : text.size(), isDeflated);
        EXPECT_EQ(
            unpackInPieces(file, isDeflated ? packed : text, 65536, &received, &why, &damaged), -1);
        EXPECT_STREQ(why, "the disk is full");
        EXPECT_FALSE(damaged);
    }
}

// Deflated only where it is smaller; what it gives unpacks to the bytes.
TEST(PayloadPacking, DeflatesOnlyWhatGetsSmaller) {
    std::string random(100000, '\0');
    uint32_t state = 7;
    // A fixed start value makes the same bytes in each run. The top byte is taken because the low
    // bits of such a generator repeat after short periods, which deflate could exploit.
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 24);
    }
    // Four bytes cannot get smaller, as a zlib stream's header and check value alone take 6. The
    // same goes for nothing at all and for bytes without a pattern; each of these reports 0.
    struct Case {
        const char* what;
        std::string data;
        int smaller;
    } cases[] = {
        {"nothing", "", 0},
        {"a few bytes", "PK\x03\x04", 0},
        {"bytes without a pattern", random, 0},
        {"a repeating text", std::string(100000, 'x'), 1},
    };
    for (const Case& c : cases) {
        unsigned char* packed = nullptr;
        size_t packedSize = 0;
        ASSERT_EQ(deflatePayloadBytes(c.data.data(), c.data.size(), &packed, &packedSize),
                  c.smaller)
            << c.what;
        // When nothing was gained no buffer is handed out, so there is nothing to free and the
        // caller keeps the original bytes.
        if (c.smaller == 0) {
            EXPECT_EQ(packed, nullptr) << c.what;
            continue;
        }
        EXPECT_LT(packedSize, c.data.size()) << c.what;
        Received received;
        const char* why = NULL;
        bool damaged = false;
        // The packed bytes go through the same unpacker as carried files, so packing and unpacking
        // are checked against each other, not just against zlib.
        EXPECT_EQ(unpackInPieces(fileOf(c.data.size(), packedSize, true),
                                 std::string((const char*)packed, packedSize), SIZE_MAX, &received,
                                 &why, &damaged),
                  0)
            << c.what;
        EXPECT_TRUE(received.bytes == c.data) << c.what;
        // The buffer belongs to the caller and is released with free.
        free(packed);
    }
}

TEST(PayloadTrailer, RoundTripsAndRefusesWhatDoesNotFit) {
    unsigned char trailer[PAYLOAD_TRAILER_SIZE];
    // The second number is the whole payload: 1000 bytes of files, a table of 100 and the trailer
    // itself. With 5000 bytes in front, the payload starts at file size minus payload size, 5000,
    // and the table right before the trailer, at 6000.
    writePayloadTrailer(100, 1000 + 100 + PAYLOAD_TRAILER_SIZE, trailer);
    uint64_t payloadStart = 0, tableStart = 0, tableSize = 0;
    uint64_t fileSize = 5000 + 1000 + 100 + PAYLOAD_TRAILER_SIZE;
    ASSERT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), 0);
    EXPECT_EQ(payloadStart, 5000u);
    EXPECT_EQ(tableStart, 6000u);
    EXPECT_EQ(tableSize, 100u);

    // A payload larger than the file, one too small for its own table and
    // trailer, a table past the limit, another magic.
    writePayloadTrailer(100, fileSize + 1, trailer);
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    // One byte less than table and trailer need together, so the table would begin before the
    // payload does.
    writePayloadTrailer(100, 100 + PAYLOAD_TRAILER_SIZE - 1, trailer);
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    writePayloadTrailer(PAYLOAD_MAX_TABLE + 1, fileSize, trailer);
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    writePayloadTrailer(100, 1000, trailer);
    // A single flipped bit in the first byte is enough for the magic not to match.
    trailer[0] ^= 1;
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    // A file holding nothing but the trailer, and a table of 0 bytes.
    writePayloadTrailer(0, PAYLOAD_TRAILER_SIZE, trailer);
    // The trailer reader accepts this, with both starts at 0, because it checks only positions and
    // sizes. An empty table is refused later, when readPayloadTable is given no text.
    EXPECT_EQ(
        readPayloadTrailer(trailer, PAYLOAD_TRAILER_SIZE, &payloadStart, &tableStart, &tableSize),
        0);
    EXPECT_EQ(payloadStart, 0u);
    EXPECT_EQ(tableStart, 0u);
}

} // namespace
