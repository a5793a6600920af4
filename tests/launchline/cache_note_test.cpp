// Why launchline says the class-data cache will stay off for a runtime
// folder and a class path: the runtime's release, its base archive and its
// java, and where a folder of classes stands among the jars.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/launchline/launchline_test_support.h"
#include "tools/launchline/package/package.h"

namespace {

namespace fs = std::filesystem;

struct CacheNoteCase {
    const char* name;
    const char* release; // the release file's text, or null for none
    std::vector<std::string> runtimeFiles;
    // app.jar is a jar, classes/ a folder of classes, lib/ a folder of
    // jars, empty/ an empty folder.
    std::vector<std::string> classPath;
    int windows;
    const char* why;
};

const char* const noBaseArchive = "the runtime has no base archive (lib/server/classes.jsa); "
                                  "make the image with jlink --generate-cds-archive";

const CacheNoteCase cacheNoteCases[] = {
    {"NoReleaseFile",
     nullptr,
     {"lib/server/classes.jsa"},
     {"app.jar"},
     0,
     "the runtime's version cannot be read (no JAVA_VERSION in its release file)"},
    {"ReleaseWithoutVersion",
     "IMPLEMENTOR=\"Example\"\n",
     {"lib/server/classes.jsa"},
     {"app.jar"},
     0,
     "the runtime's version cannot be read (no JAVA_VERSION in its release file)"},
    {"Java11",
     "JAVA_VERSION=\"11.0.2\"\n",
     {},
     {"app.jar"},
     0,
     "the runtime is older than Java 13"},
    {"Java8",
     "JAVA_VERSION=\"1.8.0_402\"\n",
     {},
     {"app.jar"},
     0,
     "the runtime is older than Java 13"},
    {"Java17WithoutBaseArchive", "JAVA_VERSION=\"17.0.9\"\n", {}, {"app.jar"}, 0, noBaseArchive},
    {"Java17WindowsArchiveInLibOnly",
     "JAVA_VERSION=\"17.0.9\"\n",
     {"lib/server/classes.jsa"},
     {"app.jar"},
     1,
     "the runtime has no base archive (bin/server/classes.jsa); make the image with jlink "
     "--generate-cds-archive"},
    {"Java17Jars",
     "JAVA_VERSION=\"17.0.9\"\n",
     {"lib/server/classes.jsa"},
     {"app.jar", "lib"},
     0,
     ""},
    {"Java17WindowsJars",
     "JAVA_VERSION=\"17.0.9\"\n",
     {"bin/server/classes.jsa"},
     {"app.jar"},
     1,
     ""},
    {"Java21ClassFolderLast",
     "JAVA_VERSION=\"21.0.1\"\n",
     {"lib/server/classes.jsa"},
     {"app.jar", "classes"},
     0,
     ""},
    {"Java21ClassFolderBeforeJar",
     "JAVA_VERSION=\"21.0.1\"\n",
     {"lib/server/classes.jsa"},
     {"classes", "app.jar"},
     0,
     "classes is a folder of classes before a jar; put it last or ship the classes as a jar"},
    {"Java21ClassFolderBeforeFolderOfJars",
     "JAVA_VERSION=\"21.0.1\"\n",
     {"lib/server/classes.jsa"},
     {"classes", "lib"},
     0,
     "classes is a folder of classes before a jar; put it last or ship the classes as a jar"},
    // The class path is looked at before the base archive.
    {"Java21ClassFolderBeforeJarWithoutBaseArchive",
     "JAVA_VERSION=\"21.0.1\"\n",
     {},
     {"classes", "app.jar"},
     0,
     "classes is a folder of classes before a jar; put it last or ship the classes as a jar"},
    {"Java21EmptyFolderBeforeJar",
     "JAVA_VERSION=\"21.0.1\"\n",
     {"lib/server/classes.jsa"},
     {"empty", "app.jar"},
     0,
     ""},
    {"Java25ClassFolder",
     "JAVA_VERSION=\"25\"\n",
     {"bin/java"},
     {"app.jar", "classes"},
     0,
     "classes is a folder of classes, and the cache of Java 25 on takes jars only; ship the "
     "classes as a jar"},
    // Java 25's cache needs no base archive.
    {"Java25Jars", "JAVA_VERSION=\"25\"\n", {"bin/java"}, {"app.jar", "lib"}, 0, ""},
    {"Java25WindowsJars", "JAVA_VERSION=\"25\"\n", {"bin/java.exe"}, {"app.jar"}, 1, ""},
    // Without its java the runtime's cache cannot be assembled, and the
    // archive of Java 19 on, which extends the base archive, serves.
    {"Java25WithoutJava", "JAVA_VERSION=\"25\"\n", {}, {"app.jar"}, 0, noBaseArchive},
    {"Java25WithoutJavaClassFolderLast",
     "JAVA_VERSION=\"25\"\n",
     {"lib/server/classes.jsa"},
     {"app.jar", "classes"},
     0,
     ""},
};

class CacheNote : public testing::TestWithParam<CacheNoteCase> {};

void makeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    writeFile(path.string(), "x", 0644);
}

// The application items of the cases, made once per test.
void makeApplication(const fs::path& folder) {
    makeFile(folder / "app.jar");
    makeFile(folder / "classes/Main.class");
    makeFile(folder / "lib/one.jar");
    fs::create_directories(folder / "empty");
}

TEST_P(CacheNote, SaysWhyItStaysOff) {
    const CacheNoteCase& test = GetParam();
    fs::path folder = scratchDirectory((std::string("cache-note-") + test.name).c_str());
    fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    if (test.release != nullptr)
        writeFile((runtime / "release").string(), test.release, 0644);
    for (const std::string& file : test.runtimeFiles)
        makeFile(runtime / file);
    makeApplication(folder);
    std::vector<fs::path> classPath;
    for (const std::string& item : test.classPath)
        classPath.push_back(folder / item);
    EXPECT_EQ(whyCacheStaysOff(runtime, classPath, test.windows), test.why);
}

INSTANTIATE_TEST_SUITE_P(Cases, CacheNote, testing::ValuesIn(cacheNoteCases),
                         [](const testing::TestParamInfo<CacheNoteCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
