// The search for an installed runtime without a VM: version texts, VM
// library headers, the settings of the options file, and the choice among
// the candidates of a fixture tree of runtime homes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/launch_trace/launch_trace.h"
#include "adapter/runtime_search/runtime_search.h"

namespace fs = std::filesystem;

// Checks the runtime search at three depths: parsers fed with literal texts and header bytes, the
// settings filter fed with an options file built in memory, and whole searches over small
// directory trees. A tree test makes homes on disk, passes their paths on through SearchLocations,
// and compares the chosen home and the verdict lines with expected texts. Many tests are tables
// whose loop prints the row's label on failure. A search result is released before its variable is
// filled again, and the trace must be running before a search whose lines are looked up. The tree
// tests are built for x86-64, the machine of their default library header.
typedef std::vector<std::string> Texts;

// The number wanted is the first one in the text, except that a leading "1." is passed over:
// "jdk-17.0.2" gives 17 and "jre1.8.0_202" gives 8. A bare "1" has nothing after it to take and is
// refused.
TEST(RuntimeVersionText, TheFeatureVersionOfKeyFolderAndReleaseTexts) {
    struct Row {
        const char* text;
        int version; // -1: none
    };
    // The last three rows fix the range: 999 is accepted, 1000 is refused, and twenty digits are
    // refused instead of wrapping round to some smaller number.
    static const Row rows[] = {
        {"17", 17},
        {"17.0.2", 17},
        {"1.8", 8},
        {"1.8.0_412", 8},
        {"21.0.1.12", 21},
        {"jdk-17.0.2", 17},
        {"jdk1.8.0_412", 8},
        {"jre1.8.0_202", 8},
        {"zulu-21", 21},
        {"java-17-openjdk-amd64", 17},
        {"temurin-25-jdk-amd64", 25},
        {"jdk-21.0.1.12-hotspot", 21},
        {"JDK 11", 11},
        // The oldest scheme without a feature version after "1.".
        {"1.", -1},
        {"1", -1},
        {"0.9", -1},
        {"jdk", -1},
        {"", -1},
        {"java-1.17.0-openjdk-amd64", 17},
        {"99999999999999999999", -1},
        {"1000", -1},
        {"999", 999},
    };
    for (const Row& row : rows) {
        // -7 is neither a version nor the refusal code, so a parser that returned 0 without
        // storing a version would fail the comparison below.
        int version = -7;
        int result = parseJavaVersionText(row.text, &version);
        if (row.version < 0) {
            EXPECT_EQ(-1, result) << row.text;
        } else {
            EXPECT_EQ(0, result) << row.text;
            EXPECT_EQ(row.version, version) << row.text;
        }
    }
}

// A PE image: a DOS header whose e_lfanew points at "PE\0\0" and the
// machine.
static std::string peHeader(unsigned machine, unsigned offset = 0x80) {
    // The signature's 4 bytes and the 20 of the file header follow the offset, so the default
    // image is 0x80 + 24 = 152 bytes long. An offset must lie beyond 0x3d, or the signature would
    // overwrite the offset field.
    std::string bytes(offset + 24, '\0');
    bytes[0] = 'M', bytes[1] = 'Z';
    // The field is little-endian and four bytes long. Its upper two bytes stay zero, so offsets up
    // to 0xffff can be expressed.
    bytes[0x3c] = static_cast<char>(offset & 0xff);
    bytes[0x3d] = static_cast<char>(offset >> 8);
    // The length is given because the signature itself ends in two zero bytes, at which a string
    // copy would stop.
    memcpy(&bytes[offset], "PE\0\0", 4);
    // The machine comes directly after the signature, low byte first: 0x8664 is stored as 0x64,
    // 0x86.
    bytes[offset + 4] = static_cast<char>(machine & 0xff);
    bytes[offset + 5] = static_cast<char>(machine >> 8);
    return bytes;
}

// An ELF header of the class (1, 2), byte order (1 little, 2 big) and
// machine.
static std::string elfHeader(int elfClass, int order, unsigned machine) {
    // 64 bytes is the full header of a 64-bit ELF file. The 32-bit header is shorter, so there the
    // rest is padding.
    std::string bytes(64, '\0');
    // The literal is in two pieces because E is a hexadecimal digit: written together, "\x7fE"
    // would be read as one escape.
    memcpy(&bytes[0],
           "\x7f"
           "ELF",
           4);
    bytes[4] = static_cast<char>(elfClass);
    bytes[5] = static_cast<char>(order);
    // The machine fills bytes 18 and 19 in the file's own byte order. For machine 62 the
    // little-endian header has 62 at byte 18, the big-endian one at byte 19.
    bytes[order == 1 ? 18 : 19] = static_cast<char>(machine & 0xff);
    bytes[order == 1 ? 19 : 18] = static_cast<char>(machine >> 8);
    return bytes;
}

