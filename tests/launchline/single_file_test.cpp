// launchline bundle --single-file on this host: for the host launcher (the
// files after its bytes) and for PE32 and PE32+ images (the files as
// resources), the embedded files read back through the format's own
// reader from the written bytes, hash-checked against their sources; the
// class folder's jar read by unzip; the refusals, each leaving nothing
// (those of what goes in, links and names, for a folder too);
// set and resources keeping the files; the same input giving the same
// bytes.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "rules/rules.h"
#include "tests/launchline/launchline_test_support.h"
#include "tests/support/icon_fixture.h"
#include "tools/launchline/image/image.h"

namespace {

// The path may be empty or lead to a file that is not there; SingleFileKinds::SetUp turns that
// into a skip. The name becomes the suffix of the test's name.
struct LauncherKind {
    std::string name;
    std::string path;
};

// GoogleTest finds this by the type's namespace. Without it a parameter would be printed as the
// raw bytes of the struct.
void PrintTo(const LauncherKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Goes by the first two bytes, not the file name. The size test comes first, so a shorter file is
// not indexed past its end.
bool isPe(const std::string& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

// What a single file carries, read with the format's reader and the image
// reader only: path -> bytes, in table order, with the table's name.
struct ReadBack {
    // Stays false until a table has been read, and falls back to false when a file does not match
    // its table entry, so a test asks for this before it looks at the rest.
    bool ok = false;
    std::string why;
    std::string name;
    // Kept beside the map because the map sorts its keys: the table's order can be checked here
    // alone.
    std::vector<std::string> paths;
    std::map<std::string, std::string> files;
    std::vector<uint32_t> languages; // of the PE resources, table first
    // The paths carried deflated, and the bytes the image carries in all.
    std::set<std::string> deflated;
    // The table's own figure, not a sum over the files read back.
    uint64_t packedSize = 0;
};

// A resource type is either a number or a counted UTF-16 text. For a number units is NULL, the
// loop does not run and an empty text is compared. Each unit is cut to one char, which suits a
// type name in ASCII.
bool isPayloadType(const ResourceName& type) {
    std::string text;
    for (size_t index = 0; type.text.units != NULL && index < type.text.length; index++)
        text += (char)type.text.units[index];
    return text == PAYLOAD_RESOURCE_TYPE;
}

// Finds the first entry of the payload type with this numeric name, whatever its language. The
// result points into table.entries, so it has to be used before the table is released.
const ResourceEntry* payloadResource(const ResourceTable& table, uint32_t id) {
    for (size_t index = 0; index < table.count; index++)
        if (isPayloadType(table.entries[index].type) &&
            table.entries[index].name.text.units == NULL && table.entries[index].name.id == id)
            return &table.entries[index];
    return nullptr;
}

// Hashes the bytes afresh, so a wrong hash in the table shows up just as wrong bytes do.
bool hashIs(const std::string& bytes, const unsigned char expected[SHA256_SIZE]) {
    unsigned char digest[SHA256_SIZE];
    computeSha256(bytes.data(), bytes.size(), digest);
    return memcmp(digest, expected, SHA256_SIZE) == 0;
}

// The sink that unpacked() hands to the unpacker. Each piece goes to the end of the string passed
// as context, and 0 reports success; appending has no failure to report, so the message parameter
// has no name.
int appendTo(const void* data, size_t size, void* context, const char**) {
    ((std::string*)context)->append((const char*)data, size);
    return 0;
}

// A file's own bytes from what the image carries for it; empty when they
// do not unpack.
std::string unpacked(const std::string& carried, const PayloadFile& file) {
    std::string bytes;
    PayloadUnpacking unpacking;
    const char* why = NULL;
    // Unpacking goes start, feed, finish, and the whole carried text is fed in one call. The bytes
    // count only if finish succeeds too, so output already collected from a damaged stream is
    // dropped. Once started, a failed feed has to release the state before returning.
    if (startPayloadUnpacking(&unpacking, &file, appendTo, &bytes, &why) != 0)
        return "";
    if (unpackPayloadBytes(carried.data(), carried.size(), &unpacking, &why) != 0) {
        releasePayloadUnpacking(&unpacking);
        return "";
    }
    return finishPayloadUnpacking(&unpacking, &why) == 0 ? bytes : "";
}

// Fills result from the table text and each file's bytes (by index).
template <typename BytesOf>
void readTable(const std::string& tableText, BytesOf bytesOf, ReadBack* result) {
    // Both layouts meet here. The caller supplies bytesOf, which returns the carried bytes for an
    // index and its table entry: a slice of the image for appended files, the data of a resource
    // for PE images.
    PayloadTable table;
    const char* why = NULL;
    if (readPayloadTable((const unsigned char*)tableText.data(), tableText.size(), &table, &why) !=
        0) {
        result->why = why;
        return;
    }
    result->name = table.name;
    // Set before the loop because the loop may take it back; the other way round a mismatch would
    // be overwritten.
    result->ok = true;
    result->packedSize = table.packedSize;
    for (int index = 0; index < table.count; index++) {
        std::string bytes = unpacked(bytesOf(index, table.files[index]), table.files[index]);
        if (table.files[index].deflated)
            result->deflated.insert(table.files[index].path);
        // Size and hash are those of the unpacked bytes. A mismatch does not end the loop, so
        // paths and files still list each entry, and why names the last file that failed.
        if (bytes.size() != table.files[index].size || !hashIs(bytes, table.files[index].sha256)) {
            result->ok = false;
            result->why = std::string("bytes do not match the table: ") + table.files[index].path;
        }
        result->paths.push_back(table.files[index].path);
        result->files[table.files[index].path] = bytes;
    }
    // Released last: the names and paths were copied into the result's strings by then.
    releasePayloadTable(&table);
}

ReadBack readAppendedFiles(const std::string& image) {
    ReadBack result;
    uint64_t payloadStart, tableStart, tableSize;
    // The trailer is the last PAYLOAD_TRAILER_SIZE bytes of the file, so reading starts from the
    // end. A shorter file is turned away first, as the pointer to its trailer would lie before its
    // first byte.
    if (image.size() < PAYLOAD_TRAILER_SIZE ||
        readPayloadTrailer((const unsigned char*)image.data() + image.size() - PAYLOAD_TRAILER_SIZE,
                           image.size(), &payloadStart, &tableStart, &tableSize) != 0) {
        result.why = "no trailer";
        return result;
    }
    readTable(
        image.substr(tableStart, tableSize),
        [&](int, const PayloadFile& file) {
            // Offsets in the table count from the start of the payload, not of the image: with
            // payloadStart 1000, an offset of 40 and a packed size of 10, the file is bytes 1040
            // to 1049.
            return image.substr(payloadStart + file.offset, file.packedSize);
        },
        &result);
    return result;
}

ReadBack readResourceFiles(const std::string& image) {
    ReadBack result;
    PeLayout layout;
    ResourceTable resources = {};
    const char* why = NULL;
    const unsigned char* data = (const unsigned char*)image.data();
    // The layout has to be read before the resources, which are found through it. The || stops at
    // the first failure, so why belongs to the step that failed.
    if (readPeLayout(data, image.size(), &layout, &why) != 0 ||
        readResourceTable(data, image.size(), &layout, &resources, &why) != 0) {
        result.why = why;
        return result;
    }
    const ResourceEntry* table = payloadResource(resources, PAYLOAD_TABLE_ID);
    if (table == nullptr) {
        result.why = "no table resource";
    } else {
        result.languages.push_back(table->language);
        readTable(
            std::string((const char*)table->data, table->size),
            [&](int index, const PayloadFile&) {
                // A file's place in the table gives its resource: the entry at index 2 is the
                // resource PAYLOAD_FIRST_FILE_ID + 2. The order of the table and the numbering
                // must therefore stay in step.
                const ResourceEntry* file =
                    payloadResource(resources, PAYLOAD_FIRST_FILE_ID + (uint32_t)index);
                // An absent resource becomes an empty string, which readTable then holds against
                // the size and hash in the table.
                if (file == nullptr)
                    return std::string();
                result.languages.push_back(file->language);
                return std::string((const char*)file->data, file->size);
            },
            &result);
    }
    // Comes after readTable, whose callback looks entries up in this table until the last file is
    // copied.
    releaseResourceTable(&resources);
    return result;
}

// The image's own bytes choose the reader, so a test need not say which kind of launcher it
// bundled with.
ReadBack readEmbedded(const std::string& path) {
    std::string image = readFile(path);
    return isPe(image) ? readResourceFiles(image) : readAppendedFiles(image);
}

// The first word is the program. Each word is quoted by itself, so spaces, percent signs, pipes
// and backslashes in a path arrive as part of one argument instead of being read by the shell.
int runWords(const std::vector<std::string>& words, std::string* output) {
    std::string command;
    for (const std::string& word : words)
        command += (command.empty() ? "" : " ") + shellQuoted(word);
    return runCommand(command, output);
}

// A stand-in adapter: bytes no text could be.
std::string adapterBytes() {
    // The values run 0, 131, 11, 142 and so on, and start over after 251 bytes, because 131 and
    // 251 have no common factor. That repetition is what makes the 70000 bytes deflate well, which
    // DeflatesOnlyWhatGetsSmaller counts on.
    std::string bytes;
    for (int index = 0; index < 70000; index++)
        bytes += (char)(index * 131 % 251);
    return bytes;
}

// Each test works in a folder of its own: makeApplication() fills in/ there, bundleWords() gives a
// complete command over it, a test adds or removes words, and bundle() runs the result. Output
// goes beside in/, so the folder's listing shows what a run left behind.
class SingleFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name includes the parameter's suffix, so the same test for two launchers does not
        // share a folder.
        directory =
            scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Takes a path below the test's folder, and a folder that exists is fine. The ASSERT leaves
    // this function alone: the calling test goes on after a failure.
    void mkdirs(const std::string& path) {
        std::string output;
        ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(directory + "/" + path), &output), 0);
    }

