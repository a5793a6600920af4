// The class-data cache without a VM: reading the runtime's version, the
// switch and the options it leaves alone, the cache key and file names,
// and the options a launch gets in front of its own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/class_data_cache/class_data_cache.h"
#include "adapter/exception_box.h"

namespace fs = std::filesystem;

// Checks the cache helpers from the inside out: first the pure ones (version parsing, choice of
// mechanism, the option switches, hashes and file names), mostly through tables of rows, then
// applyClassDataCache, which ties them together. Expected and actual options are both turned into
// Texts, so a whole launch can be compared at once, order included. The tests that need real files
// use ScratchDirectory, which gives a test a folder of its own and drops XDG_CACHE_HOME
// afterwards. In the end-to-end tests the order of calls matters: a first launch names the file it
// would train, the test puts a finished cache beside that name, and a second launch must pick it
// up.
typedef std::vector<std::string> Texts;

// Builds the list the functions under test take. Callers pass temporaries that are gone before the
// list is read, so these tests rely on addVmOption keeping text of its own.
static VmOptionList optionList(const Texts& texts) {
    VmOptionList list = {0, 0, nullptr};
    for (const std::string& text : texts) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value on failure and so
        // cannot stand in a function that returns a list.
        EXPECT_EQ(0, addVmOption(&list, text.c_str(), nullptr));
    }
    return list;
}

// Copies the option texts out in list order. As strings they compare by content, where the
// pointers in the list would compare by address.
static Texts optionTexts(const VmOptionList& list) {
    Texts texts;
    for (int index = 0; index < list.count; index++) {
        texts.push_back(list.items[index].optionString);
    }
    return texts;
}

TEST(ClassDataCacheVersion, TheFeatureReleaseOfJavaVersion) {
    struct Row {
        // The text of a runtime's release file, or a fragment of one.
        const char* release;
        int major; // -1: no version
    };
    // The number up to the first character that is not a digit counts, so 19-ea gives 19. A
    // leading "1." is passed over, so 1.8.0_412 gives 8, while "1." alone has nothing left to read
    // and fails. Quotes and a final line end may both be missing.
    static const Row rows[] = {
        {"JAVA_VERSION=\"25.0.1\"\n", 25},
        {"IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.15\"\nOS_NAME=\"Linux\"\n", 17},
        {"JAVA_VERSION=\"1.8.0_412\"\n", 8},
        {"JAVA_VERSION=\"13\"", 13},
        {"JAVA_VERSION=21.0.2\r\n", 21},
        {"JAVA_VERSION=\"19-ea\"\n", 19},
        // Other lines that end in the same name do not count.
        {"JAVA_RUNTIME_VERSION=\"17.0.15+6\"\n", -1},
        {"IMPLEMENTOR_JAVA_VERSION=\"17\"\nJAVA_VERSION=\"11.0.2\"\n", 11},
        {"JAVA_VERSION=\"\"\n", -1},
        {"JAVA_VERSION=\"abc\"\n", -1},
        {"JAVA_VERSION=\"1.\"\n", -1},
        {"", -1},
    };
    for (const Row& row : rows) {
        // No row expects -7, so a call that reports success without storing a version still fails
        // the comparison below.
        int major = -7;
        int result = parseReleaseVersion(row.release, &major);
        // For text without a version the return value alone is checked; what is left in major is
        // not part of the contract tested here.
        if (row.major < 0) {
            EXPECT_EQ(-1, result) << row.release;
        } else {
            EXPECT_EQ(0, result) << row.release;
            EXPECT_EQ(row.major, major) << row.release;
        }
    }
}

TEST(ClassDataCacheVersion, EachReleaseGetsItsMechanism) {
    struct Row {
        int major;
        ClassDataMechanism mechanism;
    };
    // The rows stand on both sides of each change: 12 and 13, 18 and 19, 24 and 25. Moving a limit
    // by one release makes a row fail.
    static const Row rows[] = {
        {8, CLASS_DATA_NONE},
        {11, CLASS_DATA_NONE},
        {12, CLASS_DATA_NONE},
        {13, CLASS_DATA_ARCHIVE_AT_EXIT},
        {17, CLASS_DATA_ARCHIVE_AT_EXIT},
        {18, CLASS_DATA_ARCHIVE_AT_EXIT},
        {19, CLASS_DATA_AUTO_ARCHIVE},
        {24, CLASS_DATA_AUTO_ARCHIVE},
        {25, CLASS_DATA_AOT_CACHE},
        {26, CLASS_DATA_AOT_CACHE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.mechanism, mechanismForVersion(row.major)) << row.major;
    }
}