// A PE image made here ends with its file header and states no width, so 32 or 64 has to follow
// from the machine. An ELF header states the width in its class byte.
TEST(RuntimeLibraryHeader, WidthAndMachineFromTheHeaderAlone) {
    struct Row {
        const char* what;
        std::string bytes;
        int bits; // 0: refused
        int machine;
    };
    // The damaged rows stop at chosen bytes. Cutting the PE image to 0x84 bytes keeps the
    // signature but loses the machine, 19 bytes of ELF hold half of the machine field, and the
    // replaced offset 0x7fff points far beyond the 152 bytes there are.
    const Row rows[] = {
        {"PE i386", peHeader(0x14c), 32, 0x14c},
        {"PE amd64", peHeader(0x8664), 64, 0x8664},
        {"PE arm64", peHeader(0xaa64), 64, 0xaa64},
        {"PE of another machine", peHeader(0x1c4), 0, 0},
        {"PE header cut short", peHeader(0x8664).substr(0, 0x84), 0, 0},
        {"PE offset beyond the bytes", peHeader(0x8664, 0x80).replace(0x3c, 2, "\xff\x7f", 2), 0,
         0},
        {"DOS header cut short", std::string("MZ\0\0", 4), 0, 0},
        {"PE signature missing", peHeader(0x8664).replace(0x80, 2, "NE"), 0, 0},
        {"ELF 64 x86-64", elfHeader(2, 1, 62), 64, 62},
        {"ELF 32 i386", elfHeader(1, 1, 3), 32, 3},
        {"ELF 64 aarch64", elfHeader(2, 1, 183), 64, 183},
        {"ELF big-endian", elfHeader(2, 2, 62), 64, 62},
        {"ELF of no class", elfHeader(0, 1, 62), 0, 0},
        {"ELF cut short", elfHeader(2, 1, 62).substr(0, 19), 0, 0},
        {"a text file", "JAVA_VERSION=17\n", 0, 0},
        {"nothing", "", 0, 0},
    };
    for (const Row& row : rows) {
        // Both fields start at a value no row expects, so a success that leaves one of them unset
        // is noticed.
        VmLibraryKind kind = {-1, -1};
        // The size goes along because the headers are full of zero bytes. The row "nothing" passes
        // a size of 0.
        int result = parseVmLibraryHeader(reinterpret_cast<const unsigned char*>(row.bytes.data()),
                                          row.bytes.size(), &kind);
        if (row.bits == 0) {
            EXPECT_EQ(-1, result) << row.what;
        } else {
            EXPECT_EQ(0, result) << row.what;
            EXPECT_EQ(row.bits, kind.bits) << row.what;
            EXPECT_EQ(row.machine, kind.machine) << row.what;
        }
    }
}

// Does nothing, as the tests read the report from the diagnostics' own text or from stderr and no
// message box may wait for a click.
static void recordBox(const char*, const char*) {}

// Goes by the stored length, so the text need not end in a zero byte.
static std::string collected(const Diagnostics& diagnostics) {
    return std::string(diagnostics.text, diagnostics.length);
}

// Builds by hand what reading an options file would give. The strings and arrays are allocated
// separately on the heap, and the caller hands them back with releaseOptionsFile.
static OptionsFile optionsFile(const Texts& lines) {
    OptionsFile file = {strdup("app.vmoptions"), 0, nullptr, nullptr};
    // One element more than there are lines: the zeroed extra one ends the list with a null
    // pointer, and an empty list still gets an array.
    file.options = static_cast<char**>(calloc(lines.size() + 1, sizeof(char*)));
    file.lineNumbers = static_cast<int*>(calloc(lines.size() + 1, sizeof(int)));
    for (const std::string& line : lines) {
        file.options[file.count] = strdup(line.c_str());
        // Line numbers count from 1, so the second option is reported as "app.vmoptions:2:".
        file.lineNumbers[file.count] = file.count + 1;
        file.count++;
    }
    return file;
}

// Joins the places in the order they will be searched, so one comparison covers order, repeats and
// count. "PATH,PATH,app" must come back as "PATH,app", and no places give an empty text.
static std::string placesText(const RuntimeRequirements& requirements) {
    std::string text;
    for (int index = 0; index < requirements.placeCount; index++) {
        text += (index > 0 ? "," : "") + std::string(searchPlaceName(requirements.places[index]));
    }
    return text;
}