    // Creates the parents up to the last slash: "in/lib/dep.jar" makes in/lib first. A backslash
    // does not separate folders here, so it ends up in the file's name, as some refusals need.
    void put(const std::string& path, const std::string& data) {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            mkdirs(path.substr(0, slash));
        writeFile(directory + "/" + path, data, 0644);
    }

    // A jar, a folder of jars (with a file that is not one), a class
    // folder, a data folder and the adapter.
    void makeApplication() {
        // The jars are plain text, as bundling carries them without opening them. With the adapter
        // and the generated options file this makes seven embedded files: app.jar, NOTICE, dep.jar
        // and settings.txt stay single, while the three files under classes go into one
        // classes.jar.
        put("in/app.jar", "PK the application jar");
        put("in/lib/dep.jar", "PK a dependency");
        put("in/lib/NOTICE", "a notice beside the jars");
        // Four bytes above 0x7f and the five of " main" make the length of 9. They show that the
        // class folder's jar carries binary data unchanged.
        put("in/classes/com/example/Main.class", std::string("\xca\xfe\xba\xbe main", 9));
        put("in/classes/com/example/Main$1.class", "an inner class");
        put("in/classes/a.properties", "key=value");
        put("in/data/conf/settings.txt", "setting=1");
        put("in/adapter.bin", adapterBytes());
    }

