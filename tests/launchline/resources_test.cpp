// launchline resources run as a program on PE32 and PE32+ images: the icon
// and version information set, every other resource and the command-line
// field kept, and refusals that leave the file as it was. The results are
// read back with the project's reader and, where installed, with the
// MinGW resource compiler's.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cmdline/cmdline.h"
#include "tests/launchline/launchline_test_support.h"
#include "tests/support/icon_fixture.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"

namespace {

// Each test copies an image into a scratch directory, runs the program on the copy through
// runTool, and judges the bytes that are then in the file. Successful runs go through
// readResources and are compared entry by entry with the image before; refusals go through
// expectResourcesRefused, which wants the file unchanged. The base class picks the program in
// SetUp, so runTool and underWine work inside a running test alone. The resource compiler and the
// signing tools are optional: checks that need them are passed over when they are not installed.
class LaunchlineResources : public LaunchlineTest {};

// The PE images at hand: the small fixture programs, with and without
// resources of their own, and the Windows launchers when built.
std::vector<std::string> peKinds() {
    // A path is empty when its image was not built, and such paths are left out, as are files that
    // cannot be read. With none left the loops over this list run no rounds.
    std::vector<std::string> kinds;
    for (const char* path : {PE32_FIXTURE, PE64_FIXTURE, PE32_RESOURCES_FIXTURE,
                             PE64_RESOURCES_FIXTURE, WIN32_BUILD_LAUNCHER, WIN64_BUILD_LAUNCHER})
        if (path[0] != '\0' && access(path, R_OK) == 0)
            kinds.push_back(path);
    return kinds;
}

// The image's resources through the project's reader; empty with a test
// failure when it cannot read them.
struct Resources {
    // Owns the table and releases it at the end of the scope. Hand it on by pointer or reference:
    // a copy would share the entries, and both would release them.
    PeLayout layout;
    // Starts empty, so the destructor has a valid table to release even when the layout was
    // refused and the table never read.
    ResourceTable table = {NULL, 0, 0};
    bool read = false;
    ~Resources() {
        releaseResourceTable(&table);
    }
};

void readResources(const std::string& image, Resources* resources) {
    const char* why = "";
    const unsigned char* data = (const unsigned char*)image.data();
    // The order matters: the resource reader works from the layout, and && keeps it from running
    // when the layout could not be read.
    resources->read =
        readPeLayout(data, image.size(), &resources->layout, &why) == 0 &&
        readResourceTable(data, image.size(), &resources->layout, &resources->table, &why) == 0;
    // A failure is recorded but does not stop the caller, which has to look at read itself where
    // going on makes no sense.
    EXPECT_TRUE(resources->read) << why;
}

std::string nameOf(const ResourceName& name) {
    // Missing text units mark a name that is a number; its id is then what counts.
    if (name.text.units == NULL)
        return std::to_string(name.id);
    std::string text;
    for (size_t index = 0; index < name.text.length; index++)
        text += (char)name.text.units[index];
    return text;
}

// "type/name/language" of each resource with its bytes.
std::vector<std::pair<std::string, std::string>> entriesOf(const ResourceTable& table) {
    // Type 10, name ALPHA, language 0x409 gives the key "10/ALPHA/1033". The bytes are copied, so
    // the list stays valid after the table is released.
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t index = 0; index < table.count; index++) {
        const ResourceEntry& entry = table.entries[index];
        entries.push_back(
            {nameOf(entry.type) + "/" + nameOf(entry.name) + "/" + std::to_string(entry.language),
             std::string((const char*)entry.data, entry.size)});
    }
    return entries;
}

const ResourceEntry* findEntry(const ResourceTable& table, uint32_t type, uint32_t id) {
    // Finds the first entry with these two numbers in any language, and null when there is none.
    // The result points into the table and must not outlive it.
    for (size_t index = 0; index < table.count; index++) {
        const ResourceEntry& entry = table.entries[index];
        if (entry.type.text.units == NULL && entry.type.id == type &&
            entry.name.text.units == NULL && entry.name.id == id)
            return &entry;
    }
    return nullptr;
}

size_t countOfType(const ResourceTable& table, uint32_t type) {
    size_t count = 0;
    for (size_t index = 0; index < table.count; index++)
        count +=
            table.entries[index].type.text.units == NULL && table.entries[index].type.id == type;
    return count;
}

bool isReplacedType(const std::string& key) {
    // These types are rewritten by a run and so may differ afterwards: icons, icon groups and
    // version information. The slash belongs to the test, as without it "3" would also match a
    // type such as 30.
    return key.rfind("3/", 0) == 0 || key.rfind("14/", 0) == 0 || key.rfind("16/", 0) == 0;
}