// A setting of the launcher must vanish from the options while the others keep their order. Names
// are matched whole: "java.minimum" is not "java.min" and stays.
TEST(RuntimeSettings, TakenOutOfTheFileBeforeTheVmSeesThem) {
    struct Row {
        Texts lines;
        // 0 stands for a bound that is not set.
        int min, max;
        const char* places;
        const char* download; // null: none
        Texts left;
    };
    const Row rows[] = {
        {{"-Xmx1g"}, 0, 0, "app,JAVA_HOME,registry,PATH,system", nullptr, {"-Xmx1g"}},
        {{"-Djavalaunch.java.min=17", "-Xmx1g", "-Djavalaunch.java.max=21"},
         17,
         21,
         "app,JAVA_HOME,registry,PATH,system",
         nullptr,
         {"-Xmx1g"}},
        // The last of a setting wins, as with the VM's own options.
        {{"-Djavalaunch.java.min=11", "-Djavalaunch.java.min=17"},
         17,
         0,
         RUNTIME_DEFAULT_SEARCH,
         nullptr,
         {}},
        {{"-Djavalaunch.java.min=17", "-Djavalaunch.java.max=17"},
         17,
         17,
         RUNTIME_DEFAULT_SEARCH,
         nullptr,
         {}},
        {{"-Djavalaunch.java.search=system,PATH"}, 0, 0, "system,PATH", nullptr, {}},
        {{"-Djavalaunch.java.search=PATH,PATH,app"}, 0, 0, "PATH,app", nullptr, {}},
        // Looking nowhere leaves only the launch's own home.
        {{"-Djavalaunch.java.search="}, 0, 0, "", nullptr, {}},
        {{"-Djavalaunch.java.download=https://example.org/java"},
         0,
         0,
         RUNTIME_DEFAULT_SEARCH,
         "https://example.org/java",
         {}},
        // Other properties that begin alike stay for the VM.
        {{"-Djavalaunch.java.minimum=3", "-Djavalaunch.cache=on"},
         0,
         0,
         RUNTIME_DEFAULT_SEARCH,
         nullptr,
         {"-Djavalaunch.java.minimum=3", "-Djavalaunch.cache=on"}},
    };
    for (const Row& row : rows) {
        OptionsFile file = optionsFile(row.lines);
        RuntimeRequirements requirements;
        // Supplies the defaults that the first row, without any setting, expects back: no bounds,
        // the default places and no download address.
        startRuntimeRequirements(&requirements);
        Diagnostics diagnostics;
        startDiagnostics(&diagnostics, 1, recordBox);
        // Stops the test on a refusal, since the values compared below would mean nothing. The
        // label uses the first line, so a row needs at least one.
        ASSERT_EQ(0, takeRuntimeSettings(&file, &requirements, &diagnostics)) << row.lines[0];
        EXPECT_EQ("", collected(diagnostics));
        EXPECT_EQ(row.min, requirements.minVersion) << row.lines[0];
        EXPECT_EQ(row.max, requirements.maxVersion) << row.lines[0];
        EXPECT_EQ(row.places, placesText(requirements)) << row.lines[0];
        // Two null pointers count as equal here, so a row without an address demands a null
        // address, not an empty text.
        EXPECT_STREQ(row.download, requirements.downloadAddress) << row.lines[0];
        Texts left;
        // The count is read again after the call, because it has to shrink with each setting taken
        // out.
        for (int index = 0; index < file.count; index++) {
            left.push_back(file.options[index]);
        }
        EXPECT_EQ(row.left, left) << row.lines[0];
        releaseRuntimeRequirements(&requirements);
        releaseOptionsFile(&file);
    }
}

// A setting is read more strictly than a version text: "17.0" is refused here although
// parseJavaVersionText takes 17 from "17.0.2". A setting without "=" is reported like one with an
// empty value.
TEST(RuntimeSettings, RefusedValuesNameTheirLine) {
    struct Row {
        Texts lines;
        const char* diagnostic;
    };
    // The whole message is compared, with file, line and offending value. The last row names no
    // line, because a maximum below the minimum is a conflict between two lines that are each
    // valid.
    const Row rows[] = {
        {{"-Xmx1g", "-Djavalaunch.java.min=seventeen"},
         "javai: app.vmoptions:2: -Djavalaunch.java.min takes a Java feature version such as 17, "
         "not \"seventeen\"\n"},
        {{"-Djavalaunch.java.max=0"},
         "javai: app.vmoptions:1: -Djavalaunch.java.max takes a Java feature version such as 17, "
         "not \"0\"\n"},
        {{"-Djavalaunch.java.min"},
         "javai: app.vmoptions:1: -Djavalaunch.java.min takes a Java feature version such as 17, "
         "not \"\"\n"},
        {{"-Djavalaunch.java.min=17.0"},
         "javai: app.vmoptions:1: -Djavalaunch.java.min takes a Java feature version such as 17, "
         "not \"17.0\"\n"},
        {{"-Djavalaunch.java.search=PATH,disk"},
         "javai: app.vmoptions:1: -Djavalaunch.java.search names an unknown place at \"disk\" "
         "(the places are app,JAVA_HOME,registry,PATH,system)\n"},
        {{"-Djavalaunch.java.download=http://example.org/java"},
         "javai: app.vmoptions:1: the Java download address must be an https address: "
         "http://example.org/java\n"},
        {{"-Djavalaunch.java.download=file:///C:/Windows/System32/calc.exe"},
         "javai: app.vmoptions:1: the Java download address must be an https address: "
         "file:///C:/Windows/System32/calc.exe\n"},
        {{"-Djavalaunch.java.download=https://example.org/a b"},
         "javai: app.vmoptions:1: the Java download address must be an https address: "
         "https://example.org/a b\n"},
        {{"-Djavalaunch.java.download=https://"},
         "javai: app.vmoptions:1: the Java download address must be an https address: "
         "https://\n"},
        {{"-Djavalaunch.java.min=21", "-Djavalaunch.java.max=17"},
         "javai: app.vmoptions: -Djavalaunch.java.max=17 is below -Djavalaunch.java.min=21\n"},
    };
    for (const Row& row : rows) {
        OptionsFile file = optionsFile(row.lines);
        RuntimeRequirements requirements;
        startRuntimeRequirements(&requirements);
        Diagnostics diagnostics;
        startDiagnostics(&diagnostics, 1, recordBox);
        EXPECT_EQ(-1, takeRuntimeSettings(&file, &requirements, &diagnostics)) << row.lines[0];
        EXPECT_EQ(row.diagnostic, collected(diagnostics));
        releaseOptionsFile(&file);
    }
}

// A tree of runtime homes, each with what its test needs: a release file,
// a VM library of a given header, or neither.
class RuntimeSearchTree : public testing::Test {
  protected:
    // The process id and the test's name are part of the path, so test programs running at the
    // same time do not share a tree.
    std::string root;