TEST(ClassDataCacheSwitch, EveryOccurrenceIsTakenAndTheLastDecides) {
    struct Row {
        Texts options;
        bool on;
        // What must remain in the list, in the original order, once the switch has been taken out.
        Texts left;
    };
    // Nothing but the exact value "on" turns the cache on: no value, capitals or a trailing space
    // all mean off. Such spellings are still removed, so the VM never gets them. With on followed
    // by off the result is off, and the other way round it is on.
    const Row rows[] = {
        {{"-Da=1", "-Djavalaunch.cache=on", "-Xmx1g"}, true, {"-Da=1", "-Xmx1g"}},
        {{"-Djavalaunch.cache=on", "-Djavalaunch.cache=off"}, false, {}},
        {{"-Djavalaunch.cache=off", "-Djavalaunch.cache=on"}, true, {}},
        {{"-Djavalaunch.cache"}, false, {}},
        {{"-Djavalaunch.cache=ON"}, false, {}},
        {{"-Djavalaunch.cache=on "}, false, {}},
        // Other names that begin alike are the program's own.
        {{"-Djavalaunch.caches=on", "-Djavalaunch.cache.dir=x"},
         false,
         {"-Djavalaunch.caches=on", "-Djavalaunch.cache.dir=x"}},
        {{}, false, {}},
    };
    for (const Row& row : rows) {
        VmOptionList list = optionList(row.options);
        // Starts as the opposite of the expected answer, so takeCacheSwitch has to write a result
        // even when the list is empty or holds no switch.
        bool on = !row.on;
        takeCacheSwitch(&list, &on);
        EXPECT_EQ(row.on, on) << testing::PrintToString(row.options);
        EXPECT_EQ(row.left, optionTexts(list)) << testing::PrintToString(row.options);
    }
}

// The box switch is taken as the cache's is, only from the launch's own
// options: those before first (the hooks) are never looked at.
TEST(ExceptionBoxSwitch, EveryOccurrenceFromFirstOnIsTaken) {
    struct Row {
        Texts options;
        // Index of the first option that may be examined; those at lower indexes stay in place
        // whatever they say.
        int first;
        bool on;
        Texts left;
    };
    // With first at 1, a switch at index 0 is neither obeyed nor removed, while the same switch at
    // index 1 is both. "exceptionboxes" shows that the name has to match in full, not just its
    // beginning.
    const Row rows[] = {
        {{"-Da=1", "-Djavalaunch.exceptionbox=on", "-Xmx1g"}, 0, true, {"-Da=1", "-Xmx1g"}},
        {{"-Djavalaunch.exceptionbox=on", "-Djavalaunch.exceptionbox=off"}, 0, false, {}},
        {{"-Djavalaunch.exceptionbox=off", "-Djavalaunch.exceptionbox=on"}, 0, true, {}},
        {{"-Djavalaunch.exceptionbox"}, 0, false, {}},
        {{"-Djavalaunch.exceptionbox=yes"}, 0, false, {}},
        {{"-Djavalaunch.exceptionboxes=on"}, 0, false, {"-Djavalaunch.exceptionboxes=on"}},
        {{"-Djavalaunch.exceptionbox=on", "-Da=1"},
         1,
         false,
         {"-Djavalaunch.exceptionbox=on", "-Da=1"}},
        {{"-Da=1", "-Djavalaunch.exceptionbox=on", "-Db=2"}, 1, true, {"-Da=1", "-Db=2"}},
    };
    for (const Row& row : rows) {
        VmOptionList list = optionList(row.options);
        // The opposite of the expected answer again, so a row that expects false also proves that
        // the function writes it.
        bool on = !row.on;
        takeExceptionBoxSwitch(&list, row.first, &on);
        EXPECT_EQ(row.on, on) << testing::PrintToString(row.options);
        EXPECT_EQ(row.left, optionTexts(list)) << testing::PrintToString(row.options);
    }
}