  public:
    // Public because the refusal cases call it through a pointer from outside the class. The order
    // matters to the callers: "bundle" is the second word, so options are inserted at begin() + 2,
    // and the three application items stand last, where the refusals append their own words.
    std::vector<std::string> bundleWords(const std::string& launcher, const std::string& output) {
        return {LAUNCHLINE_PROGRAM,
                "bundle",
                "--single-file",
                "--java-min",
                "17",
                "--java-max",
                "21",
                "--name",
                "demo",
                "--main",
                "com.example.Main",
                "--launcher",
                launcher,
                "--adapter",
                directory + "/in/adapter.bin",
                "--output",
                output,
                "--data",
                directory + "/in/data",
                "--arg",
                "--fixed",
                directory + "/in/app.jar",
                directory + "/in/lib",
                directory + "/in/classes"};
    }

  protected:
    // The tests tell three statuses apart: 0 for a written bundle, 1 for refused input, and 2 for
    // --options-beside without --single-file.
    int bundle(const std::vector<std::string>& words, std::string* output) {
        return runWords(words, output);
    }

    std::string directory;
};

// Launchers that were not built are listed as well, so their tests appear as skipped instead of
// disappearing from the run.
std::vector<LauncherKind> launcherKinds() {
    std::vector<LauncherKind> kinds = {{"elf", HOST_LAUNCHER}};
    for (LauncherKind kind : std::vector<LauncherKind>{{"pe32", PE32_FIXTURE},
                                                       {"pe64", PE64_RESOURCES_FIXTURE},
                                                       {"win32", WIN32_BUILD_LAUNCHER},
                                                       {"win64", WIN64_BUILD_LAUNCHER}})
        kinds.push_back(kind);
    return kinds;
}

class SingleFileKinds : public SingleFileTest, public ::testing::WithParamInterface<LauncherKind> {
  protected:
    void SetUp() override {
        // The skip comes before the folder is made, and GoogleTest does not run the body of a test
        // skipped in SetUp.
        if (GetParam().path.empty() || access(GetParam().path.c_str(), R_OK) != 0)
            GTEST_SKIP() << GetParam().name << ": not built here (the MinGW-w64 fixtures, or "
                         << "the Windows trees)";
        // The base class sets directory, which makeApplication() and output below both build on.
        SingleFileTest::SetUp();
        makeApplication();
        windows = isPe(readFile(GetParam().path));
        // The path the finished file will have, not always the one passed to --output: for a
        // Windows launcher, demo and demo.exe both end up as demo.exe.
        output = directory + "/demo" + (windows ? ".exe" : "");
    }

    std::string adapterPath() const {
        return windows ? "bin/javai.dll" : "bin/libjavai.so";
    }

    bool windows = false;
    std::string output;
};

TEST_P(SingleFileKinds, CarriesEveryFileWithItsHashAndNamesThemInTheLine) {
    std::string text;
    // A Windows launcher's output gains .exe.
    ASSERT_EQ(bundle(bundleWords(GetParam().path, directory + "/demo"), &text), 0) << text;
    EXPECT_NE(text.find("single file written (7 embedded files"), std::string::npos) << text;
    // The exact listing also shows that no temporary file stays behind. The dot entries are there
    // because directoryEntries() reports them.
    EXPECT_EQ(directoryEntries(directory),
              (std::set<std::string>{".", "..", "in", windows ? "demo.exe" : "demo"}));

    ReadBack back = readEmbedded(output);
    ASSERT_TRUE(back.ok) << back.why;
    EXPECT_EQ(back.name, "demo");
    // The adapter and the options come first, then the application items in command line order,
    // then the data. Inside lib the names go by byte value, which puts NOTICE before dep.jar.
    EXPECT_EQ(back.paths,
              (std::vector<std::string>{adapterPath(), "bin/embedded.vmoptions", "app/app.jar",
                                        "app/lib/NOTICE", "app/lib/dep.jar", "app/classes.jar",
                                        "data/conf/settings.txt"}))
        << "the listing";
    EXPECT_EQ(back.files[adapterPath()], adapterBytes());
    EXPECT_EQ(back.files["app/app.jar"], "PK the application jar");
    EXPECT_EQ(back.files["app/lib/dep.jar"], "PK a dependency");
    EXPECT_EQ(back.files["app/lib/NOTICE"], "a notice beside the jars");
    EXPECT_EQ(back.files["data/conf/settings.txt"], "setting=1");
    EXPECT_EQ(back.files["bin/embedded.vmoptions"],
              "# VM options of demo, one a line; %~files is the folder of the embedded files.\n"
              "-Djavalaunch.cache=on\n-Djavalaunch.java.min=17\n-Djavalaunch.java.max=21\n"
              "-Djavalaunch.exceptionbox=on\n");
    // Just the PE reader fills languages, so for the host launcher this loop has nothing to check.
    for (uint32_t language : back.languages)
        EXPECT_EQ(language, 0u) << "resources are language neutral";

    std::string separator = windows ? "\\" : "/";
    std::string files = std::string("%~files") + separator + "app" + separator;
    ASSERT_EQ(runWords({LAUNCHLINE_PROGRAM, "show", output}, &text), 0) << text;
    EXPECT_EQ(text, "-classpath " + files + "app.jar;" + files + "lib" + separator + "*;" + files +
                        "classes.jar com.example.Main --fixed %*\n");
    if (!windows) {
        // Requires the execute bit for owner, group and others alike.
        EXPECT_EQ(modeOf(output) & 0111, 0111u);
    }
    if (windows) {
        std::string image = readFile(output);
        size_t offset = 0;
        ASSERT_EQ(findPeChecksum((const unsigned char*)image.data(), image.size(), &offset), 0);
        uint32_t stored = little32((const unsigned char*)image.data() + offset);
        // Zero means the image carries no checksum, which is allowed. Any other value has to match
        // a fresh computation, which is given the field's offset because the sum leaves the field
        // itself out.
        EXPECT_TRUE(stored == 0 || stored == computePeChecksum((const unsigned char*)image.data(),
                                                               image.size(), offset))
            << "the PE checksum stays true";
    }
}

