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