// A launch that already handles class-data sharing must be recognised, since options added by the
// cache could contradict its own.
TEST(ClassDataCacheSwitch, OptionsThatManageSharingThemselves) {
    struct Row {
        const char* option;
        bool sharing;
    };
    // The match is made at the start of an option: -Dshare=-Xshare:off contains a sharing option
    // but is an ordinary property. -Xlog:cds reports on sharing without controlling it, so it does
    // not count either.
    static const Row rows[] = {
        {"-Xshare:off", true},
        {"-Xshare:auto", true},
        {"-XX:SharedArchiveFile=app.jsa", true},
        {"-XX:ArchiveClassesAtExit=app.jsa", true},
        {"-XX:+AutoCreateSharedArchive", true},
        {"-XX:AOTCache=app.aot", true},
        {"-XX:AOTCacheOutput=app.aot", true},
        {"-XX:AOTMode=off", true},
        {"-XX:AOTConfiguration=app.conf", true},
        {"-XX:SharedClassListFile=list", true},
        {"-XX:DumpLoadedClassList=list", true},
        {"-Xmx1g", false},
        {"-Xlog:cds", false},
        {"-Dshare=-Xshare:off", false},
    };
    for (const Row& row : rows) {
        // The option under test comes second, so looking at the first entry alone would not find
        // it.
        VmOptionList list = optionList({"-Da=1", row.option});
        EXPECT_EQ(row.sharing, hasSharingOption(&list)) << row.option;
    }
}

// The result points at the value behind the equals sign, not at the whole option, and is null when
// the list has no class path. Of two, a.jar and then b.jar, the later is returned.
TEST(ClassDataCacheSwitch, TheLastClassPathOptionCounts) {
    VmOptionList none = optionList({"-Da=1"});
    EXPECT_EQ(nullptr, findClassPathOption(&none));
    VmOptionList two = optionList({"-Djava.class.path=a.jar", "-Da=1", "-Djava.class.path=b.jar"});
    EXPECT_STREQ("b.jar", findClassPathOption(&two));
}

// Fixture that gives a test an empty directory of its own below ADAPTER_TEST_WORK_DIR and removes
// it with all its contents afterwards. Tests can therefore use fixed names such as app.jar without
// meeting each other's files.
class ScratchDirectory : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::string(ADAPTER_TEST_WORK_DIR) + "/cache-XXXXXX";
        // mkdtemp creates the last part of the path and nothing above it, so the parent has to
        // exist first.
        fs::create_directories(ADAPTER_TEST_WORK_DIR);
        // mkdtemp replaces the six X characters in place, which is why it gets the string's own
        // writable buffer. Afterwards pattern holds the real name, and directory takes it from
        // there.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory = pattern;
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would send later
        // tests to a cache root that no longer exists.
        unsetenv("XDG_CACHE_HOME");
        std::error_code error;
        // The overload with an error code does not throw, so a failed clean-up cannot turn into a
        // test failure.
        fs::remove_all(directory, error);
    }
    // Writes a file at a place relative to the scratch directory, making the folders above it and
    // replacing earlier contents, and returns the full path. The temporary stream closes at the
    // end of its statement, so the size on disk is right once put returns.
    std::string put(const std::string& place, const std::string& bytes = "x") {
        fs::path path = fs::path(directory) / place;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Set by SetUp, without a closing slash; the tests append "/" and a name.
    std::string directory;
};

// The same fixture under a second name, so that its tests are reported as a suite of their own.
typedef ScratchDirectory ClassDataCacheClassPath;

// The VM refuses to archive with a directory that has entries before the
// last jar; missing entries and empty directories do not count.
TEST_F(ClassDataCacheClassPath, AFilledDirectoryBeforeTheLastJarPreventsIt) {
    put("app.jar");
    put("filled/A.class");
    fs::create_directories(directory + "/empty");
    struct Row {
        const char* entries;
        bool archivable;
    };
    // "filled:missing.jar" passes because the missing jar does not count, which leaves no jar
    // behind the directory. "app.jar:filled:app.jar" fails although a jar comes first, since it is
    // the last jar that decides.
    static const Row rows[] = {
        {"app.jar", true},
        {"app.jar:filled", true},
        {"missing.jar:app.jar:missing2.jar:filled", true},
        {"empty:app.jar", true},
        {"filled:app.jar", false},
        {"filled:missing.jar", true},
        {"app.jar:filled:app.jar", false},
        {"filled", true},
        {"", true},
        {"::app.jar::", true},
    };
    for (const Row& row : rows) {
        std::string classPath;
        std::string entries = row.entries;
        // Puts the scratch directory in front of the entries and leaves empty ones empty. Running
        // while start is at most the size keeps an empty entry after a final colon: "::app.jar::"
        // has 11 characters and goes through five passes, with start at 0, 1, 2, 10 and 11.
        for (size_t start = 0; start <= entries.size();) {
            // For the last entry find returns npos, which min turns into the end of the text.
            size_t end = std::min(entries.find(':', start), entries.size());
            std::string entry = entries.substr(start, end - start);
            classPath += (entry.empty() ? "" : directory + "/" + entry);
            classPath += end < entries.size() ? ":" : "";
            // Steps over the colon. After the last entry this gives size + 1, which ends the loop.
            start = end + 1;
        }
        EXPECT_EQ(row.archivable, classPathCanBeArchived(classPath.c_str(), ':')) << row.entries;
    }
}