// A linear congruential generator that wraps at 32 bits. The top byte is used because the low bits
// of such a generator repeat after short periods. A fixed starting state gives the same bytes in
// each run, and deflate finds nothing to shorten in them.
std::string randomBytes(size_t size, uint32_t state) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 24);
    }
    return bytes;
}

// What deflate makes smaller is carried deflated, what it cannot (a jar's
// compressed bytes) as it is; either reads back byte for byte.
TEST_P(SingleFileKinds, DeflatesOnlyWhatGetsSmaller) {
    std::string incompressible = randomBytes(200000, 99);
    put("in/lib/random.jar", incompressible);
    std::string text;
    ASSERT_EQ(bundle(bundleWords(GetParam().path, output), &text), 0) << text;
    ReadBack back = readEmbedded(output);
    ASSERT_TRUE(back.ok) << back.why;
    EXPECT_EQ(back.deflated.count(adapterPath()), 1u) << "the adapter's bytes repeat";
    EXPECT_EQ(back.deflated.count("app/lib/random.jar"), 0u);
    EXPECT_EQ(back.deflated.count("app/app.jar"), 0u) << "too small to gain";
    EXPECT_EQ(back.files[adapterPath()], adapterBytes());
    EXPECT_TRUE(back.files["app/lib/random.jar"] == incompressible);
    uint64_t launcherSize = readFile(GetParam().path).size();
    uint64_t written = readFile(output).size();
    // The inputs are 70000 and 200000 bytes, so the packed total must stay under 268000 even with
    // the small files counted in.
    EXPECT_LT(back.packedSize + 2000, adapterBytes().size() + incompressible.size());
    // Measures the written file rather than the table's figure: beyond the launcher and the random
    // jar there may be fewer than 17500 bytes, a quarter of the adapter, for the deflated adapter,
    // the small files, the table and any padding.
    EXPECT_LT(written, launcherSize + incompressible.size() + adapterBytes().size() / 4)
        << "the image carries the adapter deflated";
}

TEST_P(SingleFileKinds, CheckSaysItIsASingleFileAndExplainsTheWord) {
    std::string text;
    ASSERT_EQ(bundle(bundleWords(GetParam().path, output), &text), 0) << text;
    ASSERT_EQ(runWords({LAUNCHLINE_PROGRAM, "check", "--file", output}, &text), 0) << text;
    EXPECT_NE(text.find("%~files: the folder the single file's embedded files are written to"),
              std::string::npos)
        << text;
    // The folder is known only once the file runs, so check puts a placeholder where %~files
    // stands in the class path.
    EXPECT_NE(text.find("class path: <embedded files folder>"), std::string::npos) << text;
    EXPECT_NE(text.find("single file: demo, 7 embedded files ("), std::string::npos) << text;
    EXPECT_NE(text.find("runtime: none embedded; the adapter looks for an installed runtime of "
                        "Java 17 to 21"),
              std::string::npos)
        << text;
}

TEST_P(SingleFileKinds, SameInputGivesTheSameBytes) {
    std::string text;
    ASSERT_EQ(bundle(bundleWords(GetParam().path, directory + "/first"), &text), 0) << text;
    // Times differ between the runs; the files' dates must not matter.
    put("in/classes/com/example/Main$1.class", "an inner class");
    // The output has another name this time, while --name stays demo: neither the output's path
    // nor a file's date may reach the written bytes.
    ASSERT_EQ(bundle(bundleWords(GetParam().path, directory + "/second"), &text), 0) << text;
    std::string suffix = windows ? ".exe" : "";
    std::string first = readFile(directory + "/first" + suffix);
    // Two empty reads would be equal and prove nothing. The comparison below uses EXPECT_TRUE so
    // that a failure does not print two whole executables.
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == readFile(directory + "/second" + suffix));
}

// The stored line is changed in place and the resources are placed anew;
// either way the files stay as the table says.
TEST_P(SingleFileKinds, SetAndResourcesKeepTheEmbeddedFiles) {
    std::string text;
    ASSERT_EQ(bundle(bundleWords(GetParam().path, output), &text), 0) << text;
    ReadBack before = readEmbedded(output);
    ASSERT_TRUE(before.ok) << before.why;

    ASSERT_EQ(runWords({LAUNCHLINE_PROGRAM, "set", output,
                        "-classpath %~files/app/app.jar other.Main %*"},
                       &text),
              0)
        << text;
    // Reading back hashes each file again. For the host launcher the trailer must also still be
    // the last thing in the file, or nothing is found.
    ReadBack afterSet = readEmbedded(output);
    EXPECT_TRUE(afterSet.ok) << afterSet.why;
    EXPECT_EQ(afterSet.files, before.files);
    // What follows sets an icon and version texts, which need a PE image.
    if (!windows)
        return;
    writeFile(directory + "/app.ico", icons::twoImageIcon(), 0644);
    ASSERT_EQ(runWords({LAUNCHLINE_PROGRAM, "resources", output, "--icon", directory + "/app.ico",
                        "--product-name", "Demo"},
                       &text),
              0)
        << text;
    ReadBack afterResources = readEmbedded(output);
    EXPECT_TRUE(afterResources.ok) << afterResources.why;
    EXPECT_EQ(afterResources.files, before.files);
    // The line stored by set must come through resources as well, so the two commands are tested
    // in sequence on one file.
    ASSERT_EQ(runWords({LAUNCHLINE_PROGRAM, "show", output}, &text), 0);
    EXPECT_EQ(text, "-classpath %~files/app/app.jar other.Main %*\n");
}