uint32_t little(const std::string& data, size_t at, int bytes) {
    // Goes from the highest byte down: the bytes 34 12 give 0x12 first, then 0x1234. The range
    // must lie inside the data, as it is not checked.
    uint32_t value = 0;
    for (int index = bytes - 1; index >= 0; index--)
        value = value << 8 | (unsigned char)data[at + index];
    return value;
}

size_t fieldOffsetOf(const std::string& image) {
    size_t offset = 0;
    // An offset comes back just when the image holds exactly one field; none and several both give
    // npos.
    return countLineFields((const unsigned char*)image.data(), image.size(), &offset) == 1
               ? offset
               : std::string::npos;
}

bool checksumIsTrue(const std::string& image) {
    size_t at;
    const unsigned char* data = (const unsigned char*)image.data();
    if (findPeChecksum(data, image.size(), &at) != 0)
        return false;
    // The sum is computed anew and compared with the stored one. The field's position goes along
    // because the checksum cannot count itself.
    return little(image, at, 4) == computePeChecksum(data, image.size(), at);
}

// What the MinGW resource compiler decompiles the image's resources to;
// empty when it is not installed.
std::string decompiled(const std::string& path) {
    // Callers looking for a text have to test for the empty result first; those checking that a
    // text is absent need not.
    if (WINDRES_PROGRAM[0] == '\0')
        return "";
    std::string output;
    EXPECT_EQ(
        runCommand(shellQuoted(WINDRES_PROGRAM) + " -i " + shellQuoted(path) + " -O rc", &output),
        0)
        << output;
    return output;
}

// Four parts in one version and two in the other show both cases: "5.6" is filled up to 5, 6, 0, 0
// in the numeric field, while the text stays "5.6".
const std::vector<std::string> allVersionOptions = {
    "--file-version", "1.2.3.4",      "--product-version", "5.6",
    "--product-name", "My App",       "--company",         "Example Company",
    "--description",  "Shows things", "--copyright",       "(c) 2024 Example Company"};

// The group an icon's images become, with icon identifiers from first.
std::string expectedGroup(const std::vector<icons::Image>& images, uint32_t first) {
    // Six bytes of header, then 14 bytes per image. An entry is like that of an icon file, except
    // that it ends in a two-byte icon identifier in place of a four-byte file offset.
    std::string group;
    icons::putLittle(&group, 0, 2);
    icons::putLittle(&group, 1, 2);
    icons::putLittle(&group, (uint32_t)images.size(), 2);
    for (size_t index = 0; index < images.size(); index++) {
        // One byte each for width and height, so 256 is stored as 0.
        group.push_back((char)(images[index].width & 0xff));
        group.push_back((char)(images[index].height & 0xff));
        group += std::string(2, '\0');
        icons::putLittle(&group, 1, 2);
        // The depth is fixed, so this serves images of 32 bits alone.
        icons::putLittle(&group, 32, 2);
        icons::putLittle(&group, (uint32_t)images[index].data.size(), 4);
        icons::putLittle(&group, first + (uint32_t)index, 2);
    }
    return group;
}

// One bitmap and one PNG, so that both kinds of image data pass through a run. Their order gives
// the identifiers 1 and 2.
const std::vector<icons::Image> twoImages = {
    {16, 16, icons::bitmap(16, 16, 0xff0000ff)},
    {32, 32, icons::png(32, 32, 0x00ff00ff)},
};

// Every section but the resource section keeps its bytes where they were.
void expectSectionsKept(const std::string& before, const std::string& after) {
    Resources old, now;
    readResources(before, &old);
    readResources(after, &now);
    // Ends this helper alone, not the calling test; without both layouts there is nothing to
    // compare.
    ASSERT_TRUE(old.read && now.read);
    // A run may add a section for resources that do not fit where they were, but may not remove
    // one.
    ASSERT_GE(now.layout.sectionCount, old.layout.sectionCount);
    for (int index = 0; index < old.layout.sectionCount; index++) {
        const PeSection& section = old.layout.sections[index];
        // Resources still at their old address were rewritten in place, so that section's bytes
        // and size may differ. If they moved, the old section is compared like the others and must
        // be intact.
        if (section.virtualAddress == old.layout.resourceRva &&
            section.virtualAddress == now.layout.resourceRva)
            continue;
        const PeSection& kept = now.layout.sections[index];
        EXPECT_TRUE(section.virtualAddress == kept.virtualAddress &&
                    section.virtualSize == kept.virtualSize &&
                    section.rawOffset == kept.rawOffset && section.rawSize == kept.rawSize)
            << "section " << index << " moved";
        // A resource section left behind is renamed, so that tools which
        // look for the resources by name find the new section.
        std::string name(section.name, strnlen(section.name, 8));
        std::string keptName(kept.name, strnlen(kept.name, 8));
        EXPECT_EQ(keptName, section.virtualAddress == old.layout.resourceRva ? ".oldrsrc" : name);
        // Both ranges use the old offsets, which the check above has found unchanged in the new
        // image.
        EXPECT_TRUE(before.compare(section.rawOffset, section.rawSize, after, section.rawOffset,
                                   section.rawSize) == 0)
            << "the bytes of section " << index << " changed";
    }
}

