// The readers and writers behind launchline resources, called directly:
// version numbers, UTF-8 texts, icon files, and resource tables written
// and read back.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/support/icon_fixture.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

namespace {

// Calls the readers and writers directly, on input built byte by byte in memory, without running
// the program. Good input must decode to the listed values; a resource table goes through the
// writer, a hand-made PE32+ image and the reader, and must come back equal. Bad input must be
// refused, and where a reader reports a reason its text is checked too, so a refusal on other
// grounds does not pass. Resource reading takes the layout that readPeLayout filled in, which is
// why that call comes first.
TEST(VersionNumber, ReadsOneToFourPartsOfSixteenBits) {
    // Parts left out come back as zero: "1.2" gives 1, 2, 0, 0. 65535 is the largest value that
    // fits a part, so 65536 is the first one refused. "007.08" reads as 7 and 8, so a leading zero
    // does not switch to octal, where 08 would be no number.
    struct Case {
        const char* text;
        int result;
        uint16_t parts[4];
    } cases[] = {
        {"1", 0, {1, 0, 0, 0}},
        {"1.2", 0, {1, 2, 0, 0}},
        {"1.2.3.4", 0, {1, 2, 3, 4}},
        {"65535.0.65535.0", 0, {65535, 0, 65535, 0}},
        {"007.08", 0, {7, 8, 0, 0}},
        {"", -1, {}},
        {"1.", -1, {}},
        {".1", -1, {}},
        {"1..2", -1, {}},
        {"1.2.3.4.5", -1, {}},
        {"65536", -1, {}},
        {"100000", -1, {}},
        {"1.2a", -1, {}},
        {"-1", -1, {}},
        {" 1", -1, {}},
        {"1.2.3.4 ", -1, {}},
    };
    for (const Case& c : cases) {
        uint16_t parts[4];
        EXPECT_EQ(parseVersionNumber(c.text, parts), c.result) << c.text;
        // The parts are compared after a success alone; what a refused text leaves in them is not
        // laid down here.
        if (c.result == 0) {
            EXPECT_EQ(memcmp(parts, c.parts, sizeof parts), 0) << c.text;
        }
    }
}

TEST(Utf8Text, DecodesStrictlyToUtf16) {
    // Characters above U+FFFF become two units. U+1F600 less 0x10000 is 0xf600: its upper ten bits
    // 0x3d go on 0xd800 to give 0xd83d, its lower ten 0x200 on 0xdc00 to give 0xde00. U+10FFFF is
    // the last one that fits, hence 0xdbff, 0xdfff.
    struct Case {
        const char* text;
        std::vector<uint16_t> units; // empty with ok false: refused
        bool ok;
    } cases[] = {
        {"", {}, true},
        {"Ab", {'A', 'b'}, true},
        {"\xc3\xa4", {0xe4}, true},
        {"\xe2\x82\xac", {0x20ac}, true},
        {"\xf0\x9f\x98\x80", {0xd83d, 0xde00}, true},
        {"\xf4\x8f\xbf\xbf", {0xdbff, 0xdfff}, true},
        {"\xff", {}, false},
        {"\xc3", {}, false},             // cut short
        {"\xc0\xaf", {}, false},         // overlong
        {"\xe0\x80\xaf", {}, false},     // overlong
        {"\xed\xa0\x80", {}, false},     // a surrogate
        {"\xf4\x90\x80\x80", {}, false}, // past U+10FFFF
        {"a\x80", {}, false},            // a lone continuation byte
    };
    for (const Case& c : cases) {
        WideText wide;
        // A mismatch ends the test here, because the units read below have a meaning after a
        // successful decode alone.
        ASSERT_EQ(decodeUtf8(c.text, &wide) == 0, c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(std::vector<uint16_t>(wide.units, wide.units + wide.length), c.units) << c.text;
        releaseWideText(&wide);
    }
}

// An 8-bit bitmap with a palette of `colors` entries (0: the full 256).
std::string paletteBitmap(uint32_t side, uint32_t colors) {
    // The parts follow in the order an icon's bitmap needs: a 40-byte header, the palette, the
    // pixels, the one-bit mask.
    std::string out;
    icons::putLittle(&out, 40, 4);
    // The height is given doubled, as it counts the rows of the pixels and those of the mask
    // together.
    icons::putLittle(&out, side, 4);
    icons::putLittle(&out, 2 * side, 4);
    icons::putLittle(&out, 1, 2);
    icons::putLittle(&out, 8, 2);
    icons::putLittle(&out, 0, 16);
    icons::putLittle(&out, colors, 4);
    icons::putLittle(&out, 0, 4);
    // Each palette entry takes four bytes, and a count of 0 in the header still means 256 entries
    // in the data.
    out += std::string(4 * (colors == 0 ? 256 : colors), '\x11');
    // Rows are padded to four bytes. With side 20 a pixel row has 160 bits, (160 + 31) / 32 * 4 =
    // 20 bytes, and a mask row has 20 bits, which round up to 4 bytes.
    out += std::string((size_t)side * ((side * 8 + 31) / 32 * 4), '\x01');
    out += std::string((size_t)side * ((side + 31) / 32 * 4), '\0');
    return out;
}

TEST(IconFileReader, AcceptsEveryImageKindAndSize) {
    std::vector<icons::Image> images = {
        {256, 256, icons::png(256, 256, 0x11223344)},
        {1, 1, icons::bitmap(1, 1, 0xffffffff)},
        {24, 24, paletteBitmap(24, 0), 8},
        {20, 20, paletteBitmap(20, 16), 0}, // bit depth left to the image
    };
    std::string file = icons::iconFile(images);
    IconFile icon;
    const char* why = "";
    ASSERT_EQ(readIconFile((const unsigned char*)file.data(), file.size(), &icon, &why), 0) << why;
    ASSERT_EQ(icon.count, 4);
    // A side of 256 does not fit the directory's one-byte field, where zero stands for it, so the
    // reader has to turn that back into 256.
    uint32_t sides[] = {256, 1, 24, 20};
    // The last image says 0 bits in its directory entry; the 8 expected here comes from the
    // bitmap's own header.
    uint16_t bits[] = {32, 32, 8, 8};
    for (int index = 0; index < 4; index++) {
        EXPECT_EQ(icon.images[index].width, sides[index]);
        EXPECT_EQ(icon.images[index].height, sides[index]);
        EXPECT_EQ(icon.images[index].bitCount, bits[index]);
        EXPECT_EQ(icon.images[index].isPng, index == 0);
        EXPECT_EQ(std::string((const char*)icon.images[index].data, icon.images[index].size),
                  images[index].data);
    }
}

TEST(IconFileReader, RefusesAPaletteLargerThanTheDepthAllows) {
    // Eight bits can select 256 colours, so 257 is the first count too many. The bitmap really
    // holds 257 entries, so its length gives no other ground for refusal.
    std::string file = icons::iconFile({{8, 8, paletteBitmap(8, 257), 8}});
    IconFile icon;
    const char* why = "";
    EXPECT_EQ(readIconFile((const unsigned char*)file.data(), file.size(), &icon, &why), -1);
    EXPECT_NE(strstr(why, "more palette colours"), nullptr) << why;
}

WideText wideOf(const char* ascii) {
    WideText text;
    decodeUtf8(ascii, &text);
    return text;
}

void addTestEntry(ResourceTable* table, ResourceName type, ResourceName name, uint32_t language,
                  const std::string& data) {
    ResourceEntry entry = {};
    // A name is either a number, with no text units, or a text, with the number left at 0; the
    // calls below pass it in one of these forms.
    entry.type = type;
    entry.name = name;
    entry.language = language;
    entry.codePage = 1252;
    entry.size = (uint32_t)data.size();
    // The extra byte keeps the request above zero for empty data, for which malloc may return
    // null.
    entry.data = (unsigned char*)malloc(data.size() + 1);
    memcpy(entry.data, data.data(), data.size());
    ASSERT_EQ(addResourceEntry(table, &entry), 0);
}

// A small PE32+ header whose one section holds `section` at rva 0x1000,
// with the resource directory at its start.
std::string imageWithSection(const std::string& section) {
    // The headers fill the first 0x400 bytes and the section's bytes follow, so file offset 0x400
    // corresponds to rva 0x1000.
    std::string image(0x400, '\0');
    auto put = [&image](size_t at, uint32_t value, int bytes) {
        for (int index = 0; index < bytes; index++)
            image[at + index] = (char)(value >> (8 * index));
    };
    image[0] = 'M';
    image[1] = 'Z';
    put(0x3c, 0x80, 4);
    image.replace(0x80, 4, std::string("PE\0\0", 4));
    put(0x84, 0x8664, 2);
    put(0x86, 1, 2);
    // The optional header is 112 bytes plus 16 directories of 8 bytes, 240 in all; the section
    // table must start right behind it, at 0x98 + 240 = 0x188.
    put(0x94, 112 + 16 * 8, 2);
    size_t optional = 0x98;
    put(optional, 0x20b, 2);
    put(optional + 32, 0x1000, 4);
    put(optional + 36, 0x200, 4);
    // The image size covers one page for the headers and the section rounded up to whole pages: 16
    // bytes of section give 0x2000.
    put(optional + 56, 0x1000 + ((uint32_t)section.size() + 0xfff) / 0x1000 * 0x1000, 4);
    put(optional + 60, 0x400, 4);
    put(optional + 108, 16, 4);
    // The resource directory is the third of the 8-byte entries, hence the offset 16.
    put(optional + 112 + 16, 0x1000, 4);
    put(optional + 112 + 20, (uint32_t)section.size(), 4);
    size_t header = optional + 112 + 16 * 8;
    image.replace(header, 5, ".rsrc");
    put(header + 8, (uint32_t)section.size(), 4);
    put(header + 12, 0x1000, 4);
    // The size in the file is rounded up to the file alignment, so 16 bytes take 0x200; the data
    // is padded with zeros to match.
    uint32_t raw = ((uint32_t)section.size() + 0x1ff) / 0x200 * 0x200;
    put(header + 16, raw, 4);
    put(header + 20, 0x400, 4);
    std::string data = section;
    data.resize(raw, '\0');
    return image + data;
}

TEST(ResourceTable, WritesAndReadsBackNamesNumbersAndLanguages) {
    ResourceTable table = {NULL, 0, 0};
    // The entries go in out of order, with English before German, so that the sort has work to do
    // at every level.
    addTestEntry(&table, {10, {}}, {0, wideOf("ZETA")}, 0, "zeta");
    addTestEntry(&table, {10, {}}, {0, wideOf("ALPHA")}, 0x409, "alpha, English");
    addTestEntry(&table, {10, {}}, {0, wideOf("ALPHA")}, 0x407, "alpha, German");
    // The explicit length keeps the leading zero byte, at which a plain literal would end.
    addTestEntry(&table, {0, wideOf("CUSTOM")}, {7, {}}, 0, std::string("\0\1\2", 3));
    addTestEntry(&table, {24, {}}, {1, {}}, 0x409, "<assembly/>");
    addTestEntry(&table, {6, {}}, {1, {}}, 0, "");
    sortResourceTable(&table);
    // Texts first, in the order of their units; then numbers.
    const char* order[] = {"CUSTOM", "6", "10 ALPHA 1031", "10 ALPHA 1033", "10 ZETA", "24"};
    ASSERT_EQ(table.count, 6u);
    // Each position is recognised by one telling field, such as size 4 for "zeta"; the labels
    // serve the failure messages.
    EXPECT_NE(table.entries[0].type.text.units, nullptr) << order[0];
    EXPECT_EQ(table.entries[1].type.id, 6u) << order[1];
    EXPECT_EQ(table.entries[2].language, 0x407u) << order[2];
    EXPECT_EQ(table.entries[3].language, 0x409u) << order[3];
    EXPECT_EQ(table.entries[4].size, 4u) << order[4];
    EXPECT_EQ(table.entries[5].type.id, 24u) << order[5];

    ByteBuffer section;
    // The rva must be the one imageWithSection gives the section, since the data entries written
    // here hold rvas and not offsets into the section.
    ASSERT_EQ(writeResourceSection(&table, 0x1000, &section), 0);
    std::string image = imageWithSection(std::string((const char*)section.data, section.size));
    releaseByteBuffer(&section);
    PeLayout layout;
    ResourceTable read;
    const char* why = "";
    ASSERT_EQ(readPeLayout((const unsigned char*)image.data(), image.size(), &layout, &why), 0)
        << why;
    ASSERT_EQ(
        readResourceTable((const unsigned char*)image.data(), image.size(), &layout, &read, &why),
        0)
        << why;
    EXPECT_TRUE(sameResourceTables(&table, &read));
    releaseResourceTable(&read);
    releaseResourceTable(&table);
}

// A resource directory of raw little-endian words, for malformed ones.
std::string words(const std::vector<uint32_t>& values) {
    std::string out;
    for (uint32_t value : values)
        icons::putLittle(&out, value, 4);
    return out;
}

// A root of 60 entries that all lead back to the root: a walk through it
// would visit 60 to the third entries.
std::string sharedTables() {
    // The fourth word holds two counts, names in the low half and numbers in the high half, so
    // this root has 60 numbered entries. Each has the subdirectory bit and offset 0. The numbers
    // rise from 1, so their order is no reason to refuse.
    std::vector<uint32_t> values = {0, 0, 0, 60u << 16};
    for (uint32_t index = 0; index < 60; index++) {
        values.push_back(index + 1);
        values.push_back(0x80000000u);
    }
    return words(values);
}

TEST(ResourceTable, RefusesMalformedDirectories) {
    // In an entry's first word the top bit marks a text name, in its second word a further
    // directory.
    const uint32_t sub = 0x80000000u;
    // A directory with one entry takes 16 + 8 = 0x18 bytes. In the last case the root therefore
    // leads to 0x18, that to 0x30, and the language 0x409 to the data entry at 0x48. All three
    // levels are well formed; just the data's rva 0x90000 lies beyond the section.
    struct Case {
        const char* name;
        std::string directory;
        const char* why;
    } cases[] = {
        {"a directory that is its own child", words({0, 0, 0, 1 << 16, 3, sub | 0}),
         "not three levels deep"},
        {"tables shared between levels", sharedTables(), "shares its tables"},
        {"a data entry at the type level", words({0, 0, 0, 1 << 16, 3, 0x18, 0x1000, 0, 0, 0}),
         "not three levels deep"},
        {"entries past the section", words({0, 0, 0, 0xffffu << 16}), "runs past"},
        {"a name past the section", words({0, 0, 0, 1, sub | 0x7ffffff0, sub | 0}),
         "lies outside the resource section"},
        {"a number before a name", words({0, 0, 0, 1, 3, sub | 0}), "numbers before names"},
        {"data outside the image",
         words({0,          0, 0, 1 << 16, 3,       sub | 0x18, 0,    0,       0, 1 << 16, 1,
                sub | 0x30, 0, 0, 0,       1 << 16, 0x409,      0x48, 0x90000, 4, 0,       0}),
         "outside the image's sections"},
    };
    for (const Case& c : cases) {
        std::string image = imageWithSection(c.directory);
        PeLayout layout;
        ResourceTable table;
        const char* why = "";
        // The headers must be accepted first, so that the refusal below comes from the resource
        // directory.
        ASSERT_EQ(readPeLayout((const unsigned char*)image.data(), image.size(), &layout, &why), 0)
            << c.name << ": " << why;
        EXPECT_EQ(readResourceTable((const unsigned char*)image.data(), image.size(), &layout,
                                    &table, &why),
                  -1)
            << c.name;
        EXPECT_NE(strstr(why, c.why), nullptr) << c.name << ": " << why;
    }
}

TEST(PeLayoutReader, RefusesHeadersLongerThanTheFile) {
    // The file is 0x600 bytes long: 0x400 of headers and one padded section. Setting the third
    // byte of the field turns 0x400 into 0x100400.
    std::string image = imageWithSection(words({0, 0, 0, 0}));
    // SizeOfHeaders, past the end of the file.
    image[0x98 + 60 + 2] = 0x10;
    PeLayout layout;
    const char* why = "";
    EXPECT_EQ(readPeLayout((const unsigned char*)image.data(), image.size(), &layout, &why), -1);
    EXPECT_NE(strstr(why, "headers run past the end"), nullptr) << why;
}

} // namespace