// The icon and the code page are set as in a folder, before the files.
TEST_P(SingleFileKinds, SetsTheIconOfAWindowsLauncher) {
    if (!windows)
        GTEST_SKIP() << "an icon is for a Windows launcher";
    writeFile(directory + "/app.ico", icons::twoImageIcon(), 0644);
    std::vector<std::string> words = bundleWords(GetParam().path, output);
    // Inserted right after "bundle", ahead of the other options, as the items at the end of the
    // list must stay there.
    words.insert(words.begin() + 2, {"--icon", directory + "/app.ico"});
    std::string text;
    ASSERT_EQ(bundle(words, &text), 0) << text;
    std::string image = readFile(output);
    PeLayout layout;
    ResourceTable resources = {};
    const char* why = NULL;
    ASSERT_EQ(readPeLayout((const unsigned char*)image.data(), image.size(), &layout, &why), 0);
    ASSERT_EQ(readResourceTable((const unsigned char*)image.data(), image.size(), &layout,
                                &resources, &why),
              0)
        << why;
    int groups = 0;
    // Adds 1 for each entry whose type is a number, not a text, and is the icon group. A launcher
    // that already has such a group must end with one, not with two.
    for (size_t index = 0; index < resources.count; index++)
        groups += resources.entries[index].type.text.units == NULL &&
                  resources.entries[index].type.id == RESOURCE_TYPE_GROUP_ICON;
    releaseResourceTable(&resources);
    EXPECT_EQ(groups, 1);
    EXPECT_TRUE(readEmbedded(output).ok);
}

INSTANTIATE_TEST_SUITE_P(Launchers, SingleFileKinds, ::testing::ValuesIn(launcherKinds()),
                         [](const ::testing::TestParamInfo<LauncherKind>& info) {
                             // GoogleTest takes letters, digits and underscores here, which the
                             // names in launcherKinds() keep to.
                             return info.param.name;
                         });

// The jar of a class folder: a valid zip of stored entries, in name order,
// with no directory entries, each dated 1980-01-01 00:00.
TEST_F(SingleFileTest, PacksAClassFolderIntoAJarUnzipReads) {
    if (access("/usr/bin/unzip", X_OK) != 0)
        GTEST_SKIP() << "needs unzip";
    makeApplication();
    std::string text;
    ASSERT_EQ(bundle(bundleWords(HOST_LAUNCHER, directory + "/demo"), &text), 0) << text;
    ReadBack back = readEmbedded(directory + "/demo");
    ASSERT_TRUE(back.ok) << back.why;
    writeFile(directory + "/classes.jar", back.files["app/classes.jar"], 0644);
    // Tests the checksum of each entry, so a jar with a sound listing but damaged data fails here.
    ASSERT_EQ(runCommand("unzip -t " + shellQuoted(directory + "/classes.jar"), &text), 0) << text;
    ASSERT_EQ(runCommand("unzip -Z -l " + shellQuoted(directory + "/classes.jar"), &text), 0);
    for (const char* name :
         {"a.properties", "com/example/Main$1.class", "com/example/Main.class"}) {
        size_t at = text.find(name);
        EXPECT_NE(at, std::string::npos) << name << "\n" << text;
        // EXPECT does not leave the loop, and a missing name has no position to cut a line at.
        if (at == std::string::npos)
            continue;
        // unzip -Z -l: "... 9 b- 9 stor 80-Jan-01 00:00 NAME"
        size_t lineStart = text.rfind('\n', at);
        // Takes the part of the line before the name. It works on the first line too: rfind gives
        // npos, npos + 1 wraps to 0, and at - npos - 1 comes out as at.
        std::string line = text.substr(lineStart + 1, at - lineStart - 1);
        // The fixed date is what lets two runs over files of different ages give the same jar, as
        // SameInputGivesTheSameBytes requires.
        EXPECT_NE(line.find("stor 80-Jan-01 00:00"), std::string::npos) << line;
    }
    // Names are ordered by byte value: "a" comes before "c", and "$" (0x24) before "." (0x2e), so
    // Main$1.class precedes Main.class.
    EXPECT_LT(text.find("a.properties"), text.find("com/example/Main$1.class"));
    EXPECT_LT(text.find("com/example/Main$1.class"), text.find("com/example/Main.class"));
    EXPECT_EQ(text.find("com/example/ "), std::string::npos) << "no directory entries";
    ASSERT_EQ(runCommand("unzip -p " + shellQuoted(directory + "/classes.jar") +
                             " com/example/Main.class",
                         &text),
              0);
    EXPECT_EQ(text, std::string("\xca\xfe\xba\xbe main", 9));
}