// A stamp opens with the file's size and a colon, and a semicolon closes it; a missing entry is
// stamped "-;". The class path here is one jar of five bytes and one missing jar, so the text
// begins "5:" and ends "-;".
TEST_F(ClassDataCacheClassPath, StampsFollowEachEntrysSizeAndTime) {
    std::string jar = put("app.jar", "12345");
    std::string classPath = jar + ":" + directory + "/missing.jar";
    char* before = stampClassPath(classPath.c_str(), ':');
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(0, std::string(before).find("5:")) << before;
    EXPECT_EQ("-;", std::string(before).substr(strlen(before) - 2)) << before;
    // The size stays 5 and the time alone moves. Ten seconds is far more than the resolution of
    // file times, so the change cannot be rounded away.
    fs::last_write_time(jar, fs::last_write_time(jar) + std::chrono::seconds(10));
    char* touched = stampClassPath(classPath.c_str(), ':');
    EXPECT_STRNE(before, touched);
    // One byte more than before, so the jar's size goes from 5 to 6.
    put("app.jar", "123456");
    fs::last_write_time(jar, fs::last_write_time(jar) - std::chrono::seconds(10));
    char* resized = stampClassPath(classPath.c_str(), ':');
    EXPECT_STRNE(before, resized);
    // The stamps are allocated with malloc and belong to the caller, so each of the three is freed
    // here.
    free(before);
    free(touched);
    free(resized);
}

TEST(ClassDataCacheKey, EveryInputChangesIt) {
    VmOptionList options = optionList({"-Djava.class.path=a.jar", "-Xmx1g"});
    VmOptionList otherOptions = optionList({"-Djava.class.path=a.jar", "-Xmx2g"});
    VmOptionList fewerOptions = optionList({"-Djava.class.path=a.jar"});
    // One option made of the same characters as the two options in the first list. It must get
    // another key, so the hash has to mark where an option ends.
    VmOptionList joinedOptions = optionList({"-Djava.class.path=a.jar-Xmx1g"});
    // The last field is a pointer to the option list, so the lists above must live as long as the
    // inputs and their copies.
    const CacheInputs base = {
        "/apps/app", "/jdk",  "JAVA_VERSION=\"17\"", "/jdk/lib/server/libjvm.so", 1000, 2000,
        "5:6;",      &options};
    uint64_t key = hashCacheInputs(&base);
    // Equal inputs must give an equal key, or a later launch could never find the cache an earlier
    // one made.
    EXPECT_EQ(key, hashCacheInputs(&base));
    // Ten copies of the base, each then altered in a single field, so that an input the hash
    // ignores shows up by its index.
    std::vector<CacheInputs> changed(10, base);
    changed[0].executable = "/apps/app2";
    changed[1].home = "/jdk2";
    changed[2].releaseText = "JAVA_VERSION=\"17.0.1\"";
    changed[3].vmLibrary = "/jdk/lib/client/libjvm.so";
    changed[4].vmLibrarySize = 1001;
    changed[5].vmLibraryModified = 2001;
    changed[6].classPathStamps = "5:7;";
    changed[7].options = &otherOptions;
    changed[8].options = &fewerOptions;
    changed[9].options = &joinedOptions;
    for (size_t index = 0; index < changed.size(); index++) {
        EXPECT_NE(key, hashCacheInputs(&changed[index])) << "input " << index;
    }
    // Text moved from one field to the next is still another key.
    CacheInputs shifted = base;
    shifted.executable = "/apps/app/jdk";
    shifted.home = "";
    EXPECT_NE(key, hashCacheInputs(&shifted));
}