TEST_P(LaunchlineResources, SetsIconAndVersionAndKeepsEverythingElse) {
    std::string directory = scratchDirectory("resources-kinds");
    writeFile(directory + "/app.ico", icons::iconFile(twoImages), 0644);
    for (const std::string& kind : peKinds()) {
        SCOPED_TRACE(kind);
        // The original bytes stay in memory as the measure for every comparison below.
        std::string before = readFile(kind);
        std::string target = directory + "/app.exe";
        writeFile(target, before, 0755);
        std::vector<std::string> arguments = {"resources", target, "--icon",
                                              directory + "/app.ico"};
        arguments.insert(arguments.end(), allVersionOptions.begin(), allVersionOptions.end());
        std::string output;
        // Leaves the test at once on failure, since the file would then hold nothing worth reading
        // back.
        ASSERT_EQ(runTool(arguments, &output), 0) << output;
        EXPECT_NE(output.find("resources set: icon (2 images), version information"),
                  std::string::npos)
            << output;
        std::string after = readFile(target);

        Resources old, now;
        readResources(before, &old);
        readResources(after, &now);
        auto kept = entriesOf(now.table);
        // An entry has to be found again with type, name, language and bytes all equal; its
        // position does not matter.
        for (const auto& entry : entriesOf(old.table)) {
            if (!isReplacedType(entry.first)) {
                EXPECT_NE(std::find(kept.begin(), kept.end(), entry), kept.end())
                    << "lost or changed: " << entry.first;
            }
        }
        // The new group gets number 1 and its icons count from 1, also in images that brought
        // icons of their own.
        const ResourceEntry* group = findEntry(now.table, RESOURCE_TYPE_GROUP_ICON, 1);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(std::string((const char*)group->data, group->size), expectedGroup(twoImages, 1));
        for (uint32_t id = 1; id <= 2; id++) {
            const ResourceEntry* icon = findEntry(now.table, RESOURCE_TYPE_ICON, id);
            ASSERT_NE(icon, nullptr) << "icon " << id;
            EXPECT_EQ(std::string((const char*)icon->data, icon->size), twoImages[id - 1].data);
        }
        EXPECT_EQ(countOfType(now.table, RESOURCE_TYPE_VERSION), 1u);

        EXPECT_EQ(fieldOffsetOf(after), fieldOffsetOf(before));
        // Needed beside the comparison above: with no field in either image both offsets would be
        // npos and count as equal.
        EXPECT_NE(fieldOffsetOf(after), std::string::npos);
        EXPECT_TRUE(checksumIsTrue(after));
        expectSectionsKept(before, after);

        std::string rc = decompiled(target);
        // No option gives the internal or the original name; "app" and "app.exe" come from the
        // name of the target file. The other texts repeat the options.
        for (const char* expected :
             {"FILEVERSION 1, 2, 3, 4", "PRODUCTVERSION 5, 6, 0, 0", "FILETYPE 0x1",
              "VALUE \"CompanyName\", \"Example Company\"",
              "VALUE \"FileDescription\", \"Shows things\"", "VALUE \"FileVersion\", \"1.2.3.4\"",
              "VALUE \"InternalName\", \"app\"",
              "VALUE \"LegalCopyright\", \"(c) 2024 Example Company\"",
              "VALUE \"OriginalFilename\", \"app.exe\"", "VALUE \"ProductName\", \"My App\"",
              "VALUE \"ProductVersion\", \"5.6\"", "VALUE \"Translation\", 0x409, 1200",
              "Has 2 elements"}) {
            if (!rc.empty()) {
                EXPECT_NE(rc.find(expected), std::string::npos) << "missing: " << expected << rc;
            }
        }
        // Holds for an empty text as well, so no test for the resource compiler is needed here.
        EXPECT_EQ(rc.find("Replaced Company"), std::string::npos) << rc;

        // The field can still be set, and shows what was set.
        EXPECT_EQ(runTool({"set", target, "pkg.Main one"}, &output), 0) << output;
        EXPECT_EQ(runTool({"show", target}, &output), 0);
        EXPECT_EQ(output, "pkg.Main one\n");
    }
}

