// The embedded-file table, its trailer and the hash that names and checks
// the files: what the launcher accepts from its own executable.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "payload/payload.h"

namespace {

std::string hexOf(const std::string& data) {
    unsigned char digest[SHA256_SIZE];
    computeSha256(data.data(), data.size(), digest);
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
    EXPECT_EQ(hexOf(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesGiveTheWholeDigest) {
    std::string data;
    for (int i = 0; i < 300; i++)
        data += (char)(i * 7);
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
    std::string longest(PAYLOAD_MAX_PATH, 'a');
    EXPECT_TRUE(isPayloadPath(longest.c_str(), longest.size()));
    longest += 'a';
    EXPECT_FALSE(isPayloadPath(longest.c_str(), longest.size()));
}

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

const std::string zeroHash(64, '0');

std::string fileLine(const std::string& size, const std::string& path,
                     const std::string& hash = zeroHash) {
    return "file " + size + " " + hash + " " + path + "\n";
}

std::string tableOf(const std::string& lines) {
    return std::string(PAYLOAD_TABLE_HEADER) + "\nname MyApp\n" + lines;
}

int readTable(const std::string& text, PayloadTable* table, const char** why) {
    return readPayloadTable((const unsigned char*)text.data(), text.size(), table, why);
}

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
    computeSha256(text.data(), text.size(), expected);
    EXPECT_EQ(memcmp(table.tableHash, expected, SHA256_SIZE), 0);
    releasePayloadTable(&table);
}

TEST(PayloadTable, RefusesAnythingElse) {
    std::string one = fileLine("1", "app/a.jar");
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another header", "javalaunch files 2\nname MyApp\n" + one},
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
        PayloadTable table;
        const char* why = NULL;
        EXPECT_EQ(readTable(c.text, &table, &why), -1) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(table.files, nullptr) << c.what;
    }
}

TEST(PayloadTable, AFolderBesideALikeNamedFileIsNoClash) {
    std::string text = tableOf(fileLine("1", "app/lib-2.jar") + fileLine("1", "app/lib/x.jar") +
                               fileLine("1", "app/lib.jar"));
    PayloadTable table;
    const char* why = NULL;
    EXPECT_EQ(readTable(text, &table, &why), 0) << why;
    releasePayloadTable(&table);
}

TEST(PayloadTrailer, RoundTripsAndRefusesWhatDoesNotFit) {
    unsigned char trailer[PAYLOAD_TRAILER_SIZE];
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
    writePayloadTrailer(100, 100 + PAYLOAD_TRAILER_SIZE - 1, trailer);
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    writePayloadTrailer(PAYLOAD_MAX_TABLE + 1, fileSize, trailer);
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    writePayloadTrailer(100, 1000, trailer);
    trailer[0] ^= 1;
    EXPECT_EQ(readPayloadTrailer(trailer, fileSize, &payloadStart, &tableStart, &tableSize), -1);
    // A file holding nothing but the trailer, and a table of 0 bytes.
    writePayloadTrailer(0, PAYLOAD_TRAILER_SIZE, trailer);
    EXPECT_EQ(
        readPayloadTrailer(trailer, PAYLOAD_TRAILER_SIZE, &payloadStart, &tableStart, &tableSize),
        0);
    EXPECT_EQ(payloadStart, 0u);
    EXPECT_EQ(tableStart, 0u);
}

} // namespace
