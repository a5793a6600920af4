// The parts of launchline: finding the field, what fits in it, the
// signature check, and the explanation of a line.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"

typedef std::vector<unsigned char> Bytes;

static Bytes markerBytes() {
    Bytes marker(EMBEDDED_MARKER_SIZE, 0);
    memcpy(marker.data(), EMBEDDED_MARKER_TEXT, strlen(EMBEDDED_MARKER_TEXT));
    return marker;
}

static Bytes recordBytes(const std::string& line) {
    Bytes record = markerBytes();
    Bytes field(EMBEDDED_COMMAND_LINE_SIZE, 0);
    memcpy(field.data(), line.data(), line.size());
    record.insert(record.end(), field.begin(), field.end());
    return record;
}

static Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

static Bytes filler(size_t size) {
    return Bytes(size, 0xcc);
}

TEST(CountLineFields, CountsOnlyMarkersWithAWholeFieldAfterThem) {
    Bytes cutRecord = recordBytes("Main");
    cutRecord.pop_back();
    Bytes markerWithoutItsZero = recordBytes("Main");
    markerWithoutItsZero[EMBEDDED_MARKER_SIZE - 1] = 'x';
    struct Case {
        const char* name;
        Bytes data;
        int fields;
        size_t fieldOffset;
    } cases[] = {
        {"empty", {}, 0, 0},
        {"no marker", filler(4096), 0, 0},
        {"record alone", recordBytes("Main"), 1, EMBEDDED_MARKER_SIZE},
        {"record inside", joined({filler(100), recordBytes("Main"), filler(7)}), 1,
         100 + EMBEDDED_MARKER_SIZE},
        {"two records", joined({recordBytes("A"), filler(3), recordBytes("B")}), 2,
         EMBEDDED_MARKER_SIZE},
        {"field one byte short", cutRecord, 0, 0},
        {"marker text not terminated", markerWithoutItsZero, 0, 0},
        {"marker at the very end", joined({recordBytes("A"), markerBytes()}), 1,
         EMBEDDED_MARKER_SIZE},
    };
    for (const Case& c : cases) {
        size_t offset = 0;
        EXPECT_EQ(countLineFields(c.data.data(), c.data.size(), &offset), c.fields) << c.name;
        if (c.fields > 0) {
            EXPECT_EQ(offset, c.fieldOffset) << c.name;
        }
    }
}

TEST(IsWellFormedField, WantsATerminatedTextAndZerosAfterIt) {
    Bytes full(EMBEDDED_COMMAND_LINE_SIZE, 'A');
    Bytes longest = full;
    longest.back() = 0;
    Bytes dirty(EMBEDDED_COMMAND_LINE_SIZE, 0);
    memcpy(dirty.data(), "Main\0x", 6);
    Bytes empty(EMBEDDED_COMMAND_LINE_SIZE, 0);
    EXPECT_FALSE(isWellFormedField(full.data()));
    EXPECT_TRUE(isWellFormedField(longest.data()));
    EXPECT_FALSE(isWellFormedField(dirty.data()));
    EXPECT_TRUE(isWellFormedField(empty.data()));
}

TEST(CheckLineFits, LeavesRoomForTheTerminator) {
    std::string longest(EMBEDDED_COMMAND_LINE_SIZE - 1, 'A');
    std::string tooLong(EMBEDDED_COMMAND_LINE_SIZE, 'A');
    EXPECT_EQ(checkLineFits(longest.data(), longest.size()), LINE_FITS);
    EXPECT_EQ(checkLineFits(tooLong.data(), tooLong.size()), LINE_TOO_LONG);
    EXPECT_EQ(checkLineFits("Main\0x", 6), LINE_HAS_NUL);
    EXPECT_EQ(checkLineFits("", 0), LINE_FITS);
}

TEST(WriteFieldLine, ZerosWhatTheOldLineLeftBehind) {
    Bytes field(EMBEDDED_COMMAND_LINE_SIZE, 'x');
    writeFieldLine(field.data(), "Main", 4);
    EXPECT_EQ(memcmp(field.data(), "Main", 4), 0);
    EXPECT_TRUE(isWellFormedField(field.data()));
}

// The headers of a PE image, up to the end of its data directories.
struct PeHeaderShape {
    uint16_t magic;
    uint32_t directoryCount;
    uint32_t securitySize;
    size_t cutTo; // 0: keep the whole header
};

static void putLittle(Bytes* data, size_t at, uint32_t value, int size) {
    if (at + (size_t)size > data->size()) {
        ADD_FAILURE() << "no room for " << size << " bytes at " << at;
        return;
    }
    for (int index = 0; index < size; index++)
        (*data)[at + index] = (unsigned char)(value >> (8 * index));
}

