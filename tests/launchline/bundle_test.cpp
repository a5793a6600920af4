// launchline bundle making a folder on this host, for the host launcher and
// for a PE32+ image: no file of the folder takes another's place (a data
// folder named bin, one named like a runtime folder, two of one name,
// names alike but for case on Windows), a download address is checked as
// the adapter checks it, a console folder asks for no box, and every
// path printed is the one the folder has once complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/launchline/launchline_test_support.h"
#include "tools/launchline/image/image.h"

namespace {

int runBundle(const std::vector<std::string>& words, std::string* output) {
    std::string command = shellQuoted(LAUNCHLINE_PROGRAM) + " bundle";
    for (const std::string& word : words)
        command += " " + shellQuoted(word);
    return runCommand(command, output);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class BundleFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory =
            scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
        put("in/app.jar", "PK the application");
        put("in/adapter.bin", "the adapter");
        put("in/linux-runtime/lib/server/libjvm.so", "a VM library");
        put("in/linux-runtime/conf/net.properties", "the runtime's");
        put("in/windows-runtime/bin/server/jvm.dll", "a VM library");
        put("in/windows-runtime/conf/net.properties", "the runtime's");
    }

    void put(const std::string& path, const std::string& data) {
        std::string ignored;
        std::string full = directory + "/" + path;
        runCommand("mkdir -p " + shellQuoted(full.substr(0, full.rfind('/'))), &ignored);
        writeFile(full, data, 0644);
    }

    // bundle for the host launcher or the PE32+ image (empty when that
    // was not built), with a runtime, name mvn, into out/.
    std::vector<std::string> words(bool windows, const std::vector<std::string>& extra) {
        std::vector<std::string> words = {
            "--runtime",  directory + (windows ? "/in/windows-runtime" : "/in/linux-runtime"),
            "--main",     "Main",
            "--name",     "mvn",
            "--output",   directory + "/out",
            "--launcher", windows ? PE64_RESOURCES_FIXTURE : HOST_LAUNCHER,
            "--adapter",  directory + "/in/adapter.bin"};
        words.insert(words.end(), extra.begin(), extra.end());
        words.push_back(directory + "/in/app.jar");
        return words;
    }

    void skipWithoutPe(bool windows) {
        if (windows && access(PE64_RESOURCES_FIXTURE, R_OK) != 0)
            GTEST_SKIP() << "no MinGW-w64 cross compiler: the PE32+ image was not built";
    }

    std::string directory;
};

// A data file that meets another file of the folder, and the two it names.
struct Clash {
    const char* name;
    bool windows;
    std::vector<const char*> dataFiles; // under in/, each made with its path as content
    std::vector<const char*> dataFolders;
    const char* message;
    const char* first;  // "PATH (SOURCE" of one side, SOURCE under in/ or a word
    const char* second; // and of the other
};

void PrintTo(const Clash& clash, std::ostream* out) {
    *out << clash.name;
}

class BundleClashes : public BundleFolderTest, public ::testing::WithParamInterface<Clash> {};

const char sameName[] = "two files would have one name in the application folder";
const char caseAlike[] = "two files would have one name in the application folder (letters "
                         "alike in either case, as on Windows)";