    void SetUp() override {
        root = std::string(ADAPTER_TEST_WORK_DIR) + "/search-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what a run that ended before TearDown may have left under the same process id.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        fs::remove_all(root);
    }

    // Makes the folders on the way and replaces an existing file. The stream is a temporary,
    // closed at the end of the statement, so the file is complete when the next step looks at it.
    // Binary mode keeps the header bytes as they are.
    void write(const std::string& relative, const std::string& bytes) {
        fs::path path = fs::path(root) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A home with this build's kind of VM library, or of another header.
    std::string home(const std::string& relative, const char* version,
                     const std::string& library = elfHeader(2, 1, 62)) {
        // A null version leaves out the release file, so a version can come only from the folder's
        // name. An empty library text leaves out the VM library below.
        if (version != nullptr) {
            write(relative + "/release", std::string("JAVA_VERSION=\"") + version + "\"\n");
        }
        if (!library.empty()) {
            write(relative + "/lib/server/libjvm.so", library);
        }
        // Needed when neither file was written. For "jvm/runtime" without a version the library
        // has already made the folder, and the call changes nothing.
        fs::create_directories(fs::path(root) / relative);
        // Put together from the same root as the searched folders, so the result can be compared
        // as text with the paths in the verdicts.
        return root + "/" + relative;
    }

    // Searches the default places for a range written as "min max": "17 0" means 17 or later, "0
    // 17" up to 17. The caller owns the result and must release it.
    RuntimeSearch search(const char* settings, const SearchLocations& locations) {
        RuntimeRequirements requirements = {0, 0, 0, {}, nullptr};
        const char* unknown = nullptr;
        // EXPECT and not ASSERT, as ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(0, parseSearchPlaces(RUNTIME_DEFAULT_SEARCH, &requirements, &unknown));
        sscanf(settings, "%d %d", &requirements.minVersion, &requirements.maxVersion);
        RuntimeSearch found;
        EXPECT_EQ(0, searchRuntimes(&requirements, &locations, &found));
        return found;
    }
};

// The choice is an index into the candidates, negative when none fits.
static std::string chosenHome(const RuntimeSearch& search) {
    return search.chosen >= 0 ? search.candidates[search.chosen].home : "(none)";
}

// One line for each candidate in the order the search recorded them, so a comparison with the
// whole list also shows a candidate too many or out of order.
static Texts verdicts(const RuntimeSearch& search) {
    Texts lines;
    char line[1024];
    for (int index = 0; index < search.count; index++) {
        describeCandidate(&search.candidates[index], line, sizeof line);
        lines.push_back(line);
    }
    return lines;
}

#if defined(__x86_64__)
// Both system folders count as one place: with no bounds, 25 from the second folder wins over 21
// from the first. The range 18 to 20 falls between 17 and 21 and finds nothing.
TEST_F(RuntimeSearchTree, TheHighestFitOfTheFirstPlaceThatHasOne) {
    std::string jdk11 = home("jvm/jdk-11", "11.0.2");
    std::string jdk17 = home("jvm/jdk-17", "17.0.2");
    std::string jdk21 = home("jvm/jdk-21", "21.0.1");
    std::string jdk25 = home("opt/temurin-25-jdk", "25");
    home("opt/other-25", "25");
    // The folder entries below keep pointers into these strings, so the strings must live as long
    // as the searches.
    std::string jvm = root + "/jvm", opt = root + "/opt";
    // /opt holds much besides runtimes: only names with "jdk" are looked at.
    SystemFolder folders[] = {{jvm.c_str(), nullptr}, {opt.c_str(), "jdk"}};
    // The fields begin with the application's folder, JAVA_HOME and PATH, then the system folders
    // and their number. A null one leaves its place without candidates.
    SearchLocations locations = {nullptr, nullptr, nullptr, folders, 2, 0};
    struct Row {
        const char* range;
        std::string chosen;
    };
    const Row rows[] = {
        {"0 0", jdk25},   {"17 0", jdk25},     {"0 17", jdk17},
        {"11 11", jdk11}, {"18 20", "(none)"}, {"26 0", "(none)"},
    };
    for (const Row& row : rows) {
        RuntimeSearch found = search(row.range, locations);
        EXPECT_EQ(row.chosen, chosenHome(found)) << row.range;
        releaseRuntimeSearch(&found);
    }
    // JAVA_HOME, a place before system, wins with a lower version.
    std::string javaHome = home("java-home", "17");
    locations.javaHome = javaHome.c_str();
    RuntimeSearch found = search("0 0", locations);
    EXPECT_EQ(javaHome, chosenHome(found));
    releaseRuntimeSearch(&found);
    // Unless it does not fit: the system folders are looked at next.
    found = search("21 0", locations);
    EXPECT_EQ(jdk25, chosenHome(found));
    // JAVA_HOME comes before the system folders, so its verdict is the first line even though the
    // choice came from a later place.
    EXPECT_EQ("Java 17 in " + javaHome + ": too old", verdicts(found)[0]);
    releaseRuntimeSearch(&found);
}

TEST_F(RuntimeSearchTree, EachCandidatePassedOverSaysWhy) {
    std::string jdk11 = home("jvm/jdk-11", "11");
    std::string fromName = home("jvm/jdk-16.0.2", nullptr);
    // Neither a release file nor a number in the name: the version stays unknown and the home
    // cannot be chosen, although its library is right.
    std::string nameless = home("jvm/runtime", nullptr);
    std::string narrow = home("jvm/jdk-17-x86", "17", elfHeader(1, 1, 3));
    std::string arm = home("jvm/jdk-17-arm", "17", elfHeader(2, 1, 183));
    std::string damaged = home("jvm/jdk-18", "18", "not a library");
    std::string empty = home("jvm/jdk-19", "19", "");
    std::string badRelease = home("jvm/jdk-20", "twenty");
    std::string newer = home("jvm/jdk-30", "30");
    // This hidden folder and the plain file after it both carry a version within 21 to 29. If
    // either were taken for a home, it would show up in the verdicts or be chosen.
    home("jvm/.hidden-jdk-21", "21");
    write("jvm/jdk-22-file", "a file, not a home");
    std::string jvm = root + "/jvm";
    SystemFolder folders[] = {{jvm.c_str(), nullptr}};
    SearchLocations locations = {nullptr, nullptr, nullptr, folders, 1, 0};
    // Of the homes within 17 to 29, both 17s, the 18 and the 19 fail on their library. That leaves
    // jdk-20, whose release file holds no number, so that 20 is read from the folder's name.
    RuntimeSearch found = search("17 29", locations);
    EXPECT_EQ(badRelease, chosenHome(found));
    releaseRuntimeSearch(&found);
    found = search("21 29", locations);
    EXPECT_EQ("(none)", chosenHome(found));
    // Names in byte order; the release file's version wins over the name's,
    // a release file without one leaves the name's.
    EXPECT_EQ((Texts{
                  "Java 11 in " + jdk11 + ": too old",
                  "Java 16 in " + fromName + ": too old",
                  "Java 17 in " + arm + ": built for another processor",
                  "Java 17 (32-bit) in " + narrow + ": a 64-bit Java is needed",
                  "Java 18 in " + damaged + ": its VM library is damaged",
                  "Java 19 in " + empty + ": no Java VM library",
                  "Java 20 in " + badRelease + ": too old",
                  "Java 30 in " + newer + ": too new",
                  "Java in " + nameless + ": its version is not known",
              }),
              verdicts(found));
    // The range of the last search is written out again, as search() keeps its requirements to
    // itself. With a place count of 0 the advice at the end offers copying a runtime but not
    // installing one.
    RuntimeRequirements requirements = {21, 29, 0, {}, nullptr};
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, recordBox);
    reportJavaNeeded(&requirements, &found, "MyApp", "/opt/MyApp", &diagnostics);
    // A home without a VM library is no Java found: only the trace has it.
    EXPECT_EQ("MyApp needs Java 21 to 29 (64-bit).\n"
              "Java 11 in " +
                  jdk11 + ": too old\n" + "Java 16 in " + fromName + ": too old\n" + "Java 17 in " +
                  arm + ": built for another processor\n" + "Java 17 (32-bit) in " + narrow +
                  ": a 64-bit Java is needed\n" + "Java 18 in " + damaged +
                  ": its VM library is damaged\n" + "Java 20 in " + badRelease + ": too old\n" +
                  "Java 30 in " + newer + ": too new\n" + "Java in " + nameless +
                  ": its version is not known\n"
                  "Copy a Java runtime into /opt/MyApp.\n",
              collected(diagnostics));
    releaseRuntimeSearch(&found);
}