// The UTF-16 form of an ASCII text, as version information holds it.
std::string utf16(const std::string& text) {
    // Each character is followed by a zero byte, low byte first: "3.1" becomes six bytes. This is
    // right for ASCII alone.
    std::string wide;
    for (char c : text) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return wide;
}

// set and resources started together on one file take turns: each run
// that reports success has its change in the file that stays.
TEST_P(LaunchlineResources, ConcurrentSetAndResourcesRunsAllStand) {
    if (underWine())
        GTEST_SKIP() << "runs under Wine share one session and do not overlap";
    std::string directory = scratchDirectory("resources-concurrent");
    std::string target = directory + "/app.exe";
    const int rounds = 20;
    // Repeated because the two runs overlap differently each time and a lost change need not show
    // in one attempt.
    for (int round = 0; round < rounds; round++) {
        // Every round starts from the unchanged fixture, so nothing found below can stem from an
        // earlier round.
        writeFile(target, readFile(PE64_RESOURCES_FIXTURE), 0755);
        // The round number goes into both values, so each can be told from what the fixture held.
        std::string line = "Main" + std::to_string(round) + " argument";
        std::string version = std::to_string(round) + ".1.0.0";
        int setStatus = -1, resourcesStatus = -1;
        std::string setOutput, resourcesOutput;
        // Each thread writes to its own status and output. They share the file and the current
        // program, which neither changes.
        std::thread setter([&] { setStatus = runTool({"set", target, line}, &setOutput); });
        std::thread versioner([&] {
            resourcesStatus =
                runTool({"resources", target, "--file-version", version}, &resourcesOutput);
        });
        // Both threads are joined before any check: an ASSERT returns from the test, and
        // destroying a thread that is still joinable would end the process.
        setter.join();
        versioner.join();
        // Neither run may give up because the other holds the file; waiting is the expected
        // behaviour.
        ASSERT_EQ(setStatus, 0) << setOutput;
        ASSERT_EQ(resourcesStatus, 0) << resourcesOutput;
        std::string output;
        EXPECT_EQ(runTool({"show", target}, &output), 0);
        EXPECT_EQ(output, line + "\n") << "round " << round << ": the set was lost";
        Resources now;
        readResources(readFile(target), &now);
        const ResourceEntry* info = findEntry(now.table, RESOURCE_TYPE_VERSION, 1);
        ASSERT_NE(info, nullptr) << "round " << round << ": the resources were lost";
        EXPECT_NE(std::string((const char*)info->data, info->size).find(utf16(version)),
                  std::string::npos)
            << "round " << round << ": the version was lost";
        // The listing includes the directory itself and its parent. Any lock or temporary file
        // would be an extra name and break the equality.
        EXPECT_EQ(directoryEntries(directory), (std::set<std::string>{".", "..", "app.exe"}))
            << "no lock is left behind";
    }
}

TEST_P(LaunchlineResources, ASecondRunReplacesWhatTheFirstSet) {
    std::string directory = scratchDirectory("resources-again");
    // One image after two, and of another size, so a leftover from the first run shows in the
    // counts and in the bytes.
    std::vector<icons::Image> oneImage = {{48, 48, icons::png(48, 48, 0x0000ffff)}};
    writeFile(directory + "/two.ico", icons::iconFile(twoImages), 0644);
    writeFile(directory + "/one.ico", icons::iconFile(oneImage), 0644);
    for (const std::string& kind : peKinds()) {
        SCOPED_TRACE(kind);
        std::string target = directory + "/app.exe";
        writeFile(target, readFile(kind), 0755);
        std::string output;
        ASSERT_EQ(
            runTool({"resources", target, "--icon", directory + "/two.ico", "--company", "First"},
                    &output),
            0)
            << output;
        // Read now, because the second run overwrites the same file and the section count is
        // needed for comparison.
        Resources first;
        readResources(readFile(target), &first);
        ASSERT_EQ(
            runTool({"resources", target, "--icon", directory + "/one.ico", "--file-version", "2"},
                    &output),
            0)
            << output;
        std::string after = readFile(target);
        Resources now;
        readResources(after, &now);
        // Just one group and one icon may remain: the second icon of the first run has to go,
        // although the new file brings nothing for its number.
        EXPECT_EQ(countOfType(now.table, RESOURCE_TYPE_GROUP_ICON), 1u);
        EXPECT_EQ(countOfType(now.table, RESOURCE_TYPE_ICON), 1u);
        const ResourceEntry* group = findEntry(now.table, RESOURCE_TYPE_GROUP_ICON, 1);
        ASSERT_NE(group, nullptr);
        // Numbering starts at 1 again and does not go on from the two icons set before.
        EXPECT_EQ(std::string((const char*)group->data, group->size), expectedGroup(oneImage, 1));
        // The version information is written whole: the company is gone.
        std::string rc = decompiled(target);
        if (!rc.empty()) {
            EXPECT_EQ(rc.find("First"), std::string::npos) << rc;
            // A single part is filled up with zeros, so "2" becomes 2, 0, 0, 0.
            EXPECT_NE(rc.find("FILEVERSION 2, 0, 0, 0"), std::string::npos) << rc;
        }
        // The resource section of the first run is rewritten or grown,
        // not followed by another.
        EXPECT_EQ(now.layout.sectionCount, first.layout.sectionCount);
        EXPECT_TRUE(checksumIsTrue(after));
    }
}