const Clash clashes[] = {
    // Maven's own bin/ beside its m2.conf holds the script named mvn.
    {"DataBinHoldsTheLauncherName",
     false,
     {"maven/bin/mvn", "maven/bin/m2.conf"},
     {"maven/bin"},
     sameName,
     "bin/mvn (the launcher ",
     "bin/mvn (in/maven/bin/mvn)"},
    {"DataBinHoldsTheOptionsFile",
     false,
     {"maven/bin/mvn.vmoptions"},
     {"maven/bin"},
     sameName,
     "bin/mvn.vmoptions (the options file)",
     "bin/mvn.vmoptions (in/maven/bin/mvn.vmoptions)"},
    {"DataBinHoldsTheAdapter",
     false,
     {"maven/bin/libjavai.so"},
     {"maven/bin"},
     sameName,
     "bin/libjavai.so (the adapter ",
     "bin/libjavai.so (in/maven/bin/libjavai.so)"},
    {"DataFolderMeetsARuntimeFile",
     false,
     {"maven/conf/net.properties", "maven/conf/settings.xml"},
     {"maven/conf"},
     sameName,
     "conf/net.properties (in/linux-runtime/conf/net.properties)",
     "conf/net.properties (in/maven/conf/net.properties)"},
    {"TwoDataFoldersOfOneName",
     false,
     {"a/share/readme", "b/share/readme", "b/share/other"},
     {"a/share", "b/share"},
     sameName,
     "share/readme (in/a/share/readme)",
     "share/readme (in/b/share/readme)"},
    {"DataFileWhereTheRuntimeHasAFolder",
     false,
     {"maven/lib/server"},
     {"maven/lib"},
     "a file would stand where a folder of others must",
     "lib/server (in/maven/lib/server)",
     "lib/server/libjvm.so (in/linux-runtime/lib/server/libjvm.so)"},
    {"WindowsLauncherNameInAnotherCase",
     true,
     {"maven/bin/MVN.EXE"},
     {"maven/bin"},
     caseAlike,
     "bin/MVN.EXE (in/maven/bin/MVN.EXE)",
     "bin/mvn.exe (the launcher "},
    {"WindowsRuntimeFileInAnotherCase",
     true,
     {"maven/Conf/Net.Properties"},
     {"maven/Conf"},
     caseAlike,
     "Conf/Net.Properties (in/maven/Conf/Net.Properties)",
     "conf/net.properties (in/windows-runtime/conf/net.properties)"},
    {"WindowsDataFoldersInAnotherCase",
     true,
     {"a/share/readme", "b/Share/README"},
     {"a/share", "b/Share"},
     caseAlike,
     "Share/README (in/b/Share/README)",
     "share/readme (in/a/share/readme)"},
    // Windows folds letters beyond ASCII too: Ä and ä, Cyrillic, final
    // sigma with sigma.
    {"WindowsDataLatinLettersInAnotherCase",
     true,
     {"a/share/\xc3\x84rger.txt", "b/share/\xc3\xa4RGER.TXT"},
     {"a/share", "b/share"},
     caseAlike,
     "share/\xc3\x84rger.txt (in/a/share/\xc3\x84rger.txt)",
     "share/\xc3\xa4RGER.TXT (in/b/share/\xc3\xa4RGER.TXT)"},
    {"WindowsDataInCyrillicFoldersOfAnotherCase",
     true,
     {"a/share/\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5/x",
      "b/share/\xd0\xb4\xd0\x90\xd0\x9d\xd0\x9d\xd0\xab\xd0\x95/X"},
     {"a/share", "b/share"},
     caseAlike,
     "share/\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5/x",
     "share/\xd0\xb4\xd0\x90\xd0\x9d\xd0\x9d\xd0\xab\xd0\x95/X"},
    {"WindowsDataFinalSigmaMeetsSigma",
     true,
     {"a/share/\xce\xbf\xce\xb4\xce\xbf\xcf\x82", "b/share/\xce\x9f\xce\x94\xce\x9f\xce\xa3"},
     {"a/share", "b/share"},
     caseAlike,
     "share/\xce\xbf\xce\xb4\xce\xbf\xcf\x82 (in/a/share/",
     "share/\xce\x9f\xce\x94\xce\x9f\xce\xa3 (in/b/share/"},
};

std::string withDirectory(const std::string& text, const std::string& directory) {
    size_t at = text.find("(in/");
    return at == std::string::npos ? text
                                   : text.substr(0, at + 1) + directory + "/" + text.substr(at + 1);
}

TEST_P(BundleClashes, RefusesNamingBothFilesAndWritesNothing) {
    const Clash& clash = GetParam();
    skipWithoutPe(clash.windows);
    for (const char* file : clash.dataFiles)
        put(std::string("in/") + file, file);
    std::vector<std::string> extra;
    for (const char* folder : clash.dataFolders)
        extra.insert(extra.end(), {"--data", directory + "/in/" + folder});
    std::set<std::string> before = directoryEntries(directory);
    std::string text;
    EXPECT_EQ(runBundle(words(clash.windows, extra), &text), 1) << text;
    EXPECT_TRUE(contains(text, std::string("launchline: bundle: ") + clash.message + ": ")) << text;
    EXPECT_TRUE(contains(text, withDirectory(clash.first, directory))) << text;
    EXPECT_TRUE(contains(text, withDirectory(clash.second, directory))) << text;
    EXPECT_EQ(directoryEntries(directory), before) << "nothing written, nothing left";
}