TEST_F(RuntimeSearchTree, PathLeadsThroughLinksToTheHome) {
    std::string jdk = home("jdks/jdk-17", "17");
    // An empty file is enough: the search follows the path to the home and the test never runs it.
    write("jdks/jdk-17/bin/java", "");
    fs::create_directories(root + "/usr/bin");
    // The entry usr/bin has no home around it. Only by following the link to jdk-17/bin/java does
    // the search arrive at jdks/jdk-17.
    fs::create_symlink(jdk + "/bin/java", root + "/usr/bin/java");
    std::string other = home("other/jdk-21", "21");
    write("other/jdk-21/bin/java", "");
    // Relative entries depend on the current directory: never taken.
    std::string path = "relative/bin::" + root + "/usr/bin:" + root + "/missing:" + other + "/bin";
    SearchLocations locations = {nullptr, nullptr, path.c_str(), nullptr, 0, 0};
    RuntimeSearch found = search("0 0", locations);
    // The relative, the empty and the missing entry leave no verdict at all. Java 21 fits too and
    // is listed, yet its higher version does not make it the choice.
    EXPECT_EQ((Texts{"Java 17 in " + jdk + ": fits", "Java 21 in " + other + ": fits"}),
              verdicts(found));
    // The first entry that fits, as a shell would run it.
    EXPECT_EQ(jdk, chosenHome(found));
    releaseRuntimeSearch(&found);
}