// One image the icon file points at, changed by `change`.
std::string iconWith(const std::vector<icons::Image>& images, void (*change)(std::string* file)) {
    // The change is a plain function pointer, so the lambdas given to it cannot capture anything;
    // they work out positions from the file they are handed.
    std::string file = icons::iconFile(images);
    change(&file);
    return file;
}

void putAt(std::string* file, size_t at, uint32_t value, int bytes) {
    // Overwrites bytes in place, lowest first, and never lengthens the file, so the range has to
    // exist already.
    for (int index = 0; index < bytes; index++)
        (*file)[at + index] = (char)(value >> (8 * index));
}

// Where the first image's data starts in a file made by iconFile.
size_t firstImageAt(const std::string& file) {
    // The first directory entry starts behind the 6-byte header, and its data offset is the four
    // bytes at 12 within it.
    return little(file, 6 + 12, 4);
}

// One case that must fail: what goes in, and the exit status and part of the message that must
// come out. Status 1 stands for a file that cannot be used, 2 for wrong arguments.
struct ResourceRefusal {
    const char* name;
    std::string icon;  // the .ico given; empty: no --icon
    std::string image; // the target's bytes
    std::vector<std::string> options;
    int status;
    const char* message;
};

void expectResourcesRefused(const ResourceRefusal& refusal, const std::string& directory) {
    std::string target = directory + "/app.exe";
    // The target is written anew for each case, so the cases do not depend on one another.
    writeFile(target, refusal.image, 0755);
    std::vector<std::string> arguments = {"resources", target};
    if (!refusal.icon.empty()) {
        // The icon goes into the parent directory, so it does not appear in the listing compared
        // below. That is why the directories passed in end in a level of their own.
        writeFile(directory + "/../refused.ico", refusal.icon, 0644);
        arguments.push_back("--icon");
        arguments.push_back(directory + "/../refused.ico");
    }
    arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
    // Listed after the target is written and before the run, so any difference comes from the
    // program.
    std::set<std::string> entriesBefore = directoryEntries(directory);
    std::string output;
    EXPECT_EQ(runTool(arguments, &output), refusal.status) << output;
    EXPECT_NE(output.find(refusal.message), std::string::npos) << output;
    // Compared without printing the operands, which are whole binary files; the message says
    // enough.
    EXPECT_TRUE(readFile(target) == refusal.image) << "the file changed";
    EXPECT_EQ(directoryEntries(directory), entriesBefore) << "a temporary file was left";
}

// A private PNG chunk holding a whole command-line record: the icon would
// bring a second field into the image.
std::string markerChunk() {
    std::string record = std::string(EMBEDDED_MARKER_TEXT);
    // Zeros fill the rest of the marker and the whole line behind it, so the chunk is as long as a
    // real record.
    record.resize(EMBEDDED_MARKER_SIZE + EMBEDDED_COMMAND_LINE_SIZE, '\0');
    return icons::pngChunk("prVt", record);
}