// The shipped key stays when the folder is moved (every path under it
// changes alike) or its files get new times, and changes with everything
// else that makes a cache invalid.
TEST(ClassDataCacheKey, TheShippedKeyKeepsAMoveAndNothingElse) {
    VmOptionList options = optionList({"-Djava.class.path=/apps/one/app/a.jar", "-Xmx1g"});
    // The same options after the folder has moved from /apps/one to /opt/two: the jar's path below
    // the folder is unchanged.
    VmOptionList moved = optionList({"-Djava.class.path=/opt/two/app/a.jar", "-Xmx1g"});
    VmOptionList outside = optionList({"-Djava.class.path=/other/app/a.jar", "-Xmx1g"});
    VmOptionList other = optionList({"-Djava.class.path=/apps/one/app/a.jar", "-Xmx2g"});
    const CacheInputs base = {"/apps/one/bin/app",
                              "/apps/one",
                              "JAVA_VERSION=\"25\"",
                              "/apps/one/lib/server/libjvm.so",
                              1000,
                              2000,
                              "5;",
                              &options};
    uint64_t key = hashShippedInputs(&base, "/apps/one", CLASS_DATA_AOT_CACHE);
    // The base after a move: each path starts with /opt/two, and the library's time is 2999
    // instead of 2000. The sizes, the release text and the paths below the folder are as before.
    CacheInputs there = {"/opt/two/bin/app",
                         "/opt/two",
                         base.releaseText,
                         "/opt/two/lib/server/libjvm.so",
                         1000,
                         2999,
                         "5;",
                         &moved};
    // The folder is passed beside the inputs, so the hash can tell which part of a path depends on
    // the place. Both calls name their own folder and must agree.
    EXPECT_EQ(key, hashShippedInputs(&there, "/opt/two", CLASS_DATA_AOT_CACHE));
    // Each input changed alone: the executable's name, the release, the VM
    // library's size, a jar's size, an option, a jar outside the folder.
    std::vector<CacheInputs> changed(6, base);
    changed[0].executable = "/apps/one/bin/app2";
    changed[1].releaseText = "JAVA_VERSION=\"25.0.1\"";
    changed[2].vmLibrarySize = 1001;
    // The stamps used here carry a size without a time, since copying a folder may give its jars
    // new times.
    changed[3].classPathStamps = "6;";
    changed[4].options = &other;
    // /other/app/a.jar is not below /apps/one, so no part of its path may be left out of the key.
    changed[5].options = &outside;
    for (size_t index = 0; index < changed.size(); index++) {
        EXPECT_NE(key, hashShippedInputs(&changed[index], "/apps/one", CLASS_DATA_AOT_CACHE))
            << "input " << index;
    }
    // The mechanism counts too, because the same inputs lead to a different kind of file under
    // each mechanism.
    EXPECT_NE(key, hashShippedInputs(&base, "/apps/one", CLASS_DATA_AUTO_ARCHIVE));
}

// A prefix is the file name without its dashes, a dash, 16 characters of hash and a closing dash.
// Since my-app.bin becomes myapp.bin, a dash in the name cannot be mistaken for one that separates
// the parts.
TEST(ClassDataCacheNames, ThePrefixNamesTheExecutableAndHashesItsPath) {
    char* prefix = cacheNamePrefix("/apps/My App!/my-app.bin");
    ASSERT_NE(nullptr, prefix);
    std::string text = prefix;
    EXPECT_EQ(0u, text.find("myapp.bin-")) << text;
    // Ten characters for "myapp.bin-", 16 for the hash and one for the last dash make 27.
    EXPECT_EQ(text.size(), strlen("myapp.bin-") + 16 + 1) << text;
    EXPECT_EQ('-', text.back());
    // The file name is the same and the directory differs, so the hash alone keeps the two
    // prefixes apart.
    char* elsewhere = cacheNamePrefix("/other/My App!/my-app.bin");
    EXPECT_STRNE(prefix, elsewhere);
    // A backslash ends a directory as a slash does, on whatever system the test runs.
    char* windows = cacheNamePrefix("C:\\Apps\\Demo.exe");
    EXPECT_EQ(0u, std::string(windows).find("Demo.exe-")) << windows;
    // A name of 100 characters is cut to 32, which keeps cache file names short; the dash follows
    // straight after.
    char* longName = cacheNamePrefix(("/a/" + std::string(100, 'n')).c_str());
    EXPECT_EQ(std::string(32, 'n') + "-", std::string(longName).substr(0, 33));
    free(prefix);
    free(elsewhere);
    free(windows);
    free(longName);
}