// PATH is taken entry by entry: a later entry claiming a higher version
// does not outrank the java a shell would run.
TEST_F(RuntimeSearchTree, PathTakesTheFirstEntryThatFits) {
    std::string system = home("usr/lib/jvm/jdk-17", "17");
    write("usr/lib/jvm/jdk-17/bin/java", "");
    fs::create_directories(root + "/usr/bin");
    fs::create_symlink(system + "/bin/java", root + "/usr/bin/java");
    std::string planted = home("planted/jdk-99", "99");
    write("planted/jdk-99/bin/java", "");
    std::string older = home("old/jdk-11", "11");
    write("old/jdk-11/bin/java", "");
    const std::string usrBin = root + "/usr/bin", plantedBin = planted + "/bin",
                      olderBin = older + "/bin";
    struct Row {
        const char* what;
        std::string path;
        const char* range;
        std::string chosen;
    };
    // In the third row 99 is above the maximum of 21, so the second entry's 17 is taken. In the
    // last row 17 is below 18, and the later 99 is the first that fits.
    const Row rows[] = {
        {"a planted 99 after the system's java", usrBin + ":" + plantedBin, "0 0", system},
        {"the first entry too old: the next one", olderBin + ":" + usrBin + ":" + plantedBin,
         "17 0", system},
        {"the first entry too new: the next one", plantedBin + ":" + usrBin, "0 21", system},
        {"an older first entry wins", olderBin + ":" + usrBin, "0 0", older},
        {"only a later entry fits", usrBin + ":" + plantedBin, "18 0", planted},
    };
    for (const Row& row : rows) {
        SearchLocations locations = {nullptr, nullptr, row.path.c_str(), nullptr, 0, 0};
        RuntimeSearch found = search(row.range, locations);
        EXPECT_EQ(row.chosen, chosenHome(found)) << row.what;
        releaseRuntimeSearch(&found);
    }
}

// The trace of this test program, in a file of its own.
static std::string traceFile() {
    // Runs once, on the first call, and starts the trace as it does so. Later calls just return
    // the path.
    static const std::string path = [] {
        std::string file =
            std::string(ADAPTER_TEST_WORK_DIR) + "/trace-" + std::to_string(getpid()) + ".txt";
        fs::create_directories(ADAPTER_TEST_WORK_DIR);
        // Lines left by an earlier process with the same id must not satisfy traceHolds.
        fs::remove(file);
        // The variable has to be set before the trace starts. It is removed afterwards, and the
        // running trace goes on writing to the file.
        setenv(LAUNCH_TRACE_VARIABLE, file.c_str(), 1);
        startLaunchTrace();
        unsetenv(LAUNCH_TRACE_VARIABLE);
        return file;
    }();
    return path;
}

// Compares whole lines and reads the file from its start each time. This relies on the trace
// having written its lines by the time a search returns.
static bool traceHolds(const std::string& line) {
    std::ifstream input(traceFile());
    for (std::string read; std::getline(input, read);) {
        if (read == line) {
            return true;
        }
    }
    return false;
}

// A home whose owner is another user, or that others may write, could
// have been planted or changed: passed over with what failed and why, in
// the verdict and the trace. The system folder holds it beside a trusted
// Java 17 its claimed 99 would outrank.
TEST_F(RuntimeSearchTree, AHomeOthersCouldChangeIsPassedOverWithWhy) {
    // Called for its effect: the trace must be on before the first search, or the lines expected
    // below would be missing.
    traceFile();
    ASSERT_TRUE(launchTraceOn());
    // Without this, a looser mask in the environment would make the unchanged Java 17 home
    // writable for others too, and it would be passed over like the changed one. The mask stays in
    // force for the rest of the process.
    umask(022);
    const bool asRoot = geteuid() == 0;
    bool skipped = false;
    struct Row {
        const char* what;
        const char* changed; // below the planted home; "" the home, ".." its folder
        int mode;            // 0: unchanged
        bool foreignOwner;
        const char* reason;
    };
    // One thing is changed in each row, from the folder above the home down to the library. The
    // folder with mode 01777 is refused as well: the sticky bit does not make up for everyone
    // being able to write there.
    const Row rows[] = {
        {"the home anyone may write", "", 0777, false, "other users may change it"},
        {"the home its group may write", "", 0775, false, "other users may change it"},
        {"the folder holding the home", "..", 01777, false, "other users may change it"},
        {"a folder on the way to the VM", "lib", 0777, false, "other users may change it"},
        {"the VM's own folder", "lib/server", 0757, false, "other users may change it"},
        {"the VM library anyone may write", "lib/server/libjvm.so", 0666, false,
         "other users may change it"},
        {"the release file anyone may write", "release", 0646, false, "other users may change it"},
        {"the home of another user", "", 0, true, "it belongs to another user"},
        {"the VM library of another user", "lib/server/libjvm.so", 0, true,
         "it belongs to another user"},
        {"the release file of another user", "release", 0, true, "it belongs to another user"},
    };
    int index = 0;
    for (const Row& row : rows) {
        // Giving a file to another user takes root, so these rows are left out for others and
        // noted for the end.
        if (row.foreignOwner && !asRoot) {
            skipped = true;
            continue;
        }
        // Each row gets a tree of its own, as a changed mode or owner would otherwise spoil the
        // rows after it.
        const std::string folder = "case-" + std::to_string(index++);
        std::string trusted = home(folder + "/jvm/jdk-17", "17");
        std::string planted = home(folder + "/opt/x-jdk-99", "99");
        // ".." stands for the folder "opt" around the home and "" for the home itself. Anything
        // else is a path below the home, so "lib" becomes jdk-99's lib folder.
        std::string changed = std::string(row.changed) == ".." ? root + "/" + folder + "/opt"
                              : row.changed[0] == '\0'         ? planted
                                                               : planted + "/" + row.changed;
        // chmod sets the mode exactly, without the mask above. Creating the file with this mode
        // would lose the write bits.
        if (row.mode != 0) {
            ASSERT_EQ(0, chmod(changed.c_str(), row.mode)) << row.what;
        }
        if (row.foreignOwner) {
            ASSERT_EQ(0, chown(changed.c_str(), 65534, 65534)) << row.what;
        }
        std::string jvm = root + "/" + folder + "/jvm", opt = root + "/" + folder + "/opt";
        SystemFolder folders[] = {{jvm.c_str(), nullptr}, {opt.c_str(), "jdk"}};
        SearchLocations locations = {nullptr, nullptr, nullptr, folders, 2, 0};
        RuntimeSearch found = search("0 0", locations);
        EXPECT_EQ(trusted, chosenHome(found)) << row.what;
        std::string why = changed + ": " + row.reason;
        EXPECT_EQ((Texts{"Java 17 in " + trusted + ": fits",
                         "Java 99 in " + planted + ": not trusted (" + why + ")"}),
                  verdicts(found))
            << row.what;
        // The width is expected as unknown although the library's header is a valid 64-bit one: a
        // home passed over for its owner or mode is reported without it.
        EXPECT_TRUE(traceHolds("javalaunch: candidate (system) " + planted +
                               ": version 99, width unknown, VM library " + planted +
                               "/lib/server/libjvm.so: not trusted (" + why + ")"))
            << row.what;
        releaseRuntimeSearch(&found);
    }
    // Comes last so that the rows that can run have been checked. A failure among them still
    // counts as a failure, not as a skip.
    if (skipped) {
        GTEST_SKIP() << "the rows of another user's files need root to hand them to uid 65534";
    }
}