std::vector<ResourceRefusal> iconRefusals(const std::string& image) {
    // In these files the type is at 2 and the count at 4. The entry at 6 has its width at 0,
    // reserved byte at 3, bit depth at 6, size at 8 and data offset at 12. Cutting the file to 12
    // bytes thus leaves the header and 6 of the entry's 16 bytes.
    const std::vector<icons::Image> one = {{32, 32, icons::png(32, 32, 0x123456ff)}};
    // Within the bitmap's header the height is at 8 and the compression at 16. A height of 16 in
    // place of 32 leaves out the mask rows.
    const std::vector<icons::Image> bmp = {{16, 16, icons::bitmap(16, 16, 0xff)}};
    // The target is a good image in every case and the icon the one thing wrong, so each ends with
    // status 1 and no further options are needed.
    auto bad = [&](const char* name, std::string icon, const char* message) {
        return ResourceRefusal{name, icon, image, {}, 1, message};
    };
    // Each change breaks one rule and the message must name it. The wrong CRC comes from a flipped
    // bit at 8 + 4 + 4, behind the signature, chunk length and type: that is the first byte of the
    // width, so the CRC has to be checked before the width is compared. In the overlap case the
    // second entry, at 6 + 16, gets the data offset of the first.
    std::vector<ResourceRefusal> refusals = {
        bad("text", "not an icon at all", "not an icon file"),
        bad("cursor type", iconWith(one, [](std::string* f) { putAt(f, 2, 2, 2); }),
            "not an icon file"),
        bad("no images", iconWith(one, [](std::string* f) { putAt(f, 4, 0, 2); }),
            "holds no images"),
        bad("directory past the end", icons::iconFile(one).substr(0, 12),
            "runs past the end of the file"),
        bad("image past the end", iconWith(one, [](std::string* f) { f->resize(f->size() - 1); }),
            "outside the file"),
        bad("image inside the directory",
            iconWith(one, [](std::string* f) { putAt(f, 6 + 12, 6, 4); }), "inside its directory"),
        bad("reserved byte", iconWith(one, [](std::string* f) { (*f)[6 + 3] = 1; }),
            "reserved byte"),
        bad("PNG with a wrong CRC",
            iconWith(one, [](std::string* f) { (*f)[firstImageAt(*f) + 8 + 4 + 4] ^= 1; }),
            "wrong CRC"),
        bad("PNG larger than its entry", iconWith(one, [](std::string* f) { (*f)[6] = 16; }),
            "differs from its directory entry"),
        bad("PNG cut after IHDR",
            iconWith(one,
                     [](std::string* f) {
                         size_t at = firstImageAt(*f);
                         f->resize(at + 8 + 25);
                         // 8 bytes of signature and 25 of IHDR remain. The entry's size is set to
                         // the same 33, otherwise the data would be refused as lying outside the
                         // file.
                         putAt(f, 6 + 8, 8 + 25, 4);
                     }),
            "ends inside a chunk"),
        bad("bytes after IEND",
            iconWith(one,
                     [](std::string* f) {
                         f->push_back('x');
                         // The size grows with the file, so the extra byte belongs to the image
                         // and is found behind its last chunk.
                         putAt(f, 6 + 8, little(*f, 6 + 8, 4) + 1, 4);
                     }),
            "after its IEND"),
        bad("bitmap shorter than its mask",
            iconWith(bmp,
                     [](std::string* f) {
                         f->resize(f->size() - 4);
                         // Four bytes are one mask row of 16 pixels. The entry is shortened as
                         // well, so it still agrees with the file and the bitmap itself is what
                         // falls short.
                         putAt(f, 6 + 8, little(*f, 6 + 8, 4) - 4, 4);
                     }),
            "shorter than its pixels and mask"),
        bad("compressed bitmap",
            iconWith(bmp, [](std::string* f) { putAt(f, firstImageAt(*f) + 16, 1, 4); }),
            "compressed"),
        bad("bitmap height not doubled",
            iconWith(bmp, [](std::string* f) { putAt(f, firstImageAt(*f) + 8, 16, 4); }),
            "differs from its directory entry"),
        bad("bit depth unlike the image",
            iconWith(bmp, [](std::string* f) { putAt(f, 6 + 6, 8, 2); }), "bit depth differs"),
        bad("overlapping images",
            iconWith({one[0], one[0]},
                     [](std::string* f) { putAt(f, 6 + 16 + 12, little(*f, 6 + 12, 4), 4); }),
            "overlap"),
        bad("the marker inside an image",
            icons::iconFile({{32, 32, icons::png(32, 32, 0xff, markerChunk())}}),
            "could not be found again"),
    };
    return refusals;
}

