// The single file on real VMs: launchline bundle --single-file writes one
// executable carrying the adapter, the options and the jars; its starts
// write them once into the user's cache (or a private temporary folder),
// check them every time and find an installed Java.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "adapter/runtime_search/runtime_search.h"
#include "tests/jvm/jvm_harness.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets a path's modification time that many seconds into the past.
static void ageBy(const std::string& path, int seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

static std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

static std::vector<std::string> entriesMarked(const std::string& folder, const char* mark) {
    std::vector<std::string> names = entriesOf(folder);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) { return !contains(name, mark); }),
                names.end());
    return names;
}

// The folders of extracted files: names without a "~" part.
static std::vector<std::string> extractedFolders(const std::string& apps) {
    std::vector<std::string> names = entriesOf(apps);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return contains(name, "~"); }),
                names.end());
    return names;
}

// A jar holding one stored entry of random bytes: as large as it says on
// disk and in the payload, whatever compresses.
static bool makeRandomJar(const std::string& jar, size_t size, unsigned seed) {
    std::string folder = jar + ".content";
    fs::create_directories(folder);
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint64_t value = random();
        memcpy(&bytes[at], &value, 8);
    }
    writeFile(folder + "/blob.bin", bytes);
    LaunchResult made = runProgramWith(
        JVM_TEST_JAR_TOOL, {"--create", "--no-compress", "--file", jar, "-C", folder, "blob.bin"},
        "", "C.UTF-8");
    fs::remove_all(folder);
    EXPECT_EQ(0, made.status) << made.err;
    return made.status == 0;
}