static Bytes peHeader(const PeHeaderShape& shape) {
    const size_t header = 0x80;
    const size_t optional = header + 24;
    const size_t directories = shape.magic == 0x20b ? 112 : 96;
    const size_t optionalSize = directories + shape.directoryCount * 8;
    Bytes data(optional + optionalSize, 0);
    data[0] = 'M';
    data[1] = 'Z';
    putLittle(&data, 0x3c, header, 4);
    memcpy(&data[header], "PE\0\0", 4);
    putLittle(&data, header + 20, (uint32_t)optionalSize, 2);
    putLittle(&data, optional, shape.magic, 2);
    putLittle(&data, optional + directories - 4, shape.directoryCount, 4);
    if (shape.directoryCount > 4) {
        putLittle(&data, optional + directories + 4 * 8, 0x4000, 4);
        putLittle(&data, optional + directories + 4 * 8 + 4, shape.securitySize, 4);
    }
    if (shape.cutTo != 0)
        data.resize(shape.cutTo);
    return data;
}

TEST(HasPeCertificateTable, ReadsTheSecurityDirectoryOfBothPeKinds) {
    struct Case {
        const char* name;
        PeHeaderShape shape;
        int signedImage;
    } cases[] = {
        {"PE32 signed", {0x10b, 16, 0x200, 0}, 1},
        {"PE32+ signed", {0x20b, 16, 0x200, 0}, 1},
        {"PE32 unsigned", {0x10b, 16, 0, 0}, 0},
        {"PE32+ unsigned", {0x20b, 16, 0, 0}, 0},
        {"no security directory", {0x10b, 4, 0x200, 0}, 0},
        {"unknown magic", {0x107, 16, 0x200, 0}, 0},
        {"cut inside the directories", {0x20b, 16, 0x200, 0x80 + 24 + 112 + 20}, 0},
        {"cut inside the PE header", {0x10b, 16, 0x200, 0x82}, 0},
    };
    for (const Case& c : cases) {
        Bytes data = peHeader(c.shape);
        EXPECT_EQ(hasPeCertificateTable(data.data(), data.size()), c.signedImage) << c.name;
    }
}

TEST(HasPeCertificateTable, IgnoresWhatIsNotAPeImage) {
    Bytes header = peHeader({0x10b, 16, 0x200, 0});
    Bytes pointingPastTheEnd = header;
    putLittle(&pointingPastTheEnd, 0x3c, 0xfffffff0u, 4);
    Bytes elf = filler(512);
    memcpy(elf.data(),
           "\x7f"
           "ELF",
           4);
    EXPECT_EQ(hasPeCertificateTable(pointingPastTheEnd.data(), pointingPastTheEnd.size()), 0);
    EXPECT_EQ(hasPeCertificateTable(elf.data(), elf.size()), 0);
    EXPECT_EQ(hasPeCertificateTable(header.data(), 0x3f), 0);
}

// The checksum must not depend on what its own field holds, or a stamped
// image could never carry a true one; real headers keep it word-aligned,
// a damaged one need not.
TEST(ComputePeChecksum, LeavesOutTheChecksumWhereverItStands) {
    for (size_t offset : {0x40, 0x41, 0x42, 0x43}) {
        Bytes image = filler(0x101);
        putLittle(&image, offset, 0x11223344, 4);
        uint32_t first = computePeChecksum(image.data(), image.size(), offset);
        putLittle(&image, offset, 0xdeadbeef, 4);
        EXPECT_EQ(computePeChecksum(image.data(), image.size(), offset), first) << offset;
    }
}

// A PE header with a checksum, and a record laid over it so that the
// checksum stands at checksumInRecord bytes into the record (negative:
// before it). Storing a long line must either keep the marker, the line
// and a true checksum, or refuse; rewriting a checksum that lies inside
// the record would damage the marker or the line.
TEST(StampImage, RefusesARecordThatHoldsThePeChecksum) {
    const size_t optional = 0x80 + 24, checksum = optional + 64;
    const std::string line(100, 'x');
    struct Case {
        const char* name;
        long checksumInRecord;
        int stamped;
    } cases[] = {
        {"record after the checksum", -8, 0},
        {"checksum in the marker", 4, -1},
        {"checksum in the line", EMBEDDED_MARKER_SIZE + 40, -1},
    };
    for (const Case& c : cases) {
        Bytes image = peHeader({0x10b, 16, 0, 0});
        putLittle(&image, checksum, 0x1234, 4);
        size_t recordAt = (size_t)((long)checksum - c.checksumInRecord);
        Bytes record = recordBytes("Main");
        image.resize(std::max(image.size(), recordAt + record.size()), 0);
        std::copy(record.begin(), record.end(), image.begin() + (long)recordAt);
        FileBytes file = {image.data(), image.size()};

        testing::internal::CaptureStderr();
        int result = stampImage("image", &file, line.data(), line.size(), 0);
        std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, c.stamped) << c.name << ": " << errors;
        if (result != 0) {
            EXPECT_NE(errors.find("checksum lies inside"), std::string::npos) << c.name;
            continue;
        }
        size_t field = 0;
        ASSERT_EQ(countLineFields(image.data(), image.size(), &field), 1) << c.name;
        EXPECT_EQ(std::string((const char*)image.data() + field), line) << c.name;
        uint32_t stored = (uint32_t)image[checksum] | (uint32_t)image[checksum + 1] << 8 |
                          (uint32_t)image[checksum + 2] << 16 | (uint32_t)image[checksum + 3] << 24;
        EXPECT_EQ(stored, computePeChecksum(image.data(), image.size(), checksum)) << c.name;
    }
}