// The code page switch edits the manifest alone: on sets the one UTF-8
// setting, a second run changes nothing more, off takes it out; an image
// without a manifest is refused and left as it was.
TEST_P(LaunchlineResources, CodePageSwitchSetsAndRemovesTheManifestSetting) {
    static const char setting[] = "<activeCodePage "
                                  "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
                                  "UTF-8</activeCodePage>";
    std::string directory = scratchDirectory("resources-code-page");
    for (const std::string& kind : peKinds()) {
        SCOPED_TRACE(kind);
        std::string before = readFile(kind);
        Resources old;
        readResources(before, &old);
        // The manifest before the run decides which outcome is right: a change when there is one,
        // a refusal when there is none.
        const ResourceEntry* oldManifest = findEntry(old.table, RESOURCE_TYPE_MANIFEST, 1);
        std::string target = directory + "/app.exe";
        writeFile(target, before, 0755);
        std::string output;
        int status = runTool({"resources", target, "--code-page", "utf-8"}, &output);
        if (oldManifest == NULL) {
            // Status 1, not 2: the arguments are right, but this image has nothing to edit.
            EXPECT_EQ(status, 1) << output;
            EXPECT_EQ(readFile(target), before);
            continue;
        }
        ASSERT_EQ(status, 0) << output;
        EXPECT_NE(output.find("resources set: code page utf-8"), std::string::npos) << output;
        std::string on = readFile(target);
        Resources set;
        readResources(on, &set);
        const ResourceEntry* manifest = findEntry(set.table, RESOURCE_TYPE_MANIFEST, 1);
        ASSERT_NE(manifest, nullptr);
        std::string text((const char*)manifest->data, manifest->size);
        EXPECT_NE(text.find(setting), std::string::npos) << text;
        // The same number of entries shows that the manifest was replaced and not added a second
        // time.
        EXPECT_EQ(entriesOf(set.table).size(), entriesOf(old.table).size());
        ASSERT_EQ(runTool({"resources", target, "--code-page", "utf-8"}, &output), 0) << output;
        // The whole file is compared, not just the manifest, so a repeated run may not move or
        // rebuild anything either.
        EXPECT_EQ(readFile(target), on) << "a second run changed the image";
        ASSERT_EQ(runTool({"resources", target, "--code-page", "ansi"}, &output), 0) << output;
        Resources removed;
        readResources(readFile(target), &removed);
        manifest = findEntry(removed.table, RESOURCE_TYPE_MANIFEST, 1);
        ASSERT_NE(manifest, nullptr);
        // Taking the setting out must restore the manifest byte for byte, with no spaces or empty
        // elements left over.
        EXPECT_EQ(std::string((const char*)manifest->data, manifest->size),
                  std::string((const char*)oldManifest->data, oldManifest->size));
    }
    std::string output;
    // An unknown code page is an error in the arguments and gives status 2, unlike the missing
    // manifest above.
    EXPECT_EQ(runTool({"resources", directory + "/app.exe", "--code-page", "latin-1"}, &output), 2)
        << output;
}

TEST_P(LaunchlineResources, RefusesABadIconAndLeavesTheFileAsItWas) {
    if (std::string(PE64_FIXTURE).empty())
        GTEST_SKIP() << "no MinGW-w64 cross compiler: the PE32+ image was not built";
    // The extra level "target" leaves room beside it for the icon file that expectResourcesRefused
    // writes.
    std::string directory = scratchDirectory("resources-icons/target");
    for (const ResourceRefusal& refusal : iconRefusals(readFile(PE64_FIXTURE))) {
        SCOPED_TRACE(refusal.name);
        expectResourcesRefused(refusal, directory);
    }
}

// The image with non-zero bytes right after its section table, where a
// new section header would go.
std::string withFullHeaders(std::string image) {
    PeLayout layout;
    const char* why;
    // An image that cannot be read is returned as it is, and the program is left to judge it.
    if (readPeLayout((const unsigned char*)image.data(), image.size(), &layout, &why) != 0)
        return image;
    // Section headers take 40 bytes each, so the slot is the first one behind the table: with the
    // table at 0x188 and 5 sections, 0x188 + 200 = 0x250.
    size_t slot = layout.sectionTable + (size_t)layout.sectionCount * 40;
    // As many bytes go in as come out, so nothing behind the slot moves.
    image.replace(slot, 40, std::string(40, '\xff'));
    return image;
}

TEST_P(LaunchlineResources, RefusesWhatItCannotRewriteSafely) {
    if (std::string(PE64_RESOURCES_FIXTURE).empty())
        GTEST_SKIP() << "no MinGW-w64 cross compiler: the PE images were not built";
    std::string directory = scratchDirectory("resources-images/target");
    std::string pe64 = readFile(PE64_FIXTURE);
    std::string withResources = readFile(PE64_RESOURCES_FIXTURE);
    // The resources have to outgrow the section they are in. If they fitted, no new section header
    // would be needed and the filled slot would not matter.
    std::string bigIcon = icons::iconFile({{64, 64, icons::png(64, 64, 0x808080ff)}});
    // An option with nothing wrong in it, so that in the cases using it the image is the reason
    // for refusal.
    std::vector<std::string> company = {"--company", "C"};
    // The missing icon is named through the options, because the icon field holds bytes that would
    // be written to a file first. It gives status 1, as the arguments are well formed; the other
    // faults in options give 2.
    ResourceRefusal refusals[] = {
        {"not a PE image", "", readFile(HOST_LAUNCHER), company, 1, "not a Windows executable"},
        {"overlay after the sections", "", pe64 + "appended data", company, 1, "overlay"},
        {"no room for the section", bigIcon, withFullHeaders(withResources), {}, 1, "no room"},
        {"no options", "", pe64, {}, 2, "nothing to set"},
        {"unknown option", "", pe64, {"--colour", "red"}, 2, "unknown option: --colour"},
        {"option without a value", "", pe64, {"--company"}, 2, "no value after --company"},
        {"option twice", "", pe64, {"--company", "a", "--company", "b"}, 2, "given twice"},
        {"five version parts", "", pe64, {"--file-version", "1.2.3.4.5"}, 2, "not a version"},
        {"version part too large", "", pe64, {"--file-version", "65536"}, 2, "not a version"},
        {"empty version part", "", pe64, {"--product-version", "1..2"}, 2, "not a version"},
        {"text not UTF-8", "", pe64, {"--company", "\xff"}, 2, "cannot be decoded"},
        {"missing icon file", "", pe64, {"--icon", directory + "/none.ico"}, 1, "cannot open"},
    };
    for (const ResourceRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        if (underWine() && std::string(refusal.name) == "text not UTF-8")
            continue; // Windows reads arguments in its ANSI code page
        expectResourcesRefused(refusal, directory);
    }
}