INSTANTIATE_TEST_SUITE_P(Cases, BundleClashes, ::testing::ValuesIn(clashes),
                         [](const ::testing::TestParamInfo<Clash>& info) {
                             return std::string(info.param.name);
                         });

// What meets no file is written whole: a data folder merged into the
// runtime's folder of its name, a bin holding only what the launcher does
// not take, and on Linux names that differ only in case.
TEST_F(BundleFolderTest, DataThatMeetsNoFileIsWrittenWhole) {
    put("in/maven/bin/m2.conf", "main is Launcher");
    put("in/maven/bin/MVN", "another case");
    put("in/maven/conf/settings.xml", "<settings/>");
    put("in/more/conf/toolchains.xml", "<toolchains/>");
    std::string text;
    ASSERT_EQ(runBundle(words(false, {"--data", directory + "/in/maven/bin", "--data",
                                      directory + "/in/maven/conf", "--data",
                                      directory + "/in/more/conf"}),
                        &text),
              0)
        << text;
    std::string out = directory + "/out";
    EXPECT_EQ(readFile(out + "/bin/m2.conf"), "main is Launcher");
    EXPECT_EQ(readFile(out + "/bin/MVN"), "another case");
    EXPECT_EQ(readFile(out + "/bin/mvn").substr(0, 4), "\x7f"
                                                       "ELF");
    EXPECT_EQ(readFile(out + "/conf/settings.xml"), "<settings/>");
    EXPECT_EQ(readFile(out + "/conf/toolchains.xml"), "<toolchains/>");
    EXPECT_EQ(readFile(out + "/conf/net.properties"), "the runtime's");
}

// Names Windows keeps apart are written side by side for it: ß is not SS,
// a Cyrillic letter is not its Latin look-alike, é is not e.
TEST_F(BundleFolderTest, WindowsDataThatFoldsToNoOtherNameIsWrittenWhole) {
    skipWithoutPe(true);
    const char* const names[] = {("stra\xc3\x9f"
                                  "e"),
                                 "STRASSE",
                                 "\xd0\xb0.txt",
                                 "a.txt",
                                 "caf\xc3\xa9",
                                 "cafe"};
    for (const char* name : names)
        put(std::string("in/share/") + name, name);
    std::string text;
    ASSERT_EQ(runBundle(words(true, {"--data", directory + "/in/share"}), &text), 0) << text;
    for (const char* name : names)
        EXPECT_EQ(readFile(directory + "/out/share/" + name), name);
}

// The address the "Java needed" message offers, checked when the folder
// is made as the adapter checks it at each start.
TEST_F(BundleFolderTest, DownloadAddressIsCheckedWhenTheFolderIsMade) {
    struct Row {
        std::vector<std::string> words;
        const char* refusedNaming; // null: written
    } rows[] = {
        {{"--java-download", "http://example.org/java"}, "http://example.org/java"},
        {{"--vm-option", "-Djavalaunch.java.download=http://x"},
         "-Djavalaunch.java.download=http://x"},
        {{"--java-download", "https://"}, "https://"},
        {{"--java-download", "https://example.org/a b"}, "https://example.org/a b"},
        // What a shell or the system's handler would take for more.
        {{"--java-download", "https://example.org/\"&calc"}, "https://example.org/\"&calc"},
        {{"--java-download", "file:///C:/Windows/System32/calc.exe"},
         "file:///C:/Windows/System32/calc.exe"},
        {{"--java-download", "https://example.org/java"}, nullptr},
        {{"--vm-option", "-Djavalaunch.java.download=https://example.org/java"}, nullptr},
    };
    for (const Row& row : rows) {
        std::string ignored;
        runCommand("rm -rf " + shellQuoted(directory + "/out"), &ignored);
        std::vector<std::string> all = {
            "--java-min", "17",          "--main",    "Main",
            "--name",     "mvn",         "--output",  directory + "/out",
            "--launcher", HOST_LAUNCHER, "--adapter", directory + "/in/adapter.bin"};
        all.insert(all.end(), row.words.begin(), row.words.end());
        all.push_back(directory + "/in/app.jar");
        std::string text;
        int status = runBundle(all, &text);
        if (row.refusedNaming != nullptr) {
            EXPECT_EQ(status, 1) << text;
            EXPECT_TRUE(contains(text, std::string("launchline: bundle: the Java download "
                                                   "address must be an https address: ") +
                                           row.refusedNaming + "\n"))
                << text;
            EXPECT_NE(access((directory + "/out").c_str(), F_OK), 0) << row.refusedNaming;
            continue;
        }
        EXPECT_EQ(status, 0) << text;
        EXPECT_TRUE(contains(readFile(directory + "/out/bin/mvn.vmoptions"),
                             "\n-Djavalaunch.java.download=https://example.org/java\n"))
            << readFile(directory + "/out/bin/mvn.vmoptions");
    }
}