// The explanation of a line, as text.
static std::string explanationOf(const char* line, int* result) {
    char* text = NULL;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    *result = explainLine(line, out);
    fclose(out);
    std::string explanation(text, size);
    free(text);
    return explanation;
}

static void expectExplanationHolds(const char* line, const std::vector<std::string>& parts) {
    int result;
    std::string explanation = explanationOf(line, &result);
    EXPECT_EQ(result, 0) << line;
    for (const std::string& part : parts)
        EXPECT_NE(explanation.find(part), std::string::npos)
            << "line: " << line << "\nmissing: " << part << "\nexplanation:\n"
            << explanation;
}

TEST(ExplainLine, ShowsTheShippedLineAsTheLauncherReadsIt) {
    expectExplanationHolds(
        "-cp c:vornsource.jar -cp d:vornsource.jar  -cp e:vornsource.jar -cp f:vornsource.jar "
        "-cp z:vornsource.jar -cp dontrunthis.zip TrivialApplication ",
        {"tokens: 13\n", "  13: TrivialApplication\n",
         "class path: dontrunthis.zip;z:vornsource.jar;f:vornsource.jar;e:vornsource.jar;"
         "d:vornsource.jar;c:vornsource.jar;" RUNTIME_CLASS_PATH_TEXT "\n",
         "class: TrivialApplication (looked up as TrivialApplication)\n", "arguments: 0\n"});
}

TEST(ExplainLine, ShowsWhatEachOptionSetsOrDrops) {
    expectExplanationHolds(
        "-mx64m -ms999 -maxf1.00000001 -maxe4096m -mx2047m -mx2048m -noclassgc -Dx -nojit Main",
        {"  -mx64m\n      sets maxHeapSize = 67108864\n",
         "  -ms999\n      value malformed or out of range: dropped",
         "  -maxf1.00000001\n      sets heap maxf = 1\n",
         "  -maxe4096m\n      value does not fit in 32 bits: dropped: too large",
         "  -mx2047m\n      sets maxHeapSize = 2146435072\n",
         "  -mx2048m\n      value does not fit in 32 bits: dropped: too large",
         "  -noclassgc\n      sets enableClassGC = 0\n", "  -Dx\n      adds property x\n",
         "  -nojit\n      adds property java.compiler=\n"});
}

TEST(ExplainLine, FollowsTheParserOnClassPathsClassNamesAndArguments) {
    // -classpath replaces what stood before, the runtime's path included.
    expectExplanationHolds("-classpath a -cp b pkg.Main x\ty  -v",
                           {"class path: b;a\n", "class: pkg.Main (looked up as pkg/Main)\n",
                            "arguments: 2\n  1: x\\x09y\n  2: -v\n"});
    expectExplanationHolds("-cp -verbose Main",
                           {"  -cp -verbose\n      sets classpath = -verbose;"});
}

TEST(ExplainLine, GivesTheSameAnswerTwice) {
    // The parser's state is process-wide; an explanation starts afresh.
    int first;
    int second;
    std::string once = explanationOf("-Da=1 -Db=2 -Dc=3 -Dd=4 -De=5 Main", &first);
    std::string again = explanationOf("-Da=1 -Db=2 -Dc=3 -Dd=4 -De=5 Main", &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(once, again);
    EXPECT_NE(once.find("properties from the options: 5\n"), std::string::npos) << once;
}

TEST(ExplainLine, ShowsTheTokensBeforeAndAfterTheWords) {
    expectExplanationHolds(
        "-cp %~dp0..\\app\\app.jar Main %*",
        {"tokens: 4\n  1: -cp\n  2: %~dp0..\\app\\app.jar\n  3: Main\n  4: %*\n",
         "tokens after expansion: 4\n  1: -cp\n  2: " OWN_DIRECTORY_PLACEHOLDER_TEXT
         "..\\app\\app.jar\n  3: Main\n  4: " ARGUMENTS_PLACEHOLDER_TEXT "\n",
         "class path: " OWN_DIRECTORY_PLACEHOLDER_TEXT "..\\app\\app.jar;" RUNTIME_CLASS_PATH_TEXT
         "\n",
         "class: Main (looked up as Main)\n", "arguments: 0\n"});
    // %* before the class name: the program's arguments would be options.
    int result;
    std::string explanation = explanationOf("%* Main", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(explanation.find("class: Main"), std::string::npos) << explanation;
    // Without words, nothing is expanded.
    explanation = explanationOf("-cp %~dp Main a%*", &result);
    EXPECT_EQ(explanation.find("after expansion"), std::string::npos) << explanation;
}