// Only the single file's own lines can ask for the file beside it; a folder
// always reads its own, so the word belongs to --single-file alone.
TEST_F(SingleFileTest, OptionsBesideIsAskedForAmongTheEmbeddedLines) {
    makeApplication();
    std::vector<std::string> words = bundleWords(HOST_LAUNCHER, directory + "/demo");
    words.insert(words.begin() + 2, "--options-beside");
    std::string text;
    ASSERT_EQ(bundle(words, &text), 0) << text;
    ReadBack back = readEmbedded(directory + "/demo");
    ASSERT_TRUE(back.ok) << back.why;
    // The option adds one line, optionsbeside=on, after the lines each single file gets here; the
    // rest equals the text expected without it.
    EXPECT_EQ(back.files["bin/embedded.vmoptions"],
              "# VM options of demo, one a line; %~files is the folder of the embedded files.\n"
              "-Djavalaunch.cache=on\n-Djavalaunch.java.min=17\n-Djavalaunch.java.max=21\n"
              "-Djavalaunch.exceptionbox=on\n-Djavalaunch.optionsbeside=on\n");
    // The same word without --single-file. Status 2, not the 1 of a refused input, shows that the
    // command line itself is turned down, before the folder is created.
    words = {LAUNCHLINE_PROGRAM,
             "bundle",
             "--options-beside",
             "--java-min",
             "17",
             "--main",
             "com.example.Main",
             "--name",
             "demo",
             "--output",
             directory + "/folder",
             directory + "/in/app.jar"};
    EXPECT_EQ(bundle(words, &text), 2) << text;
    EXPECT_NE(access((directory + "/folder").c_str(), F_OK), 0) << "nothing was written";
}

// Tens of megabytes in the resource section of a PE32+ image.
TEST_F(SingleFileTest, CarriesFiftyMegabytesInAWindowsImage) {
    if (std::string(PE64_FIXTURE).empty())
        GTEST_SKIP() << "no MinGW-w64 cross compiler: the PE32+ image was not built";
    makeApplication();
    // 50u << 20 is 52428800 bytes. They are filled with the same generator as randomBytes(),
    // because zeros would deflate to almost nothing and leave the resource section small.
    std::string big(50u << 20, '\0');
    uint32_t state = 12345;
    for (char& c : big) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 24);
    }
    put("in/lib/big.jar", big);
    std::string text;
    ASSERT_EQ(bundle(bundleWords(PE64_FIXTURE, directory + "/demo.exe"), &text), 0) << text;
    ReadBack back = readEmbedded(directory + "/demo.exe");
    ASSERT_TRUE(back.ok) << back.why;
    // EXPECT_TRUE keeps a failure from printing fifty megabytes.
    EXPECT_TRUE(back.files["app/lib/big.jar"] == big);
}

// One row of the table below. The test calls prepare after makeApplication() and before it builds
// the command, so a case may add files, replace the launcher or return words to append. Since
// prepare is a plain function pointer, its lambdas capture nothing and get what they need as
// arguments. The last two fields have defaults, so a row may end after its message.
struct Refusal {
    const char* name;
    // Sets up the inputs in the directory; returns the extra words and
    // items, and changes the launcher when it needs another.
    std::vector<std::string> (*prepare)(SingleFileTest* test, const std::string& directory,
                                        std::string* launcher);
    const char* message;
    // The path under the directory the message must name, if any.
    const char* names = nullptr;
    // Made as an application folder rather than a single file.
    bool folder = false;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

// The using lines make two protected helpers public, because the functions in the table stand
// outside the class and could not call them otherwise.
class SingleFileRefusals : public SingleFileTest, public ::testing::WithParamInterface<Refusal> {
  public:
    using SingleFileTest::mkdirs;
    using SingleFileTest::put;

    // The target is not checked, so a link may lead nowhere, as one case wants. The path needs a
    // slash: without one the whole of it would be created as a folder and the link would then
    // fail.
    void link(const std::string& target, const std::string& path) {
        size_t slash = path.rfind('/');
        mkdirs(path.substr(0, slash));
        ASSERT_EQ(symlink(target.c_str(), (directory + "/" + path).c_str()), 0) << path;
    }
};

// The cast is not checked at run time. It holds because the one caller of prepare is the
// SingleFileRefusals test, passing itself; using a row from another fixture would be undefined
// behaviour.
SingleFileRefusals* refusing(SingleFileTest* test) {
    return static_cast<SingleFileRefusals*>(test);
}

// What another user planted among the application's files, as they would:
// a link to a file this user may read and they may not (a stand-in for
// /etc/shadow, outside the application), a link to a whole folder (a
// stand-in for /root), names Windows would turn into other paths.
std::vector<std::string> plantFileLink(SingleFileTest* test, const std::string& directory,
                                       std::string*) {
    // secret/ lies beside in/, outside each item given to bundle, while the link to it sits in
    // in/lib, which is one of them. The message has to name the link, not its target.
    refusing(test)->put("secret/shadow", "root:$6$not-for-shipping");
    refusing(test)->link(directory + "/secret/shadow", "in/lib/zz.jar");
    return {};
}

std::vector<std::string> plantFolderLink(SingleFileTest* test, const std::string& directory,
                                         std::string*) {
    // The link is placed inside the --data folder, where following it would take in all of home/.
    refusing(test)->put("home/.ssh/id_ed25519", "a private key");
    refusing(test)->link(directory + "/home", "in/data/home");
    return {};
}

// On this host the backslash is an ordinary character and this is one file in classes. Windows
// would read the same name as evil.bat in a folder called Startup.
std::vector<std::string> plantStartupName(SingleFileTest* test, const std::string&, std::string*) {
    refusing(test)->put("in/classes/Startup\\evil.bat", "start evil.exe");
    return {};
}

// Growing an empty file with ftruncate leaves a hole, so a size of gigabytes takes next to no disk
// space or time.
void makeSparse(const std::string& path, uint64_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), (off_t)size), 0);
    fclose(file);
}