// A cache name is the prefix, 16 lowercase hexadecimal digits, a dash, a decimal size and then
// .jsa or .aot, with nothing after it. Names still ending in .tmp must be rejected, so that an
// unfinished file is not taken for a cache.
TEST(ClassDataCacheNames, OnlyWholeCacheNamesAreRead) {
    const char* prefix = "app-0123456789abcdef-";
    struct Row {
        const char* name;
        bool read;
        uint64_t key;
        long long size;
    };
    // The rejected rows break one part of the pattern at a time: no size, a letter in the size,
    // capitals in the key, 15 digits instead of 16, an unknown extension, another prefix. Leading
    // zeros are fine, so 00000000000000ff reads as 0xff.
    static const Row rows[] = {
        {"app-0123456789abcdef-fedcba9876543210-4096.jsa", true, 0xfedcba9876543210ULL, 4096},
        {"app-0123456789abcdef-00000000000000ff-1.aot", true, 0xff, 1},
        {"app-0123456789abcdef-fedcba9876543210.4242.jsa.tmp", false, 0, 0},
        {"app-0123456789abcdef-fedcba9876543210-4096.jsa.tmp", false, 0, 0},
        {"app-0123456789abcdef-fedcba9876543210-.jsa", false, 0, 0},
        {"app-0123456789abcdef-fedcba9876543210-12x.jsa", false, 0, 0},
        {"app-0123456789abcdef-FEDCBA9876543210-4096.jsa", false, 0, 0},
        {"app-0123456789abcdef-fedcba987654321-4096.jsa", false, 0, 0},
        {"app-0123456789abcdef-fedcba9876543210-4096.txt", false, 0, 0},
        {"other-0123456789abcdef-fedcba9876543210-4096.jsa", false, 0, 0},
    };
    for (const Row& row : rows) {
        uint64_t key = 0;
        long long size = 0;
        int result = parseCacheName(row.name, prefix, &key, &size);
        EXPECT_EQ(row.read ? 0 : -1, result) << row.name;
        if (row.read) {
            EXPECT_EQ(row.key, key) << row.name;
            EXPECT_EQ(row.size, size) << row.name;
        }
    }
}

// Again the same fixture, here for the tests that run applyClassDataCache as a whole.
typedef ScratchDirectory ClassDataCacheOptions;

// What a launch with options gets from applyClassDataCache, with the cache
// root in the scratch directory, for the executable or another owner.
static Texts appliedOptions(const std::string& home, const std::string& library,
                            const Texts& options, const char* owner = nullptr) {
    VmOptionList list = optionList(options);
    // Zero is expected even for launches that get no cache: not being able to serve is no error,
    // so the tests judge by the options that come back.
    EXPECT_EQ(0, applyClassDataCache(home.c_str(), library.c_str(), owner, &list));
    return optionTexts(list);
}

// Ends each option with a space, the last one too, so a search for ".tmp " finds text that closes
// an option.
static std::string joined(const Texts& texts) {
    std::string line;
    for (const std::string& text : texts) {
        line += text + " ";
    }
    return line;
}