// A chosen VM that does not load gives way to the next candidate: the
// next version of the same place, the next PATH entry, then the next place.
TEST_F(RuntimeSearchTree, AVmThatDoesNotLoadGivesWayToTheNext) {
    std::string jdk25 = home("jvm/jdk-25", "25");
    std::string jdk21 = home("jvm/jdk-21", "21");
    std::string first = home("path/first-17", "17");
    write("path/first-17/bin/java", "");
    std::string second = home("path/second-11", "11");
    write("path/second-11/bin/java", "");
    std::string jvm = root + "/jvm";
    std::string path = first + "/bin:" + second + "/bin";
    SystemFolder folders[] = {{jvm.c_str(), nullptr}};
    SearchLocations locations = {nullptr, nullptr, path.c_str(), folders, 1, 0};
    RuntimeRequirements requirements = {0, 0, 0, {}, nullptr};
    const char* unknown = nullptr;
    // The search is called directly and not through search(), because searchNextRuntime needs the
    // same requirements again. PATH stands before system here.
    ASSERT_EQ(0, parseSearchPlaces("PATH,system", &requirements, &unknown));
    RuntimeSearch found;
    ASSERT_EQ(0, searchRuntimes(&requirements, &locations, &found));
    Texts chosen = {chosenHome(found)};
    // Four candidates, four failures: the fourth leaves nothing to choose.
    for (int failure = 0; failure < 4; failure++) {
        // The text given here is put in brackets in the failed candidate's verdict. Running out of
        // candidates also returns 0 and shows as a negative choice.
        ASSERT_EQ(0, searchNextRuntime(&requirements, &locations, &found, "error 193"));
        chosen.push_back(chosenHome(found));
    }
    // PATH goes by its entries, so 17 is followed by 11. The system folder goes by version, so 25
    // is followed by 21.
    EXPECT_EQ((Texts{first, second, jdk25, jdk21, "(none)"}), chosen);
    const std::string failed = ": its VM library did not load (error 193)";
    // The verdicts keep the order in which the homes were found, by name within the folder, so 21
    // stands before 25 although 25 was tried first.
    EXPECT_EQ((Texts{"Java 17 in " + first + failed, "Java 11 in " + second + failed,
                     "Java 21 in " + jdk21 + failed, "Java 25 in " + jdk25 + failed}),
              verdicts(found));
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, recordBox);
    reportJavaNeeded(&requirements, &found, nullptr, "/opt/app", &diagnostics);
    // A position of 0 means the report begins with this text. What follows it is left open.
    EXPECT_EQ(0u, collected(diagnostics)
                      .find("This application needs Java (64-bit).\nJava 17 in " + first + failed +
                            "\nJava 11 in " + second + failed + "\n"));
    releaseRuntimeSearch(&found);
}

TEST_F(RuntimeSearchTree, TheApplicationsOwnRuntimeAndEachHomeOnce) {
    std::string runtime = home("app/runtime", "21");
    std::string jre = home("app/jre", "17");
    std::string app = root + "/app";
    // The same home by JAVA_HOME and through a link in the system folder.
    fs::create_directories(root + "/jvm");
    // One home can now be reached in three ways: as the application's runtime, by JAVA_HOME and
    // through this link.
    fs::create_directory_symlink(runtime, root + "/jvm/default-java");
    std::string jvm = root + "/jvm";
    SystemFolder folders[] = {{jvm.c_str(), nullptr}};
    SearchLocations locations = {app.c_str(), runtime.c_str(), nullptr, folders, 1, 0};
    // A minimum of 22 rejects both homes, so the search goes on through all its places. A home
    // counted twice would show here as a repeated line.
    RuntimeSearch found = search("22 0", locations);
    EXPECT_EQ((Texts{"Java 21 in " + runtime + ": too old", "Java 17 in " + jre + ": too old"}),
              verdicts(found));
    releaseRuntimeSearch(&found);
    found = search("0 0", locations);
    EXPECT_EQ(runtime, chosenHome(found));
    releaseRuntimeSearch(&found);
}
#endif