TEST_P(LaunchlineResources, KeepsASignatureAndWarnsThatItIsNowInvalid) {
    if (std::string(PE64_FIXTURE).empty() || OPENSSL_PROGRAM[0] == '\0' ||
        OSSLSIGNCODE_PROGRAM[0] == '\0')
        GTEST_SKIP() << "needs the PE32+ image, openssl and osslsigncode";
    std::string directory = scratchDirectory("resources-signed");
    writeFile(directory + "/app.ico", icons::iconFile(twoImages), 0644);
    std::string key = shellQuoted(directory + "/key.pem");
    std::string cert = shellQuoted(directory + "/cert.pem");
    // Puts the command together without running it; the paths are quoted here, while the key and
    // certificate were quoted above.
    auto sign = [&](const std::string& in, const std::string& out) {
        return shellQuoted(OSSLSIGNCODE_PROGRAM) + " sign -certs " + cert + " -key " + key +
               " -in " + shellQuoted(in) + " -out " + shellQuoted(out);
    };
    // Ends in the -in option, so each use adds the file to verify. The certificate is self-signed
    // and so serves as its own authority.
    std::string verify = shellQuoted(OSSLSIGNCODE_PROGRAM) + " verify -CAfile " + cert + " -in ";
    std::string output;
    // The && matters: signing needs the key and the certificate that the first command writes.
    ASSERT_EQ(runCommand(shellQuoted(OPENSSL_PROGRAM) +
                             " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test -keyout " +
                             key + " -out " + cert + " && " +
                             sign(PE64_FIXTURE, directory + "/signed.exe"),
                         &output),
              0)
        << output;
    std::string target = directory + "/signed.exe";
    // Shows that the signature verifies before the run, so the failure expected later can be put
    // down to the changed resources.
    ASSERT_EQ(runCommand(verify + shellQuoted(target), &output), 0) << output;
    // A signature also lies behind the sections, but unlike other appended data it is accepted,
    // with a warning in place of a refusal.
    ASSERT_EQ(
        runTool({"resources", target, "--icon", directory + "/app.ico", "--company", "C"}, &output),
        0)
        << output;
    EXPECT_NE(output.find("the new resources invalidate it, so sign the file again"),
              std::string::npos)
        << output;
    std::string resourced = readFile(target);
    // The signature has to be kept, not dropped: an image without one would fail to verify too.
    EXPECT_TRUE(hasPeCertificateTable((const unsigned char*)resourced.data(), resourced.size()));
    EXPECT_TRUE(checksumIsTrue(resourced));
    // A failure is the wanted result here, as the signature covers bytes that the run has changed.
    EXPECT_NE(runCommand(verify + shellQuoted(target), &output), 0)
        << "the old signature still verifies:\n"
        << output;
    // Signed again, it verifies, and keeps the icon.
    ASSERT_EQ(runCommand(sign(target, directory + "/resigned.exe"), &output), 0) << output;
    EXPECT_EQ(runCommand(verify + shellQuoted(directory + "/resigned.exe"), &output), 0) << output;
    Resources now;
    readResources(readFile(directory + "/resigned.exe"), &now);
    // Signing must leave the new resources in place, so the group is looked for in the file signed
    // last.
    EXPECT_NE(findEntry(now.table, RESOURCE_TYPE_GROUP_ICON, 1), nullptr);
}

std::string programName(const ::testing::TestParamInfo<LaunchlineProgram>& info) {
    // The name becomes part of the test's name, so it must be unique among the programs and
    // consist of letters, digits and underscores.
    return info.param.name;
}

// Runs each test above once for every program in the list; SetUp skips a program for which there
// is a reason to.
INSTANTIATE_TEST_SUITE_P(Programs, LaunchlineResources, ::testing::ValuesIn(launchlinePrograms()),
                         programName);

} // namespace