TEST_F(ClassDataCacheOptions, EachMechanismTrainsAndThenUses) {
    // Moves the cache root into the scratch directory, away from the cache of the user who runs
    // the tests.
    setenv("XDG_CACHE_HOME", (directory + "/user-cache").c_str(), 1);
    std::string jar = put("app.jar");
    Texts launch = {"-Djava.class.path=" + jar, "-Djavalaunch.cache=on", "-Xmx64m"};
    // The launch without its switch: what must be left at the end of the list whether or not
    // options are added in front.
    Texts own = {"-Djava.class.path=" + jar, "-Xmx64m"};
    struct Row {
        const char* version;
        const char* training;
        const char* extension;
        const char* use;
    };
    static const Row rows[] = {
        {"13.0.2", "-XX:ArchiveClassesAtExit=", ".jsa.tmp", "-XX:SharedArchiveFile="},
        {"18", "-XX:ArchiveClassesAtExit=", ".jsa.tmp", "-XX:SharedArchiveFile="},
        {"19.0.1", "-XX:+AutoCreateSharedArchive -XX:SharedArchiveFile=", ".jsa.tmp",
         "-XX:SharedArchiveFile="},
        {"25.0.1", "-XX:AOTMode=record -XX:AOTConfiguration=", ".aotconf.tmp", "-XX:AOTCache="},
    };
    for (const Row& row : rows) {
        // Each version has a runtime folder of its own. The home is part of the cache key, so a
        // cache finished for an earlier row is not found by the next one.
        std::string home = directory + "/jdk-" + row.version;
        put("jdk-" + std::string(row.version) + "/release",
            std::string("JAVA_VERSION=\"") + row.version + "\"\n");
        std::string library = put("jdk-" + std::string(row.version) + "/lib/server/libjvm.so");
        put("jdk-" + std::string(row.version) + "/bin/java");
        // A dynamic archive extends the base archive beside the VM; a
        // runtime without one (a jlink image made without it) gets none.
        bool dynamic = std::string(row.version).substr(0, 2) != "25";
        if (dynamic) {
            // Has to run before classes.jsa is put in place below, as this is the runtime that
            // lacks a base archive.
            EXPECT_EQ(own, appliedOptions(home, library, launch)) << row.version;
        }
        put("jdk-" + std::string(row.version) + "/lib/server/classes.jsa");
        // The AOT cache cannot be made with a class folder that has files.
        if (!dynamic) {
            // The class path is the runtime's own folder, which holds the release file by now and
            // so is not empty.
            Texts folder = {"-Djava.class.path=" + home, "-Djavalaunch.cache=on"};
            EXPECT_EQ(Texts{"-Djava.class.path=" + home}, appliedOptions(home, library, folder));
        }
        Texts training = appliedOptions(home, library, launch);
        std::string text = joined(training);
        // Ours come first, the launch's own follow unchanged.
        ASSERT_GE(training.size(), own.size()) << text;
        EXPECT_EQ(own, Texts(training.end() - own.size(), training.end())) << text;
        EXPECT_EQ(0u, text.find(row.training)) << text;
        EXPECT_NE(std::string::npos, text.find(std::string(row.extension) + " ")) << text;
        EXPECT_NE(std::string::npos, text.find("-Xlog:cds*=off")) << text;
        // The VM of a training start writes under a temporary name; nothing
        // is in the cache folder until the process ends.
        EXPECT_NE(std::string::npos, text.find(directory + "/user-cache/javalaunch/")) << text;
        EXPECT_NE(std::string::npos, text.find(".tmp ")) << text;

        // A finished cache under the name recording its size is used.
        std::string written = text.substr(text.find(directory + "/user-cache/javalaunch/"));
        written = written.substr(0, written.find(' '));
        // Drops everything from the first dot of the file name on, which leaves the prefix and the
        // key. The search starts at the last slash, so dots in the folders above do not matter.
        std::string base = written.substr(0, written.find('.', written.rfind('/')));
        std::string extension = std::string(row.version).substr(0, 2) == "25" ? ".aot" : ".jsa";
        // The 5 in the name is the length of what is written, as a finished cache records its size
        // in its name.
        std::ofstream(base + "-5" + extension) << "12345";
        // Nothing but the finished file has changed since the training launch, so the key is the
        // same and the file is found.
        Texts use = appliedOptions(home, library, launch);
        EXPECT_EQ(std::string(row.use) + base + "-5" + extension, use.front()) << joined(use);
        EXPECT_EQ(own, Texts(use.end() - own.size(), use.end())) << joined(use);
    }
}