class SingleFileOnRealVms : public testing::Test {
  protected:
    void SetUp() override {
        jdk17 = jdkOfVersion(17);
        jdk25 = jdkOfVersion(25);
        if (jdk17 == nullptr || jdk25 == nullptr) {
            GTEST_SKIP() << "needs OpenJDK 17 and Temurin 25 under " JVM_TEST_JDK_ROOT;
        }
        savePath = getenv("PATH") != nullptr ? getenv("PATH") : "";
        work = makeRuntimeHome(nullptr);
        ASSERT_FALSE(work.empty());
        fs::copy_file(JVM_TEST_JAR, work + "/probe.jar");
        fs::create_directories(work + "/elsewhere");
        fs::create_directories(work + "/tmp");
        useCache(work + "/cache");
        setenv("TMPDIR", (work + "/tmp").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
        // The installed Java is found through JAVA_HOME unless a case says
        // otherwise; PATH leads nowhere.
        setenv("JAVA_HOME", jdk17->home.c_str(), 1);
        setenv("PATH", (work + "/no-such-bin").c_str(), 1);
    }
    void TearDown() override {
        for (auto at = mounts.rbegin(); at != mounts.rend(); ++at) {
            umount2(at->c_str(), MNT_DETACH);
        }
        setenv("PATH", savePath.c_str(), 1);
        for (const char* name : {"JAVA_HOME", "XDG_CACHE_HOME", "TMPDIR", "XDG_CONFIG_HOME"}) {
            unsetenv(name);
        }
        if (!work.empty()) {
            removeRuntimeHome(work);
        }
    }
    void useCache(const std::string& root) {
        cache = root;
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    std::string appsFolder() const {
        return cache + "/javalaunch/apps";
    }
    std::string temporaryApps() const {
        return std::string(getenv("TMPDIR")) + "/javalaunch-" + std::to_string(geteuid()) + "/apps";
    }
    // The single file at work/NAME from the probe jar (and the items
    // given), with the bundle's further words.
    std::string bundle(const std::vector<std::string>& words,
                       const std::vector<std::string>& items = {}, const char* name = "probe") {
        std::string output = work + "/" + name;
        // A new version is written in the old one's place.
        fs::remove(output);
        std::vector<std::string> arguments = {"bundle",          "--single-file", "--name",
                                              "probe",           "--main",        "LaunchProbe",
                                              "--output",        output,          "--launcher",
                                              JVM_TEST_LAUNCHER, "--adapter",     JVM_TEST_ADAPTER};
        if (std::find(words.begin(), words.end(), "--java-min") == words.end()) {
            arguments.insert(arguments.end(), {"--java-min", "17"});
        }
        arguments.insert(arguments.end(), words.begin(), words.end());
        arguments.push_back(work + "/probe.jar");
        arguments.insert(arguments.end(), items.begin(), items.end());
        LaunchResult made = runProgramWith(JVM_TEST_LAUNCHLINE, arguments, "", "C.UTF-8");
        EXPECT_EQ(0, made.status) << made.out << made.err;
        EXPECT_TRUE(fs::exists(output)) << made.out << made.err;
        return output;
    }
    LaunchResult start(const std::string& program, const std::vector<std::string>& arguments) {
        return runProgramWith(program, arguments, work + "/elsewhere", "C.UTF-8");
    }
    // The one folder of extracted files in apps; fails the test when there
    // is not exactly one.
    std::string onlyFolder(const std::string& apps) const {
        std::vector<std::string> names = extractedFolders(apps);
        EXPECT_EQ(1u, names.size()) << apps << ": " << testing::PrintToString(entriesOf(apps));
        return names.size() == 1 ? apps + "/" + names[0] : "";
    }
    // Until the class-data cache's temporary files are gone (the AOT cache
    // is assembled after its start has ended).
    void waitForCacheWrites() const {
        std::string folder = cache + "/javalaunch";
        for (int wait = 0; wait < 3000; wait++) {
            if (entriesMarked(folder, ".tmp").empty()) {
                return;
            }
            usleep(100000);
        }
        ADD_FAILURE() << "temporary files left: " << testing::PrintToString(entriesOf(folder));
    }
    // A file system of that size (in MiB) at the path, read-only when
    // asked; false when none can be mounted.
    bool mountTmpfs(const std::string& path, int megabytes, bool readOnly) {
        fs::create_directories(path);
        std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
        if (mount("tmpfs", path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
            return false;
        }
        mounts.push_back(path);
        return true;
    }

    const InstalledJdk* jdk17 = nullptr;
    const InstalledJdk* jdk25 = nullptr;
    std::string work;
    std::string cache;
    std::string savePath;
    std::vector<std::string> mounts;
};

// NAME-HASH16: the application's name and 16 hex digits of its table's hash.
static bool isFolderOfProbe(const std::string& folder) {
    std::string name = fs::path(folder).filename().string();
    return name.size() == 6 + 16 && name.compare(0, 6, "probe-") == 0 &&
           name.find_first_not_of("0123456789abcdef", 6) == std::string::npos;
}

// The Java chosen by the version range, the arguments, the class path the
// line names through %~files and the working directory the start had.
TEST_F(SingleFileOnRealVms, FindsAnInstalledJavaAndRunsMainWithItsArguments) {
    struct Row {
        const char* what;
        std::vector<std::string> words;
        const InstalledJdk* javaHome;
        const InstalledJdk* started;
    };
    const Row rows[] = {
        {"min 17, JAVA_HOME of 17", {}, jdk17, jdk17},
        {"min 21 passes JAVA_HOME over", {"--java-min", "21"}, jdk17, jdk25},
        {"max 17 on the system's folder", {"--java-max", "17"}, nullptr, jdk17},
        {"no range on the system's folder", {}, nullptr, jdk25},
    };
    for (const Row& row : rows) {
        if (row.javaHome != nullptr) {
            setenv("JAVA_HOME", row.javaHome->home.c_str(), 1);
        } else {
            unsetenv("JAVA_HOME");
        }
        std::string program = bundle(row.words);
        LaunchResult result =
            start(program, {"props", "java.home", "user.dir", "java.class.path", "two words"});
        std::string folder = onlyFolder(appsFolder());
        EXPECT_TRUE(isFolderOfProbe(folder)) << row.what << ": " << folder;
        EXPECT_EQ(1, result.status) << row.what << "\n" << result.err;
        EXPECT_EQ("java.home=" + row.started->home + "\nuser.dir=" + work +
                      "/elsewhere\njava.class.path=" + folder + "/app/probe.jar\ntwo words=null\n",
                  result.out)
            << row.what << "\n"
            << result.err;
        EXPECT_EQ("", result.err) << row.what;
        for (const char* file : {"bin/libjavai.so", "bin/embedded.vmoptions", "app/probe.jar"}) {
            EXPECT_TRUE(fs::is_regular_file(folder + "/" + file)) << row.what << ": " << file;
        }
        EXPECT_EQ(readFile(work + "/probe.jar"), readFile(folder + "/app/probe.jar"));
        // The adapter is carried deflated, and comes out as it went in.
        EXPECT_LT(fs::file_size(program),
                  fs::file_size(JVM_TEST_LAUNCHER) + fs::file_size(JVM_TEST_ADAPTER) * 3 / 4)
            << row.what;
        EXPECT_EQ(readFile(JVM_TEST_ADAPTER), readFile(folder + "/bin/libjavai.so")) << row.what;
        fs::remove_all(cache);
    }
}

TEST_F(SingleFileOnRealVms, TwoSimultaneousFirstStartsBothRunAndLeaveOneFolder) {
    std::string big = work + "/big.jar";
    ASSERT_TRUE(makeRandomJar(big, 30 << 20, 1));
    std::string program = bundle({}, {big});
    for (int round = 0; round < 3; round++) {
        fs::remove_all(cache);
        std::string base = work + "/simultaneous";
        pid_t first = startProgram(program, {"hello"}, base + "1");
        pid_t second = startProgram(program, {"hello"}, base + "2");
        for (const LaunchResult& result :
             {finishProgram(first, base + "1"), finishProgram(second, base + "2")}) {
            EXPECT_EQ(1, result.status) << "round " << round << "\n" << result.err;
            EXPECT_EQ("probe: hello\n", result.out) << "round " << round << "\n" << result.err;
            EXPECT_EQ("", result.err) << "round " << round;
        }
        std::string folder = onlyFolder(appsFolder());
        EXPECT_EQ(readFile(big), readFile(folder + "/app/big.jar"));
        EXPECT_EQ(std::vector<std::string>{}, entriesMarked(appsFolder(), "~partial-"));
        EXPECT_EQ(std::vector<std::string>{}, entriesMarked(appsFolder(), "~stale-"));
        EXPECT_EQ(1u, entriesMarked(appsFolder(), "~source-").size())
            << testing::PrintToString(entriesOf(appsFolder()));
    }
}

// A start killed while it writes leaves its partial folder; the next start
// writes its own and runs, and leaves the other alone until it is an hour
// old (another start may still be writing it).
TEST_F(SingleFileOnRealVms, AStartKilledWhileWritingIsNoHindrance) {
    std::string big = work + "/big.jar";
    ASSERT_TRUE(makeRandomJar(big, 200 << 20, 2));
    std::string program = bundle({}, {big});
    std::string base = work + "/killed";
    pid_t killed = startProgram(program, {"hello"}, base);
    std::vector<std::string> partial;
    for (int wait = 0; wait < 20000 && partial.empty(); wait++) {
        partial = entriesMarked(appsFolder(), "~partial-");
        usleep(500);
    }
    ASSERT_EQ(1u, partial.size()) << testing::PrintToString(entriesOf(appsFolder()));
    kill(killed, SIGKILL);
    LaunchResult result = finishProgram(killed, base);
    ASSERT_EQ(128 + SIGKILL, result.status) << "the start ended before it was killed";
    ASSERT_EQ(std::vector<std::string>{}, extractedFolders(appsFolder()));
    std::string left = appsFolder() + "/" + partial[0];

    LaunchResult next = start(program, {"hello"});
    EXPECT_EQ(1, next.status) << next.err;
    EXPECT_EQ("probe: hello\n", next.out) << next.err;
    EXPECT_EQ("", next.err);
    EXPECT_EQ(readFile(big), readFile(onlyFolder(appsFolder()) + "/app/big.jar"));
    EXPECT_TRUE(fs::exists(left)) << "a partial folder of this hour is left alone";

    ageBy(left, 3600 + 60);
    LaunchResult later = start(program, {"hello"});
    EXPECT_EQ("probe: hello\n", later.out) << later.err;
    EXPECT_FALSE(fs::exists(left)) << "an hour-old partial folder is removed";
    EXPECT_EQ(std::vector<std::string>{}, entriesMarked(appsFolder(), "~partial-"));
}

// Partial folders made by hand, as a crash at any point leaves them: empty,
// holding some files, holding all but the record.
TEST_F(SingleFileOnRealVms, LeftPartialFoldersOfAnyStateAreNoHindrance) {
    std::string program = bundle({});
    LaunchResult first = start(program, {"hello"});
    ASSERT_EQ("probe: hello\n", first.out) << first.err;
    std::string folder = onlyFolder(appsFolder());
    std::string name = fs::path(folder).filename().string();
    std::vector<std::string> partials;
    for (const char* state : {"empty", "some", "all"}) {
        std::string partial = appsFolder() + "/" + name + "~partial-99999-" + state;
        fs::create_directories(partial);
        if (std::string(state) != "empty") {
            fs::copy(folder + "/bin", partial + "/bin", fs::copy_options::recursive);
        }
        if (std::string(state) == "all") {
            fs::copy(folder + "/app", partial + "/app", fs::copy_options::recursive);
        }
        partials.push_back(partial);
    }
    fs::remove_all(folder);
    for (const char* when : {"young", "old"}) {
        if (std::string(when) == "old") {
            for (const std::string& partial : partials) {
                ageBy(partial, 2 * 3600);
            }
        }
        LaunchResult result = start(program, {"hello"});
        EXPECT_EQ(1, result.status) << when << "\n" << result.err;
        EXPECT_EQ("probe: hello\n", result.out) << when << "\n" << result.err;
        EXPECT_EQ(folder, onlyFolder(appsFolder())) << when;
        for (const std::string& partial : partials) {
            EXPECT_EQ(std::string(when) == "young", fs::exists(partial)) << when << ": " << partial;
        }
    }
}

// Whatever happened to an extracted file, the start puts it right before
// the VM uses it.
TEST_F(SingleFileOnRealVms, ADamagedExtractedFileIsReplacedBeforeUse) {
    std::string program = bundle({"--vm-option", "-Dprobe.who=embedded"});
    LaunchResult first = start(program, {"props", "probe.who"});
    ASSERT_EQ("probe.who=embedded\n", first.out) << first.err;
    std::string folder = onlyFolder(appsFolder());
    std::string jar = folder + "/app/probe.jar";
    std::string adapter = folder + "/bin/libjavai.so";
    std::string options = folder + "/bin/embedded.vmoptions";
    const std::string original[] = {readFile(jar), readFile(adapter), readFile(options)};
    struct Row {
        const char* what;
        std::string path;
        // "overwrite" keeps the size, "truncate" halves it, "delete",
        // "replace" puts a folder in its place.
        const char* damage;
    };
    const Row rows[] = {
        {"the jar overwritten", jar, "overwrite"},
        {"the jar cut short", jar, "truncate"},
        {"the jar deleted", jar, "delete"},
        {"a folder in the jar's place", jar, "replace"},
        {"the adapter overwritten", adapter, "overwrite"},
        {"the adapter deleted", adapter, "delete"},
        {"the options lines changed", options, "overwrite"},
        {"the record deleted", folder + "/.javalaunch-files", "delete"},
        {"the record overwritten", folder + "/.javalaunch-files", "overwrite"},
    };
    for (const Row& row : rows) {
        std::string damage = row.damage;
        size_t size = fs::file_size(row.path);
        if (damage == "overwrite") {
            writeFile(row.path, std::string(size, 'x'));
        } else if (damage == "truncate") {
            fs::resize_file(row.path, size / 2);
        } else {
            fs::remove(row.path);
            if (damage == "replace") {
                fs::create_directories(row.path + "/inside");
            }
        }
        LaunchResult result = start(program, {"props", "probe.who"});
        EXPECT_EQ(1, result.status) << row.what << "\n" << result.err;
        EXPECT_EQ("probe.who=embedded\n", result.out) << row.what << "\n" << result.err;
        EXPECT_EQ("", result.err) << row.what;
        EXPECT_EQ(folder, onlyFolder(appsFolder())) << row.what;
        EXPECT_EQ(original[0], readFile(jar)) << row.what;
        EXPECT_EQ(original[1], readFile(adapter)) << row.what;
        EXPECT_EQ(original[2], readFile(options)) << row.what;
        EXPECT_EQ(std::vector<std::string>{}, entriesMarked(appsFolder(), "~stale-")) << row.what;
        EXPECT_EQ(std::vector<std::string>{}, entriesMarked(appsFolder(), "~partial-")) << row.what;
    }
}

// A cache that cannot take the files sends them to the private temporary
// folder; the program runs from there.
TEST_F(SingleFileOnRealVms, AnUnusableCacheRunsFromTheTemporaryFolder) {
    struct Row {
        const char* what;
        // "file" a plain file at the path, "open" a folder anyone may
        // write to, "read-only" a read-only file system (root only), ""
        // nothing.
        const char* make;
        std::string root;
        std::string at;
    };
    const Row rows[] = {
        {"a file where the cache root should be", "file", work + "/root-file", work + "/root-file"},
        {"a file where our folder should be", "file", work + "/root", work + "/root/javalaunch"},
        {"a folder others may write to", "open", work + "/shared", work + "/shared/javalaunch"},
        {"a read-only file system", "read-only", work + "/read-only", work + "/read-only"},
        // The class path would be split at the ':' in the folder's path.
        {"a root holding the path separator", "", work + "/user:cache", ""},
    };
    std::string program = bundle({});
    for (const Row& row : rows) {
        std::string make = row.make;
        if (make == "read-only" && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << row.what << ": needs root, to mount a file system\n";
            continue;
        }
        useCache(row.root);
        if (make == "file") {
            fs::create_directories(fs::path(row.at).parent_path());
            writeFile(row.at, "not a folder");
        } else if (make == "open") {
            fs::create_directories(row.at);
            chmod(row.at.c_str(), 0777);
        } else if (make == "read-only") {
            ASSERT_TRUE(mountTmpfs(row.at, 4, true)) << strerror(errno);
        }
        fs::remove_all(work + "/tmp");
        fs::create_directories(work + "/tmp");
        for (const char* when : {"first", "second"}) {
            LaunchResult result = start(program, {"props", "java.class.path"});
            EXPECT_EQ(1, result.status) << row.what << ", " << when << "\n" << result.err;
            EXPECT_EQ("java.class.path=" + onlyFolder(temporaryApps()) + "/app/probe.jar\n",
                      result.out)
                << row.what << ", " << when << "\n"
                << result.err;
            EXPECT_EQ("", result.err) << row.what;
        }
        if (make == "open") {
            EXPECT_EQ(std::vector<std::string>{}, entriesOf(row.at)) << row.what;
        } else if (make.empty()) {
            EXPECT_FALSE(fs::exists(row.root)) << row.what << ": nothing is written there";
        }
        struct stat status = {};
        ASSERT_EQ(0, stat(temporaryApps().c_str(), &status));
        EXPECT_EQ(0700u, status.st_mode & 0777) << row.what;
    }
}

// Neither the cache nor the temporary folder: the start says where and why,
// and ends with status 1 before any VM.
TEST_F(SingleFileOnRealVms, NeitherPlaceUsableSaysWhy) {
    struct Row {
        const char* what;
        // Of the cache root, and of TMPDIR: "file" a plain file in its
        // place, "open" our folder in it open to anyone, "read-only" a
        // read-only file system (root only).
        const char* cacheMake;
        const char* temporaryMake;
        const char* reason;
    };
    const Row rows[] = {
        {"files in place of both", "file", "file", "it is not in a folder of this user's"},
        {"a file for the cache, an open temporary folder", "file", "open",
         "it is not in a folder of this user's"},
        {"a read-only cache, a file for TMPDIR", "read-only", "file", "Read-only file system"},
        {"a read-only cache, an open temporary folder", "read-only", "open",
         "Read-only file system"},
        {"both read-only", "read-only", "read-only", "Read-only file system"},
    };
    std::string program = bundle({});
    int index = 0;
    for (const Row& row : rows) {
        if ((std::string(row.cacheMake) == "read-only" ||
             std::string(row.temporaryMake) == "read-only") &&
            geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << row.what << ": needs root, to mount a file system\n";
            continue;
        }
        std::string place = work + "/places-" + std::to_string(index++);
        fs::create_directories(place);
        std::string made[2] = {place + "/cache", place + "/tmp"};
        const char* makes[2] = {row.cacheMake, row.temporaryMake};
        for (int which = 0; which < 2; which++) {
            std::string make = makes[which];
            if (make == "file") {
                writeFile(made[which], "not a folder");
            } else if (make == "open") {
                std::string open = made[which] + "/javalaunch-" + std::to_string(geteuid());
                fs::create_directories(open);
                chmod(open.c_str(), 0777);
            } else {
                ASSERT_TRUE(mountTmpfs(made[which], 4, true)) << strerror(errno);
            }
        }
        useCache(made[0]);
        setenv("TMPDIR", made[1].c_str(), 1);
        LaunchResult result = start(program, {"hello"});
        EXPECT_EQ(1, result.status) << row.what;
        EXPECT_EQ("", result.out) << row.what;
        EXPECT_EQ("Error launching application: Could not write the application's files to " +
                      cache + "/javalaunch/apps: " + row.reason + "\n",
                  result.err)
            << row.what;
    }
}

// A disk too small for the files: the start says so and leaves nothing
// half-written. Once written, a full disk changes nothing.
TEST_F(SingleFileOnRealVms, AFullDiskSaysWhyAndLeavesNoPartialFolder) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to mount a small file system";
    }
    std::string disk = work + "/small-disk";
    ASSERT_TRUE(mountTmpfs(disk, 24, false)) << strerror(errno);
    useCache(disk + "/cache");
    setenv("TMPDIR", (disk + "/tmp").c_str(), 1);
    fs::create_directories(disk + "/tmp");
    std::string big = work + "/big.jar";
    ASSERT_TRUE(makeRandomJar(big, 40 << 20, 3));
    std::string tooLarge = bundle({}, {big}, "too-large");
    for (const char* when : {"first", "second"}) {
        LaunchResult refused = start(tooLarge, {"hello"});
        EXPECT_EQ(1, refused.status) << when;
        EXPECT_EQ("", refused.out) << when;
        EXPECT_TRUE(contains(refused.err, "Could not write the application's files to " +
                                              appsFolder() + ": No space left on device"))
            << when << "\n"
            << refused.err;
        for (const std::string& apps : {appsFolder(), temporaryApps()}) {
            EXPECT_EQ(std::vector<std::string>{}, entriesMarked(apps, "~partial-")) << when;
            EXPECT_EQ(std::vector<std::string>{}, extractedFolders(apps)) << when;
        }
    }

    std::string fits = bundle({"--vm-option", "-Dprobe.who=embedded"}, {}, "fits");
    LaunchResult before = start(fits, {"props", "probe.who", "java.class.path"});
    EXPECT_EQ(1, before.status) << before.err;
    EXPECT_TRUE(contains(before.out, "probe.who=embedded\n")) << before.err;
    std::vector<std::string> entries = entriesOf(appsFolder());
    // Filled to the last byte.
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        std::string block(1 << 20, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    {
        std::ofstream filler(disk + "/filler-bytes", std::ios::binary);
        while (filler.put('f')) {
            filler.flush();
        }
    }
    for (const char* when : {"first", "second"}) {
        LaunchResult after = start(fits, {"props", "probe.who", "java.class.path"});
        EXPECT_EQ(before.status, after.status) << when;
        EXPECT_EQ(before.out, after.out) << when;
        EXPECT_EQ(before.err, after.err) << when;
        EXPECT_EQ(entries, entriesOf(appsFolder())) << when;
    }
}

static std::string probeSource(const std::string& out) {
    static const std::string marker = " LaunchProbe source: ";
    size_t at = out.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    size_t start = at + marker.size();
    return out.substr(start, out.find('\n', start) - start);
}

static std::string withoutClassLoading(const std::string& out) {
    std::string kept;
    for (size_t start = 0; start < out.size();) {
        size_t end = std::min(out.find('\n', start), out.size());
        std::string line = out.substr(start, end - start);
        if (!contains(line, "[class,load]")) {
            kept += line + "\n";
        }
        start = end + 1;
    }
    return kept;
}

// The extracted jars are the class path the class-data cache keys on: the
// first start makes it, the second loads the program from it.
TEST_F(SingleFileOnRealVms, TheClassDataCacheIsUsedFromTheSecondStart) {
    for (const InstalledJdk* jdk : {jdk17, jdk25}) {
        fs::remove_all(cache);
        setenv("JAVA_HOME", jdk->home.c_str(), 1);
        std::string program =
            bundle({"--vm-option", "-verbose", "--vm-option", "-Djavalaunch.cache=on"});
        LaunchResult first = start(program, {"hello"});
        waitForCacheWrites();
        EXPECT_EQ("probe: hello\n", withoutClassLoading(first.out)) << jdk->name << first.err;
        std::string jar = onlyFolder(appsFolder()) + "/app/probe.jar";
        EXPECT_EQ("file:" + jar, probeSource(first.out)) << jdk->name;
        for (const char* when : {"second", "third"}) {
            LaunchResult later = start(program, {"hello"});
            waitForCacheWrites();
            EXPECT_EQ("probe: hello\n", withoutClassLoading(later.out)) << jdk->name << when;
            EXPECT_EQ(0u, probeSource(later.out).rfind("shared objects file", 0))
                << jdk->name << ", " << when << ": " << probeSource(later.out);
        }
    }
}

// Copies of one single file in two folders share its files and its cache:
// the second copy's very first start maps what the first one's made. A
// single file of another table makes a cache of its own.
TEST_F(SingleFileOnRealVms, CopiesInTwoFoldersShareOneFolderAndOneCache) {
    std::string program =
        bundle({"--vm-option", "-verbose", "--vm-option", "-Djavalaunch.cache=on"});
    fs::create_directories(work + "/other-folder");
    std::string copy = work + "/other-folder/probe-copy";
    fs::copy_file(program, copy);
    std::string cacheFolder = cache + "/javalaunch";
    LaunchResult first = start(program, {"hello"});
    waitForCacheWrites();
    EXPECT_EQ("probe: hello\n", withoutClassLoading(first.out)) << first.err;
    EXPECT_EQ(0u, probeSource(first.out).rfind("file:", 0)) << probeSource(first.out);
    LaunchResult copied = start(copy, {"hello"});
    waitForCacheWrites();
    EXPECT_EQ("probe: hello\n", withoutClassLoading(copied.out)) << copied.err;
    EXPECT_EQ(0u, probeSource(copied.out).rfind("shared objects file", 0))
        << probeSource(copied.out);
    onlyFolder(appsFolder());
    EXPECT_EQ(1u, entriesMarked(cacheFolder, ".jsa").size())
        << testing::PrintToString(entriesOf(cacheFolder));

    std::string other = bundle(
        {"--vm-option", "-verbose", "--vm-option", "-Djavalaunch.cache=on", "--vm-option", "-Dv=2"},
        {}, "other");
    LaunchResult another = start(other, {"hello"});
    waitForCacheWrites();
    EXPECT_EQ("probe: hello\n", withoutClassLoading(another.out)) << another.err;
    EXPECT_EQ(0u, probeSource(another.out).rfind("file:", 0)) << probeSource(another.out);
    EXPECT_EQ(2u, entriesMarked(cacheFolder, ".jsa").size())
        << testing::PrintToString(entriesOf(cacheFolder));
}

// A new version written over the old one: the old version's folder goes
// once it is past its grace minute, and its note with it.
TEST_F(SingleFileOnRealVms, ASecondVersionAtTheSamePathRemovesTheFirstsFolder) {
    std::string program = bundle({"--vm-option", "-Dprobe.version=1"});
    LaunchResult first = start(program, {"props", "probe.version"});
    ASSERT_EQ("probe.version=1\n", first.out) << first.err;
    std::string old = onlyFolder(appsFolder());
    std::string oldName = fs::path(old).filename().string();
    ageBy(old, 120);

    bundle({"--vm-option", "-Dprobe.version=2"});
    LaunchResult second = start(program, {"props", "probe.version"});
    EXPECT_EQ("probe.version=2\n", second.out) << second.err;
    std::string current = onlyFolder(appsFolder());
    EXPECT_NE(old, current);
    EXPECT_FALSE(fs::exists(old));
    std::vector<std::string> notes = entriesMarked(appsFolder(), "~source-");
    ASSERT_EQ(1u, notes.size()) << testing::PrintToString(entriesOf(appsFolder()));
    EXPECT_EQ(0u, notes[0].rfind(fs::path(current).filename().string() + "~source-", 0))
        << notes[0];
}

// The folder of another executable of the same application is left while
// that executable is there.
TEST_F(SingleFileOnRealVms, AnotherCopysFolderStaysWhileTheCopyIsThere) {
    std::string copy = bundle({"--vm-option", "-Dprobe.version=1"}, {}, "copy");
    ASSERT_EQ("probe.version=1\n", start(copy, {"props", "probe.version"}).out);
    std::string kept = onlyFolder(appsFolder());
    ageBy(kept, 120);
    std::string program = bundle({"--vm-option", "-Dprobe.version=2"});
    EXPECT_EQ("probe.version=2\n", start(program, {"props", "probe.version"}).out);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(2u, extractedFolders(appsFolder()).size());

    fs::remove(copy);
    EXPECT_EQ("probe.version=2\n", start(program, {"props", "probe.version"}).out);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(1u, extractedFolders(appsFolder()).size());
    EXPECT_EQ(1u, entriesMarked(appsFolder(), "~source-").size());
}

// The embedded lines come first, then the file beside the executable (the
// bundle asks for it), then the user's: a later option wins, and %~files
// names the folder in each.
TEST_F(SingleFileOnRealVms, TheFileBesideAndTheUsersWinOverTheEmbeddedLines) {
    std::string program =
        bundle({"--options-beside", "--vm-option", "-Dprobe.who=embedded", "--vm-option",
                "-Dprobe.kept=embedded", "--vm-option", "-Dprobe.where=%~files/app"});
    std::vector<std::string> request = {"props", "probe.who", "probe.kept", "probe.where",
                                        "probe.beside"};
    LaunchResult embedded = start(program, request);
    std::string folder = onlyFolder(appsFolder());
    EXPECT_EQ("probe.who=embedded\nprobe.kept=embedded\nprobe.where=" + folder +
                  "/app\nprobe.beside=null\n",
              embedded.out)
        << embedded.err;

    writeFile(program + ".vmoptions", "-Dprobe.who=beside\n-Dprobe.beside=%~files/bin\n");
    LaunchResult beside = start(program, request);
    EXPECT_EQ("probe.who=beside\nprobe.kept=embedded\nprobe.where=" + folder +
                  "/app\nprobe.beside=" + folder + "/bin\n",
              beside.out)
        << beside.err;

    fs::create_directories(work + "/config/probe");
    writeFile(work + "/config/probe/probe.vmoptions", "-Dprobe.who=user\n");
    LaunchResult user = start(program, request);
    EXPECT_EQ("probe.who=user\nprobe.kept=embedded\nprobe.where=" + folder +
                  "/app\nprobe.beside=" + folder + "/bin\n",
              user.out)
        << user.err;
    EXPECT_EQ("", user.err);
}

// A single file sits where anything may be dropped beside it (a download
// folder, a stick): an options file there is read only when the bundle
// asked for one, and then only one of this user's that nobody else may
// change. The user's own file is read either way.
TEST_F(SingleFileOnRealVms, AnOptionsFileBesideItIsReadOnlyWhenAskedAndTrusted) {
    struct Row {
        const char* what;
        bool optionsBeside;
        const char* lines;
        mode_t mode;
        uid_t owner;        // 0: this user's
        bool isLink;        // a link to a file of this user's with those lines
        bool inUserFolder;  // the user's own file instead
        const char* who;    // probe.who as main sees it; null: refused
        const char* reason; // why it was refused
    };
    const char* agent = "-Dprobe.who=beside\n-javaagent:/tmp/planted/agent.jar\n";
    const Row rows[] = {
        {"not asked for, a planted agent", false, agent, 0644, 0, false, false, "null", nullptr},
        {"asked for, this user's", true, "-Dprobe.who=beside\n", 0644, 0, false, false, "beside",
         nullptr},
        {"asked for, world-writable", true, agent, 0666, 0, false, false, nullptr,
         "other users may change it"},
        {"asked for, group-writable", true, agent, 0664, 0, false, false, nullptr,
         "other users may change it"},
        {"asked for, another user's", true, agent, 0644, 65534, false, false, nullptr,
         "it belongs to another user"},
        {"asked for, a link", true, "-Dprobe.who=beside\n", 0644, 0, true, false, nullptr,
         "it is a link"},
        {"not asked for, the user's own", false, "-Dprobe.who=user\n", 0644, 0, false, true, "user",
         nullptr},
    };
    for (const Row& row : rows) {
        if (row.owner != 0 && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << row.what << ": needs root, to give a file away\n";
            continue;
        }
        std::string program =
            bundle(row.optionsBeside ? std::vector<std::string>{"--options-beside"}
                                     : std::vector<std::string>{});
        std::string options = program + ".vmoptions";
        if (row.inUserFolder) {
            options = work + "/config/probe/probe.vmoptions";
            fs::create_directories(work + "/config/probe");
        }
        std::string written = row.isLink ? work + "/elsewhere/linked.vmoptions" : options;
        writeFile(written, row.lines);
        ASSERT_EQ(0, chmod(written.c_str(), row.mode));
        if (row.owner != 0) {
            ASSERT_EQ(0, chown(written.c_str(), row.owner, row.owner));
        }
        if (row.isLink) {
            ASSERT_EQ(0, symlink(written.c_str(), options.c_str()));
        }
        LaunchResult result = start(program, {"props", "probe.who"});
        if (row.who != nullptr) {
            EXPECT_EQ(1, result.status) << row.what << "\n" << result.err;
            EXPECT_EQ(std::string("probe.who=") + row.who + "\n", result.out) << row.what;
            EXPECT_EQ("", result.err) << row.what;
        } else {
            // main never ran: it would have printed the property.
            EXPECT_EQ("", result.out) << row.what;
            EXPECT_NE(std::string::npos, result.err.find("javai: the options file " + options +
                                                         " is refused: " + row.reason + "\n"))
                << row.what << "\n"
                << result.err;
        }
        fs::remove(options);
        fs::remove(written);
        fs::remove_all(cache);
    }
}
