// The release archive `make dist` writes: exactly the expected files, each
// the stripped Release program of its system and width, the Windows
// launchers with their manifest and the shipped command line, and the
// usage text of the source tree.
#include <gtest/gtest.h>

#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/release/release_commands.h"
#include "tests/support/other_builds.h"
#include "tests/wine/pe_file.h"
#include "tests/wine/pe_resources.h"
#include "tests/wine/wine_support.h"

namespace {

// expectedFiles() is the table the tests share: the listing test compares its paths with the
// archive as a set, and the Windows and host tests walk it, picking entries by machine or kind.
// The fixture unpacks the archive anew for each test, so no test relies on another or on their
// order. PE files go through the pe helpers, ELF files through the small reader here, and the last
// test runs the unpacked host programs.
const std::string archive = DIST_ARCHIVE;
const std::string work = DIST_TEST_WORK_DIR;

enum class Kind { TEXT, GUI_PROGRAM, CONSOLE_PROGRAM, WINDOWS_LIBRARY, HOST_PROGRAM, HOST_LIBRARY };

struct Expected {
    std::string path;
    Kind kind;
    // The Windows test picks its files by this being nonzero, so a Windows entry listed with 0
    // would go unchecked there.
    uint16_t machine; // PE machine; 0 for host files
};

// A Windows tree ships launchline.exe once its configuration builds it.
bool treeBuildsLaunchline(const std::string& tree) {
    struct stat status;
    return stat((tree + "/tools/launchline").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<Expected> expectedFiles() {
    std::vector<Expected> files = {{"javalaunch/USAGE.txt", Kind::TEXT, 0}};
    struct Width {
        const char* directory;
        uint16_t machine;
        std::string tree;
    } widths[] = {{"win32", pe::MACHINE_I386, DIST_RELEASE_WIN32_TREE},
                  {"win64", pe::MACHINE_AMD64, DIST_RELEASE_WIN64_TREE}};
    for (const Width& width : widths) {
        std::string directory = std::string("javalaunch/") + width.directory + "/";
        files.push_back({directory + "launcher.exe", Kind::GUI_PROGRAM, width.machine});
        files.push_back({directory + "launcher-console.exe", Kind::CONSOLE_PROGRAM, width.machine});
        // Started by the service manager, with no console of its own.
        files.push_back({directory + "launcher-service.exe", Kind::GUI_PROGRAM, width.machine});
        files.push_back({directory + "javai.dll", Kind::WINDOWS_LIBRARY, width.machine});
        // The listing test compares both ways: with the directory absent, an archive that still
        // holds launchline.exe fails, just as one lacking it does when the directory is there.
        if (treeBuildsLaunchline(width.tree))
            files.push_back({directory + "launchline.exe", Kind::CONSOLE_PROGRAM, width.machine});
    }
    // Joined at compile time, so DIST_HOST_ARCH has to expand to a string literal; "x86_64" would
    // give "javalaunch/linux-x86_64/".
    std::string host = "javalaunch/linux-" DIST_HOST_ARCH "/";
    for (const char* program : {"launcher", "launcher-console", "launchline"})
        files.push_back({host + program, Kind::HOST_PROGRAM, 0});
    files.push_back({host + "libjavai.so", Kind::HOST_LIBRARY, 0});
    return files;
}

// Reads size bytes at the offset, lowest first, by shifting them in from the top one down: 3e 01
// gives 0x01, then 0x013e. The cast keeps bytes from 0x80 up from sign-extending over the others.
// The result holds four bytes at most, and the caller must have checked that the range lies inside
// bytes.
uint32_t little(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; i--)
        value = value << 8 | (unsigned char)bytes[at + (size_t)i];
    return value;
}

struct ElfFacts {
    // Empty when the header and each section header could be read; otherwise the other fields may
    // be unset or half filled, so look here first.
    std::string error;
    uint16_t type = 0;
    uint16_t machine = 0;
    bool symbolTable = false;
};

// The little the test needs of an ELF file: type, machine and whether a
// full symbol table (SHT_SYMTAB) is left in it.
ElfFacts readElf(const std::string& bytes) {
    ElfFacts facts;
    // 64 bytes is the length of the 64-bit ELF header, the longer of the two, so the fixed offsets
    // read below stay in range. The magic is split in two literals because "\x7fELF" would take
    // the E as a further hex digit. Byte 5 is the data encoding, 1 for little-endian.
    if (bytes.size() < 64 ||
        bytes.compare(0, 4,
                      "\x7f"
                      "ELF") != 0 ||
        bytes[5] != 1) {
        facts.error = "not a little-endian ELF file";
        return facts;
    }
    // Type and machine sit at the same offsets in both classes; the section table fields after
    // them move because 64-bit addresses and offsets are wider.
    bool wide = bytes[4] == 2;
    facts.type = (uint16_t)little(bytes, 16, 2);
    facts.machine = (uint16_t)little(bytes, 18, 2);
    // little() returns 32 bits, so the 64-bit offset is put together from two halves, the upper
    // one widened before its shift.
    uint64_t sections = wide ? ((uint64_t)little(bytes, 0x2c, 4) << 32 | little(bytes, 0x28, 4))
                             : little(bytes, 0x20, 4);
    uint32_t entrySize = little(bytes, wide ? 0x3a : 0x2e, 2);
    uint32_t count = little(bytes, wide ? 0x3c : 0x30, 2);
    for (uint32_t i = 0; i < count; i++) {
        uint64_t at = sections + (uint64_t)i * entrySize;
        // Only the name and type words are needed, and they fill the first 8 bytes of a section
        // header in both classes, so one bound serves both.
        if (at + 8 > bytes.size()) {
            facts.error = "section headers cut short";
            return facts;
        }
        // The dynamic symbol table has a type of its own and does not count, so a stripped shared
        // library may keep the symbols it exports.
        if (little(bytes, (size_t)at + 4, 4) == 2)
            facts.symbolTable = true;
    }
    return facts;
}

class DistArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        NEED_BUILT_FILE(archive, "make dist");
        // One directory per test: ctest may run them side by side.
        unpacked = freshDirectory(work + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string output;
        // A fatal failure here keeps the test body from running on a half-unpacked tree.
        ASSERT_EQ(runCommand({"unzip", "-q", archive, "-d", unpacked}, &output), 0) << output;
    }
    std::string unpacked;
};

TEST_F(DistArchive, HoldsExactlyTheReleaseFiles) {
    std::string listing;
    // -Z1 prints bare entry names, one a line, with no header or totals that would end up in the
    // set.
    ASSERT_EQ(runCommand({"unzip", "-Z1", archive}, &listing), 0) << listing;
    std::set<std::string> listed;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        // For "a\nb" the second search finds no newline; the huge length is cut to what is left,
        // "b", and the next line then ends the loop.
        listed.insert(listing.substr(at, end - at));
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    std::set<std::string> expected;
    for (const Expected& file : expectedFiles())
        expected.insert(file.path);
    EXPECT_EQ(listed, expected);
}

TEST_F(DistArchive, UsageTextIsTheSourceTreeOne) {
    EXPECT_EQ(readFile(unpacked + "/javalaunch/USAGE.txt"), readFile(DIST_USAGE_SOURCE));
}

TEST_F(DistArchive, WindowsFilesAreStrippedReleaseProgramsOfTheirWidth) {
    for (const Expected& file : expectedFiles()) {
        if (file.machine == 0)
            continue;
        std::string bytes = readFile(unpacked + "/" + file.path);
        pe::Image image = pe::read(bytes);
        // Stops the whole test, since the checks below read the parsed image; the EXPECT checks
        // let the remaining files be looked at too.
        ASSERT_EQ(image.error, "") << file.path;
        EXPECT_TRUE(image.isImage) << file.path;
        EXPECT_EQ(image.machine, file.machine) << file.path;
        EXPECT_TRUE(image.symbols.empty()) << file.path << " keeps a symbol table";
        bool library = file.kind == Kind::WINDOWS_LIBRARY;
        // This bit of the PE characteristics marks a DLL; it must be set on the library and clear
        // on the programs.
        EXPECT_EQ((image.characteristics & 0x2000) != 0, library) << file.path;
        if (library) {
            EXPECT_TRUE(image.exports.count("JNI_CreateJavaVM")) << file.path;
            continue;
        }
        EXPECT_EQ(image.subsystem, file.kind == Kind::GUI_PROGRAM ? pe::SUBSYSTEM_WINDOWS_GUI
                                                                  : pe::SUBSYSTEM_WINDOWS_CUI)
            << file.path;
        // Leaves out launchline.exe, whose path has "/launchl" where the launchers have
        // "/launche"; the embedded line and manifest are asked of the launchers only.
        if (file.path.find("/launcher") == std::string::npos)
            continue;
        std::string text;
        ASSERT_EQ(wine::embeddedText(bytes, &text), 0) << file.path;
        EXPECT_NE(text.find("TrivialApplication"), std::string::npos) << file.path;
        std::vector<pe::Resource> resources;
        ASSERT_EQ(pe::readResources(bytes, image, &resources), "") << file.path;
        // Windows takes a program's manifest from resource id 1, so one stored under another id
        // does not count.
        bool manifest = std::any_of(resources.begin(), resources.end(), [](const pe::Resource& r) {
            return r.type == pe::RESOURCE_MANIFEST && r.id == 1;
        });
        EXPECT_TRUE(manifest) << file.path << " has no manifest";
    }
}

TEST_F(DistArchive, HostFilesAreStrippedProgramsOfThisMachine) {
    // The running test binary supplies the expected machine, so no table of architectures is
    // needed.
    ElfFacts self = readElf(readFile("/proc/self/exe"));
    ASSERT_EQ(self.error, "");
    for (const Expected& file : expectedFiles()) {
        if (file.kind != Kind::HOST_PROGRAM && file.kind != Kind::HOST_LIBRARY)
            continue;
        std::string path = unpacked + "/" + file.path;
        ElfFacts facts = readElf(readFile(path));
        ASSERT_EQ(facts.error, "") << file.path;
        EXPECT_EQ(facts.machine, self.machine) << file.path;
        EXPECT_FALSE(facts.symbolTable) << file.path << " is not stripped";
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0) << file.path;
        if (file.kind == Kind::HOST_PROGRAM) {
            // Owner, group and others must each have the bit: 0755 passes, 0744 leaves 0100 and
            // fails.
            EXPECT_EQ(status.st_mode & 0111, 0111u) << file.path << " lost its execute bits";
        }
    }
}

// The stripped programs, and the host launcher still runs its launch: the
// shipped line with no runtime beside it fails in the launcher's words.
TEST_F(DistArchive, HostLauncherFromTheArchiveRuns) {
    std::string output;
    int status =
        runCommand({unpacked + "/javalaunch/linux-" DIST_HOST_ARCH "/launcher-console"}, &output);
    // Also tells the launcher's own failure from a program that is missing, for which env exits
    // with 127.
    EXPECT_EQ(status, 1);
    // Standard output and errors arrive together, so equality also rules out any other message.
    EXPECT_EQ(output, "Error launching application: Could not locate Java runtime\n");
    std::string shown;
    // The host launchline reads the Windows launcher's line, so one call checks both that it runs
    // and that it handles a PE file.
    EXPECT_EQ(runCommand({unpacked + "/javalaunch/linux-" DIST_HOST_ARCH "/launchline", "show",
                          unpacked + "/javalaunch/win64/launcher.exe"},
                         &shown),
              0)
        << shown;
    EXPECT_NE(shown.find("TrivialApplication"), std::string::npos) << shown;
}

} // namespace