// A single file's cache belongs to the folder of its files, named for
// their table: every copy of it finds the one cache, another table's
// folder and the executable itself never do, and the cache goes with the
// folder.
TEST_F(ClassDataCacheOptions, AnOwnerFolderKeysTheCache) {
    setenv("XDG_CACHE_HOME", (directory + "/user-cache").c_str(), 1);
    put("jdk/release", "JAVA_VERSION=\"17.0.2\"\n");
    std::string library = put("jdk/lib/server/libjvm.so");
    put("jdk/lib/server/classes.jsa");
    std::string home = directory + "/jdk";
    std::string files = directory + "/apps/MyApp-0123456789abcdef";
    std::string otherTable = directory + "/apps/MyApp-fedcba9876543210";
    // The jar stays in the first folder for all the launches below, so the owner is the one thing
    // that differs between them.
    std::string jar = put("apps/MyApp-0123456789abcdef/app/app.jar");
    put("apps/MyApp-fedcba9876543210/app/app.jar");
    Texts launch = {"-Djava.class.path=" + jar, "-Djavalaunch.cache=on"};

    std::string training = joined(appliedOptions(home, library, launch, files.c_str()));
    size_t at = training.find(directory + "/user-cache/javalaunch/");
    // The positions below are computed from at, so the test cannot go on without a match.
    ASSERT_NE(std::string::npos, at) << training;
    std::string written = training.substr(at, training.find(' ', at) - at);
    std::string cache = written.substr(0, written.find('.', written.rfind('/'))) + "-5.jsa";
    std::ofstream(cache) << "12345";
    EXPECT_EQ("-XX:SharedArchiveFile=" + cache,
              appliedOptions(home, library, launch, files.c_str()).front());

    struct Row {
        const char* what;
        const char* owner;
    } strangers[] = {{"another table's folder", otherTable.c_str()}, {"the executable", nullptr}};
    for (const Row& row : strangers) {
        std::string text = joined(appliedOptions(home, library, launch, row.owner));
        EXPECT_EQ(std::string::npos, text.find(cache)) << row.what << ": " << text;
        EXPECT_EQ(0u, text.find("-XX:ArchiveClassesAtExit=")) << row.what << ": " << text;
        // A launch for someone else leaves this cache alone as long as the folder it belongs to
        // exists.
        EXPECT_TRUE(fs::exists(cache)) << row.what;
    }

    // The cache lies under user-cache, not in this folder, so removing the folder does not delete
    // it. The next launch, made for another owner, is what clears it away.
    fs::remove_all(files);
    appliedOptions(home, library, launch, otherTable.c_str());
    EXPECT_FALSE(fs::exists(cache)) << "the folder's cache outlived it";
}

TEST_F(ClassDataCacheOptions, NothingIsAddedWhereItCannotServe) {
    setenv("XDG_CACHE_HOME", (directory + "/user-cache").c_str(), 1);
    std::string jar = put("app.jar");
    put("filled/A.class");
    put("jdk17/release", "JAVA_VERSION=\"17.0.2\"\n");
    std::string library17 = put("jdk17/lib/server/libjvm.so");
    put("jdk11/release", "JAVA_VERSION=\"11.0.2\"\n");
    std::string library11 = put("jdk11/lib/server/libjvm.so");
    std::string home17 = directory + "/jdk17";
    struct Row {
        const char* what;
        std::string home;
        std::string library;
        Texts options;
        Texts left;
    };
    // Where the switch is given it is gone from what is left, even though no cache is used: the VM
    // must not see it in either case.
    const Row rows[] = {
        {"switch absent", home17, library17, {"-Da=1"}, {"-Da=1"}},
        {"switch off", home17, library17, {"-Djavalaunch.cache=off", "-Da=1"}, {"-Da=1"}},
        {"too old", directory + "/jdk11", library11, {"-Djavalaunch.cache=on"}, {}},
        {"own sharing option",
         home17,
         library17,
         {"-Xshare:off", "-Djavalaunch.cache=on"},
         {"-Xshare:off"}},
        {"directory before the jar",
         home17,
         library17,
         {"-Djava.class.path=" + directory + "/filled:" + jar, "-Djavalaunch.cache=on"},
         {"-Djava.class.path=" + directory + "/filled:" + jar}},
        {"no release file", directory, put("lib/server/libjvm.so"), {"-Djavalaunch.cache=on"}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.left, appliedOptions(row.home, row.library, row.options)) << row.what;
    }
    // A cache folder others may write to is never used.
    fs::create_directories(directory + "/user-cache/javalaunch");
    // Set with chmod because the mode given at creation is reduced by the process's umask.
    chmod((directory + "/user-cache/javalaunch").c_str(), 0777);
    EXPECT_EQ(Texts{}, appliedOptions(home17, library17, {"-Djavalaunch.cache=on"}));
    // Nor one the VM's options cannot name, which is not even made.
    setenv("XDG_CACHE_HOME", (directory + "/user:cache").c_str(), 1);
    EXPECT_EQ(Texts{}, appliedOptions(home17, library17, {"-Djavalaunch.cache=on"}));
    EXPECT_FALSE(fs::exists(directory + "/user:cache"));
}