// Each row is one input that must be refused. Rows ending in true are made as a folder, the others
// as a single file, and the links and the backslash name go through both ways with the same
// prepare function.
const Refusal refusals[] = {
    {"OutputExists",
     [](SingleFileTest*, const std::string& directory, std::string*) {
         // Written before the test takes its listing, so the file counts as already there and must
         // still be present afterwards.
         writeFile(directory + "/demo", "someone's file", 0644);
         return std::vector<std::string>{};
     },
     "the output file exists already"},
    {"Runtime",
     [](SingleFileTest*, const std::string& directory, std::string*) {
         return std::vector<std::string>{"--runtime", directory + "/in"};
     },
     "a single file carries no runtime"},
    {"NameTheFolderCannotTake",
     [](SingleFileTest*, const std::string&, std::string*) {
         // Follows the "--name demo" already in the command, so the later value is the one
         // refused.
         return std::vector<std::string>{"--name", "demo+1"};
     },
     "a single file's name is letters, digits"},
    {"TwoJarsOfOneNameInEitherCase",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         static_cast<SingleFileRefusals*>(test)->put("in/a/app.jar", "one");
         static_cast<SingleFileRefusals*>(test)->put("in/b/App.jar", "two");
         return std::vector<std::string>{directory + "/in/a/app.jar", directory + "/in/b/App.jar"};
     },
     "two embedded files would have one name"},
    {"ClassFolderJarMeetsAJar",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         // A class folder is packed under its own name, so x/lib would become app/lib.jar, which
         // is also where y/lib.jar goes.
         static_cast<SingleFileRefusals*>(test)->put("in/x/lib/Main.class", "classes");
         static_cast<SingleFileRefusals*>(test)->put("in/y/lib.jar", "a jar");
         return std::vector<std::string>{directory + "/in/x/lib", directory + "/in/y/lib.jar"};
     },
     "two embedded files would have one name"},
    {"DataFileWhereAJarIs",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         // The files of a data folder are carried under the folder's name. This one would be
         // app/app.jar/readme, which needs app/app.jar to be a folder, while the application's jar
         // is a file of that name.
         static_cast<SingleFileRefusals*>(test)->put("in/app/app.jar/readme", "a folder");
         return std::vector<std::string>{"--data", directory + "/in/app"};
     },
     "an embedded file would stand where a folder of others must"},
    {"NonAsciiName",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         static_cast<SingleFileRefusals*>(test)->put("in/M\xc3\xbcller.jar", "jar");
         return std::vector<std::string>{directory + "/in/M\xc3\xbcller.jar"};
     },
     "a single file cannot carry this name"},
    {"DataFileWithASpace",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         static_cast<SingleFileRefusals*>(test)->put("in/data/my notes.txt", "notes");
         return std::vector<std::string>{"--data", directory + "/in/data"};
     },
     "a single file cannot carry this name"},
    {"FileWithPercent",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         static_cast<SingleFileRefusals*>(test)->put("in/data/100%.txt", "percent");
         return std::vector<std::string>{"--data", directory + "/in/data"};
     },
     "a single file cannot carry this name"},
    // Sparse: refused from the sizes, nothing read.
    {"TooLargeForAnyLauncher",
     [](SingleFileTest*, const std::string& directory, std::string*) {
         // This jar alone takes up the whole allowance, so the adapter and the other files push
         // the sum over it.
         makeSparse(directory + "/in/huge.jar", PAYLOAD_MAX_TOTAL_64);
         return std::vector<std::string>{directory + "/in/huge.jar"};
     },
     "the files are too large for a single file (at most 2047 MB)"},
    {"TooLargeForA32BitLauncher",
     [](SingleFileTest*, const std::string& directory, std::string* launcher) {
         *launcher = PE32_FIXTURE;
         // 600 MB is above the 512 MB of a 32-bit launcher and below the general 2047 MB, so the
         // narrower limit is the one tested. The zeros would deflate to very little, which shows
         // that the limit goes by the unpacked size.
         makeSparse(directory + "/in/big.jar", 600u << 20);
         return std::vector<std::string>{directory + "/in/big.jar"};
     },
     "the files are too large for a 32-bit launcher (at most 512 MB)"},
    // Two sets of files in one image: the launcher is a single file itself.
    {"LauncherCarryingFiles",
     [](SingleFileTest* test, const std::string& directory, std::string* launcher) {
         std::string text;
         *launcher = directory + "/in/carrying";
         // First bundles into in/carrying, whose path the test then uses as its launcher. EXPECT
         // is used because ASSERT cannot appear in a function that returns a value.
         EXPECT_EQ(runWords(test->bundleWords(HOST_LAUNCHER, *launcher), &text), 0) << text;
         return std::vector<std::string>{};
     },
     "the launcher already carries embedded files"},
    {"LinkToAFileOutsideTheApplication", plantFileLink, "the folder holds a symbolic link",
     "in/lib/zz.jar"},
    {"LinkToAFileOutsideTheApplicationInAFolder", plantFileLink, "the folder holds a symbolic link",
     "in/lib/zz.jar", true},
    {"LinkToAFolder", plantFolderLink, "the folder holds a symbolic link", "in/data/home"},
    {"LinkToAFolderInAFolder", plantFolderLink, "the folder holds a symbolic link", "in/data/home",
     true},
    {"LinkThatLeadsNowhereInAFolder",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         // Nothing exists at the target. The link must be refused for being a link, not reported
         // as a file that cannot be opened.
         refusing(test)->link(directory + "/gone", "in/classes/com/Gone.class");
         return std::vector<std::string>{};
     },
     "the folder holds a symbolic link", "in/classes/com/Gone.class", true},
    {"BackslashInAName", plantStartupName, SAFE_FILE_NAME_RULE, "in/classes/Startup\\evil.bat"},
    {"BackslashInANameInAFolder", plantStartupName, SAFE_FILE_NAME_RULE,
     "in/classes/Startup\\evil.bat", true},
    {"PipeInADataName",
     [](SingleFileTest* test, const std::string&, std::string*) {
         refusing(test)->put("in/data/a|b", "piped");
         return std::vector<std::string>{};
     },
     SAFE_FILE_NAME_RULE, "in/data/a|b", true},
    {"ControlCharacterInADataName",
     [](SingleFileTest* test, const std::string&, std::string*) {
         refusing(test)->put("in/data/bell\a", "rings");
         return std::vector<std::string>{};
     },
     SAFE_FILE_NAME_RULE, "in/data/bell\a", true},
    {"FolderOfDotsAlone",
     [](SingleFileTest* test, const std::string&, std::string*) {
         // The message names the folder, in/lib/..., and not the jar inside it.
         refusing(test)->put("in/lib/.../dep.jar", "PK elsewhere");
         return std::vector<std::string>{};
     },
     SAFE_FILE_NAME_RULE, "in/lib/...", true},
    {"TrailingDotInAName",
     [](SingleFileTest* test, const std::string&, std::string*) {
         // Windows drops a trailing dot, so this file and the dep.jar beside it would be one file
         // there.
         refusing(test)->put("in/lib/dep.jar.", "PK altered");
         return std::vector<std::string>{};
     },
     SAFE_FILE_NAME_RULE, "in/lib/dep.jar.", true},
    {"TrailingSpaceInADataName",
     [](SingleFileTest* test, const std::string&, std::string*) {
         refusing(test)->put("in/data/conf/notes ", "altered");
         return std::vector<std::string>{};
     },
     SAFE_FILE_NAME_RULE, "in/data/conf/notes ", true},
    {"DeviceNameOfADataFile",
     [](SingleFileTest* test, const std::string&, std::string*) {
         // Windows keeps device names reserved even with an extension, so con.txt would mean the
         // console.
         refusing(test)->put("in/data/con.txt", "a console");
         return std::vector<std::string>{};
     },
     SAFE_FILE_NAME_RULE, "in/data/con.txt", true},
    {"DeviceNameOfAnApplicationJar",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         // Written in mixed case, as Windows matches device names without regard to case.
         refusing(test)->put("in/Lpt1.jar", "PK a printer");
         return std::vector<std::string>{directory + "/in/Lpt1.jar"};
     },
     SAFE_FILE_NAME_RULE, "in/Lpt1.jar", true},
    {"DeviceNameOfTheLauncher",
     [](SingleFileTest*, const std::string&, std::string*) {
         // The fault is in an option, not in a file, so the row gives no path for the message to
         // name.
         return std::vector<std::string>{"--name", "AUX"};
     },
     SAFE_FILE_NAME_RULE, nullptr, true},
    // An embedded marker would give the image two line fields; bytes
    // without a pattern after it keep the file from being deflated.
    {"FileHoldingTheLineMarker",
     [](SingleFileTest* test, const std::string& directory, std::string*) {
         // The length of 16 takes in the 15 characters and the zero byte that ends the literal.
         std::string field = std::string("<<launch-line>>", 16) + randomBytes(2048, 5);
         static_cast<SingleFileRefusals*>(test)->put("in/marker.jar", "PK" + field);
         return std::vector<std::string>{directory + "/in/marker.jar"};
     },
     "an embedded file holds the launcher's line marker"},
};