// A 1x1 gray PNG the launcher reads.
const std::string onePixelPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63"
    "\xa8\x07\x00\x00\x81\x00\x80\xd3\x94\x53\x4a\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
    "\x82",
    67);

// The bytes of the resource of the image at path with that type name and
// numeric name, or "(none)".
std::string namedTypeResource(const std::string& path, const char* type, uint32_t id) {
    FileBytes file;
    if (readWholeFile(path.c_str(), &file) != 0)
        return "(unreadable)";
    PeLayout layout;
    ResourceTable table = {};
    const char* why = nullptr;
    std::string found = "(none)";
    if (readPeLayout(file.data, file.size, &layout, &why) == 0 &&
        readResourceTable(file.data, file.size, &layout, &table, &why) == 0)
        for (size_t index = 0; index < table.count; index++) {
            const ResourceEntry& entry = table.entries[index];
            std::string name;
            for (size_t unit = 0; unit < entry.type.text.length; unit++)
                name += (char)entry.type.text.units[unit];
            if (entry.type.text.units != nullptr && name == type &&
                entry.name.text.units == nullptr && entry.name.id == id)
                found.assign((const char*)entry.data, entry.size);
        }
    releaseResourceTable(&table);
    releaseFileBytes(&file);
    return found;
}

// The splash image goes beside a Linux launcher, writable by its owner
// alone whatever the source's mode, as the launcher trusts it only so, and
// into a Windows launcher's resources; anything the launcher would not
// read, and a Linux single file, is refused before anything is written.
TEST_F(BundleFolderTest, SplashImageIsCarriedOnlyWhenTheLauncherReadsIt) {
    struct Row {
        const char* name;
        bool windows;
        std::vector<std::string> extra;
        std::string image;   // empty: no such file
        const char* refusal; // null: written
    } rows[] = {
        {"a PNG beside a Linux launcher", false, {}, onePixelPng, nullptr},
        {"a PNG in a Windows launcher", true, {}, onePixelPng, nullptr},
        {"not a PNG", false, {}, "GIF89a", "the splash image is no 8-bit, non-interlaced PNG"},
        {"a PNG cut short",
         true,
         {},
         onePixelPng.substr(0, 60),
         "the splash image is no 8-bit, non-interlaced PNG"},
        {"no such file", false, {}, "", "splash.png: cannot open: No such file or directory"},
        {"a Linux single file",
         false,
         {"--single-file"},
         onePixelPng,
         "a Linux single file carries no --splash image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.windows && access(PE64_RESOURCES_FIXTURE, R_OK) != 0)
            continue;
        std::string ignored;
        runCommand("rm -rf " + shellQuoted(directory + "/out") + " " +
                       shellQuoted(directory + "/in/splash.png"),
                   &ignored);
        if (!row.image.empty())
            put("in/splash.png", row.image);
        chmod((directory + "/in/splash.png").c_str(), 0666);
        std::vector<std::string> extra = row.extra;
        extra.insert(extra.end(), {"--splash", directory + "/in/splash.png"});
        std::vector<std::string> all = words(row.windows, extra);
        if (!row.extra.empty()) {
            // A single file carries no runtime: it needs the Java it finds.
            all.erase(all.begin(), all.begin() + 2);
            all.insert(all.begin(), {"--java-min", "17"});
        }
        std::string text;
        int status = runBundle(all, &text);
        if (row.refusal != nullptr) {
            EXPECT_EQ(status, 1) << text;
            EXPECT_TRUE(contains(text, row.refusal)) << text;
            EXPECT_NE(access((directory + "/out").c_str(), F_OK), 0);
            continue;
        }
        ASSERT_EQ(status, 0) << text;
        if (row.windows) {
            EXPECT_EQ(namedTypeResource(directory + "/out/bin/mvn.exe", "JAVALAUNCHSPLASH", 1),
                      onePixelPng);
            EXPECT_NE(access((directory + "/out/bin/mvn.exe.splash.png").c_str(), F_OK), 0);
        } else {
            EXPECT_EQ(readFile(directory + "/out/bin/mvn.splash.png"), onePixelPng);
            EXPECT_EQ(modeOf(directory + "/out/bin/mvn.splash.png") & 022, 0u);
        }
    }
}

// --train runs the application in the folder it makes, so whatever keeps
// that run from happening or its cache from being shipped is refused before
// anything is written; a runtime whose archive does not survive a move
// makes the folder with a note and runs nothing.
TEST_F(BundleFolderTest, TrainingIsRefusedWhereItCannotShipACache) {
    put("in/old-runtime/lib/server/libjvm.so", "a VM library");
    put("in/old-runtime/lib/server/classes.jsa", "a base archive");
    put("in/old-runtime/release", "JAVA_VERSION=\"17.0.9\"\n");
    put("in/input.txt", "typed");
    std::string old = directory + "/in/old-runtime";
    struct Row {
        bool windows;
        std::vector<std::string> words;
        int status;
        const char* said; // what the output holds
    } rows[] = {
        {false,
         {"--train-input", directory + "/in/input.txt"},
         1,
         "launchline: bundle: --train-input is the input of a --train run; give --train\n"},
        {false,
         {"--train", "x", "--no-cache"},
         1,
         "launchline: bundle: --train makes the class-data cache, which --no-cache turns off\n"},
        {true,
         {"--train", "x"},
         1,
         "launchline: bundle: --train runs the application, so the launcher must be one for "
         "this system; this one is for: Windows\n"},
        {false,
         {"--train", "x", "--train-input", directory + "/in/missing.txt"},
         1,
         "launchline: bundle: no such training input file: "},
        {false,
         {"--train", "x"},
         1,
         "launchline: bundle: --train makes no cache here, as the class-data cache will stay "
         "off: the runtime's version cannot be read"},
        {false,
         {"--runtime", old, "--train", "x", "--train-input", directory + "/in/input.txt"},
         0,
         "launchline: bundle: note: no class-data cache is shipped: the archive of a runtime "
         "before Java 25 is refused once the folder is moved, copied or installed"},
    };
    for (const Row& row : rows) {
        if (row.windows && access(PE64_RESOURCES_FIXTURE, R_OK) != 0)
            continue; // no MinGW-w64 cross compiler: the PE32+ image was not built
        std::string ignored;
        runCommand("rm -rf " + shellQuoted(directory + "/out"), &ignored);
        std::string text;
        EXPECT_EQ(runBundle(words(row.windows, row.words), &text), row.status) << text;
        EXPECT_TRUE(contains(text, row.said)) << text;
        EXPECT_EQ(access((directory + "/out").c_str(), F_OK) == 0, row.status == 0) << row.said;
        EXPECT_NE(access((directory + "/out.partial").c_str(), F_OK), 0) << row.said;
    }
    std::vector<std::string> single = {"--single-file",
                                       "--java-min",
                                       "17",
                                       "--main",
                                       "Main",
                                       "--name",
                                       "mvn",
                                       "--output",
                                       directory + "/one",
                                       "--launcher",
                                       HOST_LAUNCHER,
                                       "--adapter",
                                       directory + "/in/adapter.bin",
                                       "--train",
                                       "x",
                                       directory + "/in/app.jar"};
    std::string text;
    std::vector<std::string> valueless = words(false, {});
    valueless.push_back("--train");
    EXPECT_EQ(runBundle(valueless, &text), 2) << text;
    EXPECT_TRUE(contains(text, "usage:")) << text;
    EXPECT_EQ(runBundle(single, &text), 1) << text;
    EXPECT_TRUE(contains(text, "launchline: bundle: --train is for a folder, not a single file\n"))
        << text;
}

// A console launcher shows no box, so its options ask for none; the GUI
// one's still do. The single file's lines are the folder's.
TEST_F(BundleFolderTest, ConsoleFolderAsksForNoExceptionBox) {
    struct Row {
        std::vector<std::string> words;
        const char* options; // the file written, or the single file's lines
        bool box;
    } rows[] = {
        {{}, "out/bin/mvn.vmoptions", true},
        {{"--console"}, "out/bin/mvn.vmoptions", false},
        {{"--console", "--no-exception-box"}, "out/bin/mvn.vmoptions", false},
    };
    for (const Row& row : rows) {
        std::string ignored;
        runCommand("rm -rf " + shellQuoted(directory + "/out"), &ignored);
        std::string text;
        ASSERT_EQ(runBundle(words(false, row.words), &text), 0) << text;
        std::string options = readFile(directory + "/" + row.options);
        EXPECT_EQ(contains(options, "-Djavalaunch.exceptionbox"), row.box) << options;
        EXPECT_TRUE(contains(options, "-Djavalaunch.cache=on\n")) << options;
    }
}

// --single-instance writes the mode the adapter reads; a folder without
// it gets no such line, and another value is a usage error that makes
// nothing.
TEST_F(BundleFolderTest, SingleInstanceWritesItsMode) {
    struct Row {
        const char* word;
        int status;
        const char* line; // the options file's line, or null for none
    } rows[] = {
        {nullptr, 0, nullptr},
        {"--single-instance", 0, "\n-Djavalaunch.instance=user\n"},
        {"--single-instance=user", 0, "\n-Djavalaunch.instance=user\n"},
        {"--single-instance=session", 0, "\n-Djavalaunch.instance=session\n"},
        {"--single-instance=", 2, nullptr},
        {"--single-instance=machine", 2, nullptr},
        {"--single-instances", 2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word != nullptr ? row.word : "no flag");
        std::string ignored;
        runCommand("rm -rf " + shellQuoted(directory + "/out"), &ignored);
        std::vector<std::string> extra;
        if (row.word != nullptr)
            extra.push_back(row.word);
        std::string text;
        ASSERT_EQ(runBundle(words(false, extra), &text), row.status) << text;
        std::string options = readFile(directory + "/out/bin/mvn.vmoptions");
        if (row.status != 0) {
            EXPECT_NE(access((directory + "/out").c_str(), F_OK), 0);
        } else if (row.line == nullptr) {
            EXPECT_FALSE(contains(options, "javalaunch.instance")) << options;
        } else {
            EXPECT_TRUE(contains(options, row.line)) << options;
        }
    }
}

// A Windows folder and a single file are made under NAME.partial and
// renamed: what bundle prints names the file as it stays.
TEST_F(BundleFolderTest, PrintsOnlyThePathsThatStay) {
    skipWithoutPe(true);
    struct Row {
        bool singleFile;
        const char* launcher; // as printed, under the scratch directory
    } rows[] = {{false, "out/bin/mvn.exe"}, {true, "out.exe"}};
    for (const Row& row : rows) {
        std::vector<std::string> all = words(true, {});
        if (row.singleFile) {
            all.erase(all.begin(), all.begin() + 2); // a single file carries no runtime
            all.insert(all.begin(), {"--single-file", "--java-min", "17"});
        }
        std::string text;
        ASSERT_EQ(runBundle(all, &text), 0) << text;
        EXPECT_TRUE(
            contains(text, directory + "/" + row.launcher + ": resources set: code page utf-8\n"))
            << text;
        EXPECT_FALSE(contains(text, ".partial")) << text;
    }
}

} // namespace