TEST(RuntimeNeeded, TheRangeInWords) {
    struct Row {
        int min, max;
        const char* name;
        const char* text;
    };
    // The width of this build is filled into the expected texts, so the test also holds for a
    // 32-bit build.
    const int bits = ownVmLibraryKind().bits;
    // An empty name is treated like none, and equal bounds are given as a single version instead
    // of "17 to 17".
    const Row rows[] = {
        {0, 0, nullptr, "This application needs Java (%d-bit)."},
        {17, 0, "MyApp", "MyApp needs Java 17 or later (%d-bit)."},
        {0, 21, "", "This application needs Java 21 or earlier (%d-bit)."},
        {17, 21, "j Edit", "j Edit needs Java 17 to 21 (%d-bit)."},
        {17, 17, nullptr, "This application needs Java 17 (%d-bit)."},
    };
    for (const Row& row : rows) {
        RuntimeRequirements requirements = {row.min, row.max, 0, {}, nullptr};
        char text[256], expected[256];
        describeNeededJava(&requirements, row.name, text, sizeof text);
        snprintf(expected, sizeof expected, row.text, bits);
        EXPECT_STREQ(expected, text);
    }
}

// Who needs which Java, what was found, and what to do next, on a console
// start: a home without a VM library (a source package) is no Java found.
TEST(RuntimeNeeded, WhatWasFoundAndWhatToDoNext) {
    struct Row {
        const char* what;
        const char* places; // null for the default order
        const char* address;
        bool sourceOnlyHome;
        const char* runtimeFolder; // null: a single file's
        const char* expected;
    };
    const Row rows[] = {
        {"nothing found", nullptr, nullptr, false, "/opt/MyApp",
         "MyApp needs Java 17 or later (%BITS%-bit).\nNo Java was found.\n"
         "Install Java 17 or later (%BITS%-bit), or copy a Java runtime into /opt/MyApp.\n"},
        {"only a home without a VM library", nullptr, nullptr, true, "/opt/MyApp",
         "MyApp needs Java 17 or later (%BITS%-bit).\nNo Java was found.\n"
         "Install Java 17 or later (%BITS%-bit), or copy a Java runtime into /opt/MyApp.\n"},
        {"no place searched", "", nullptr, false, "/opt/MyApp",
         "MyApp needs Java 17 or later (%BITS%-bit).\nNo Java was found.\n"
         "Copy a Java runtime into /opt/MyApp.\n"},
        {"a download address", nullptr, "https://example.org/java", true, "/opt/MyApp",
         "MyApp needs Java 17 or later (%BITS%-bit).\nNo Java was found.\n"
         "Java can be downloaded from https://example.org/java\n"},
        {"a single file", nullptr, nullptr, false, nullptr,
         "MyApp needs Java 17 or later (%BITS%-bit).\nNo Java was found.\n"
         "Install Java 17 or later (%BITS%-bit).\n"},
        {"a single file searching no place", "", nullptr, false, nullptr,
         "MyApp needs Java 17 or later (%BITS%-bit).\nNo Java was found.\n"},
    };
    const std::string bits = std::to_string(ownVmLibraryKind().bits);
    for (const Row& row : rows) {
        RuntimeRequirements requirements;
        startRuntimeRequirements(&requirements);
        requirements.minVersion = 17;
        const char* unknown = nullptr;
        if (row.places != nullptr) {
            // Parsing replaces the default places set above. An empty list therefore leaves no
            // place to search, and the advice to install Java disappears.
            ASSERT_EQ(0, parseSearchPlaces(row.places, &requirements, &unknown)) << row.what;
        }
        // A heap copy, because the requirements are released at the end of the row.
        requirements.downloadAddress = row.address != nullptr ? strdup(row.address) : nullptr;
        // The candidate lives on the stack and its home is freed by hand below, so
        // releaseRuntimeSearch is not called for this search.
        RuntimeCandidate source = {strdup("/usr/lib/jvm/openjdk-17"),
                                   nullptr,
                                   SEARCH_SYSTEM,
                                   17,
                                   {0, 0},
                                   VERDICT_NO_VM_LIBRARY,
                                   nullptr};
        // The candidate is always pointed to, but with a count of 0 the report must not look at
        // it. The choice is -1 in each row.
        RuntimeSearch search = {row.sourceOnlyHome ? 1 : 0, 1, &source, -1, 0, 0};
        Diagnostics diagnostics;
        // Started with 0 where the other tests pass 1: the report is expected on stderr, so it is
        // captured there and not read from the diagnostics.
        startDiagnostics(&diagnostics, 0, recordBox);
        testing::internal::CaptureStderr();
        reportJavaNeeded(&requirements, &search, "MyApp", row.runtimeFolder, &diagnostics);
        std::string expected = row.expected;
        // The mark occurs twice in texts that offer an installation, hence the loop. It ends
        // because the digits put in never form the mark again, and 6 is the mark's length.
        for (size_t at; (at = expected.find("%BITS%")) != std::string::npos;) {
            expected.replace(at, 6, bits);
        }
        EXPECT_EQ(expected, testing::internal::GetCapturedStderr()) << row.what;
        free(source.home);
        releaseRuntimeRequirements(&requirements);
    }
}