TEST_P(SingleFileRefusals, RefusesNamingTheThingAndLeavesNothing) {
    const Refusal& refusal = GetParam();
    makeApplication();
    std::string launcher = HOST_LAUNCHER;
    std::vector<std::string> extra = refusal.prepare(this, directory, &launcher);
    // Just the 32-bit case can leave this empty, when its image was not built.
    if (launcher.empty())
        GTEST_SKIP() << "no MinGW-w64 cross compiler: the PE image was not built";
    std::string output = directory + "/demo";
    // Built after prepare, which may have put another launcher in place.
    std::vector<std::string> words = bundleWords(launcher, output);
    // The word is in each list bundleWords() returns; erasing with a search that found nothing
    // would be undefined behaviour.
    if (refusal.folder)
        words.erase(std::find(words.begin(), words.end(), "--single-file"));
    words.insert(words.end(), extra.begin(), extra.end());
    // Taken after prepare, so files a case puts in place itself are not mistaken for something the
    // run left.
    std::set<std::string> before = directoryEntries(directory);
    std::string text;
    EXPECT_EQ(bundle(words, &text), 1) << text;
    EXPECT_NE(text.find(refusal.message), std::string::npos) << text;
    EXPECT_EQ(text.find(".partial"), std::string::npos) << "names a folder that is gone: " << text;
    if (refusal.names != nullptr) {
        // The colon in front and the newline behind make the match exact: a message naming a file
        // further down the path, such as the jar inside in/lib/..., does not pass.
        EXPECT_NE(text.find(std::string(": ") + directory + "/" + refusal.names + "\n"),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(directoryEntries(directory), before) << "nothing written, nothing left";
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleFileRefusals, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
