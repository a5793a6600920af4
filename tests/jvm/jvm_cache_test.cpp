// The class-data cache on real VMs: made by the first start, used by the
// next, and never in the way of a launch. Whether a class came from the
// cache is read from the VM's own class-loading log (-verbose).
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/jvm/jvm_harness.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

static bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The output without the VM's class-loading lines: what the program
// printed, and anything else the VM did.
static std::string withoutClassLoading(const std::string& out) {
    std::string kept;
    for (size_t start = 0; start < out.size();) {
        size_t end = std::min(out.find('\n', start), out.size());
        std::string line = out.substr(start, end - start);
        if (line.find("[class,load]") == std::string::npos) {
            kept += line + "\n";
        }
        start = end + 1;
    }
    return kept;
}

// Where the VM says it took LaunchProbe from: "file:..." or "shared objects
// file" (and "(top)" for a dynamic archive).
static std::string probeSource(const std::string& out) {
    static const std::string marker = " LaunchProbe source: ";
    size_t at = out.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    size_t start = at + marker.size();
    return out.substr(start, out.find('\n', start) - start);
}

static bool fromCache(const LaunchResult& result) {
    return startsWith(probeSource(result.out), "shared objects file");
}

static bool fromJar(const LaunchResult& result) {
    return startsWith(probeSource(result.out), "file:");
}

static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Beside its caches each executable has a note naming it.
static bool isSourceNote(const std::string& name) {
    return name.size() > 7 && name.compare(name.size() - 7, 7, "-source") == 0;
}

class ClassDataCache : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        home = makeRuntimeHome(&GetParam());
        ASSERT_FALSE(home.empty());
        fs::copy_file(JVM_TEST_JAR, home + "/probe.jar");
        useCacheRoot(home + "/user-cache");
    }
    void TearDown() override {
        unsetenv("XDG_CACHE_HOME");
        removeRuntimeHome(home);
    }
    void useCacheRoot(const std::string& root) {
        cacheRoot = root;
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    std::string cacheDirectory() const {
        return cacheRoot + "/javalaunch";
    }
    // The probe from its jar, with class loading shown, the cache on and
    // the options given.
    std::string line(const std::string& options = "", const char* request = "hello") const {
        return "-classpath " + home + "/probe.jar " + options +
               " -verbose -Djavalaunch.cache=on LaunchProbe " + request;
    }
    LaunchResult launch(const std::string& text) {
        std::string launcher = placeLauncher(home, "launcher", text.c_str());
        EXPECT_FALSE(launcher.empty());
        LaunchResult result = runProgram(launcher, "C.UTF-8");
        waitUntilMade();
        return result;
    }
    // An AOT cache is assembled after the training start has ended; this
    // waits until no temporary file is left.
    void waitUntilMade() const {
        for (int wait = 0; wait < 3000; wait++) {
            std::vector<std::string> names = cacheFiles();
            if (std::none_of(names.begin(), names.end(), [](const std::string& name) {
                    return name.find(".tmp") != std::string::npos;
                })) {
                return;
            }
            usleep(100000);
        }
        ADD_FAILURE() << "temporary files left: " << testing::PrintToString(cacheFiles());
    }
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(cacheDirectory(), error)) {
            std::string name = entry.path().filename().string();
            if (!isSourceNote(name)) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The one cache file; fails the test when there is not exactly one.
    std::string onlyCacheFile() const {
        std::vector<std::string> names = cacheFiles();
        EXPECT_EQ(1u, names.size()) << testing::PrintToString(names);
        return names.size() == 1 ? names[0] : "";
    }
    void writeOptionsFile(const std::string& text) const {
        writeFile(home + "/bin/launcher.vmoptions", text);
    }
    std::vector<std::string> sourceNotes() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(cacheDirectory(), error)) {
            if (isSourceNote(entry.path().filename().string())) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    std::string home;
    std::string cacheRoot;
};

// The program's greeting and nothing from the VM, on either stream.
static void expectQuietGreeting(const LaunchResult& result, const std::string& what) {
    EXPECT_EQ(1, result.status) << what << "\n" << result.err;
    EXPECT_EQ("", result.err) << what;
    EXPECT_EQ("probe: hello\n", withoutClassLoading(result.out)) << what;
}

TEST_P(ClassDataCache, FirstStartMakesItAndLaterStartsUseIt) {
    LaunchResult first = launch(line());
    expectQuietGreeting(first, "first start");
    EXPECT_TRUE(fromJar(first)) << probeSource(first.out);
    std::string made = onlyCacheFile();
    EXPECT_EQ(std::string::npos, made.find(".tmp")) << made;

    for (const char* start : {"second start", "third start"}) {
        LaunchResult later = launch(line());
        expectQuietGreeting(later, start);
        EXPECT_TRUE(fromCache(later)) << start << ": " << probeSource(later.out);
        EXPECT_EQ(made, onlyCacheFile()) << start;
    }
}

// The VM writes what it recorded on the way out of System.exit too.
TEST_P(ClassDataCache, ProgramEndingWithSystemExitStillMakesIt) {
    for (const char* start : {"first", "second"}) {
        LaunchResult result = launch(line("", "exit 7"));
        EXPECT_EQ(7, result.status) << start << "\n" << result.err;
        EXPECT_EQ("", result.err) << start;
        EXPECT_EQ("", withoutClassLoading(result.out)) << start;
        EXPECT_EQ(std::string(start) == "second", fromCache(result)) << probeSource(result.out);
    }
    onlyCacheFile();
}

TEST_P(ClassDataCache, ThePropertyIsTakenAndNotPassedOn) {
    for (const char* setting : {"on", "off"}) {
        std::string text = std::string("-Djavalaunch.cache=") + setting + " -classpath " + home +
                           "/probe.jar LaunchProbe props javalaunch.cache";
        LaunchResult result = launch(text);
        EXPECT_EQ(1, result.status) << result.err;
        EXPECT_EQ("javalaunch.cache=null\n", result.out) << setting;
        EXPECT_EQ("", result.err) << setting;
    }
    // Only "on" made a cache.
    onlyCacheFile();
    removeRuntimeHome(cacheRoot);
    LaunchResult off =
        launch("-Djavalaunch.cache=off -classpath " + home + "/probe.jar LaunchProbe");
    EXPECT_TRUE(cacheFiles().empty()) << testing::PrintToString(cacheFiles());
    EXPECT_EQ("", off.err);
}

// Each change makes a new cache and removes the one it replaces.
TEST_P(ClassDataCache, ChangedClassPathOrOptionsMakeANewOne) {
    fs::copy_file(JVM_TEST_JAR, home + "/other.jar");
    struct Row {
        const char* what;
        std::string line;
    };
    const Row rows[] = {
        {"the first line", line()},
        {"an option added", line("-Dprobe.changed=1")},
        {"an option's value changed", line("-Dprobe.changed=2")},
        {"a jar put in front", line("-cp " + home + "/other.jar")},
        {"a heap size", line("-cp " + home + "/other.jar -mx96m")},
    };
    std::vector<std::string> seen;
    for (const Row& row : rows) {
        LaunchResult training = launch(row.line);
        expectQuietGreeting(training, row.what);
        EXPECT_TRUE(fromJar(training)) << row.what << ": " << probeSource(training.out);
        std::string made = onlyCacheFile();
        EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), made)) << row.what;
        seen.push_back(made);
        LaunchResult using_ = launch(row.line);
        EXPECT_TRUE(fromCache(using_)) << row.what << ": " << probeSource(using_.out);
    }

    // A jar that is replaced makes a new one as well.
    fs::last_write_time(home + "/other.jar",
                        fs::last_write_time(home + "/other.jar") + std::chrono::hours(1));
    LaunchResult replaced = launch(rows[4].line);
    expectQuietGreeting(replaced, "a replaced jar");
    EXPECT_TRUE(fromJar(replaced)) << probeSource(replaced.out);
    EXPECT_NE(seen.back(), onlyCacheFile());
}

// A cache file "<name>-<size>.<ext>" rewritten with bytes, under the name
// of its new size when renamed is set.
static std::string rewriteCacheFile(const std::string& directory, const std::string& name,
                                    const std::string& bytes, bool renamed) {
    fs::remove(directory + "/" + name);
    std::string target = name;
    if (renamed) {
        size_t dash = name.rfind('-');
        size_t dot = name.rfind('.');
        target = name.substr(0, dash + 1) + std::to_string(bytes.size()) + name.substr(dot);
    }
    writeFile(directory + "/" + target, bytes);
    return target;
}

// The default archive of another installed VM, or "" when there is none.
static std::string otherVmArchive(const InstalledJdk& jdk) {
    for (const InstalledJdk& other : installedJdks()) {
        std::string archive =
            other.home + "/" + fs::path(other.vmPlace).parent_path().string() + "/classes.jsa";
        if (other.home != jdk.home && fs::exists(archive)) {
            return archive;
        }
    }
    return "";
}

TEST_P(ClassDataCache, DamagedCacheFilesStillRunTheProgram) {
    struct Row {
        const char* what;
        // Keeps its name, which records the size written: a cut-off file.
        bool truncated;
        std::string bytes;
    };
    std::string garbage(300000, '\0');
    for (size_t i = 0; i < garbage.size(); i++) {
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::string other = otherVmArchive(GetParam());
    std::vector<Row> rows = {
        {"truncated", true, ""},
        {"garbage", false, garbage},
        {"empty", false, ""},
        {"the default archive's header on garbage", false, ""},
    };
    if (!other.empty()) {
        rows.push_back({"another VM's archive", false, readFile(other)});
    }
    for (Row& row : rows) {
        removeRuntimeHome(cacheRoot);
        expectQuietGreeting(launch(line()), std::string(row.what) + ": training");
        std::string name = onlyCacheFile();
        std::string written = readFile(cacheDirectory() + "/" + name);
        if (row.truncated) {
            row.bytes = written.substr(0, written.size() / 2);
        } else if (row.bytes.empty() && std::string(row.what) != "empty") {
            row.bytes = written.substr(0, 4096) + garbage;
        }
        rewriteCacheFile(cacheDirectory(), name, row.bytes, !row.truncated);
        for (const char* start : {"first start after", "second start after"}) {
            expectQuietGreeting(launch(line()), std::string(start) + " " + row.what);
        }
        if (row.truncated) {
            // A cut-off file is thrown away and made again.
            EXPECT_TRUE(fromCache(launch(line()))) << row.what;
        }
    }
}

TEST_P(ClassDataCache, UnusableCacheDirectoryRunsWithout) {
    struct Row {
        const char* what;
        std::string root;
        // Made before the launch: "file" a plain file at the path, "open"
        // a folder anyone may write to.
        const char* make;
        std::string at;
    };
    const Row rows[] = {
        {"a file where the cache root should be", home + "/root-file", "file", home + "/root-file"},
        {"a file where our folder should be", home + "/root", "file", home + "/root/javalaunch"},
        {"a folder others may write to", home + "/shared", "open", home + "/shared/javalaunch"},
        {"a root that cannot be made", "/proc/no-such-cache-root", "", ""},
    };
    for (const Row& row : rows) {
        useCacheRoot(row.root);
        if (std::string(row.make) == "file") {
            fs::create_directories(fs::path(row.at).parent_path());
            writeFile(row.at, "not a directory");
        } else if (std::string(row.make) == "open") {
            fs::create_directories(row.at);
            chmod(row.at.c_str(), 0777);
        }
        for (const char* start : {"first", "second"}) {
            LaunchResult result = launch(line());
            expectQuietGreeting(result, std::string(row.what) + ", " + start);
            EXPECT_TRUE(fromJar(result)) << row.what << ": " << probeSource(result.out);
        }
        if (std::string(row.make) == "open") {
            EXPECT_TRUE(cacheFiles().empty()) << testing::PrintToString(cacheFiles());
        }
    }
}

TEST_P(ClassDataCache, SimultaneousFirstStartsBothRun) {
    std::string launcher = placeLauncher(home, "launcher", line().c_str());
    ASSERT_FALSE(launcher.empty());
    std::string base = home + "/simultaneous";
    pid_t first = startProgram(launcher, {}, base + "1");
    pid_t second = startProgram(launcher, {}, base + "2");
    expectQuietGreeting(finishProgram(first, base + "1"), "first of two");
    expectQuietGreeting(finishProgram(second, base + "2"), "second of two");
    waitUntilMade();
    EXPECT_FALSE(cacheFiles().empty());

    LaunchResult after = runProgram(launcher, "C.UTF-8");
    waitUntilMade();
    expectQuietGreeting(after, "the start after");
    EXPECT_TRUE(fromCache(after)) << probeSource(after.out);
    onlyCacheFile();
}

// A recent temporary file of the same key means another start is making
// the cache: this one runs without and leaves it alone. An old one is left
// over from a start that never finished, and is removed.
TEST_P(ClassDataCache, AStartWhileTheCacheIsMadeRunsWithout) {
    expectQuietGreeting(launch(line()), "training");
    std::string made = onlyCacheFile();
    std::string temporary = cacheDirectory() + "/" + made.substr(0, made.rfind('-')) + ".1.jsa.tmp";
    fs::remove(cacheDirectory() + "/" + made);
    writeFile(temporary, "");

    LaunchResult during = runProgram(placeLauncher(home, "launcher", line().c_str()), "C.UTF-8");
    expectQuietGreeting(during, "while it is made");
    EXPECT_TRUE(fromJar(during)) << probeSource(during.out);
    EXPECT_EQ(std::vector<std::string>{fs::path(temporary).filename().string()}, cacheFiles());

    fs::last_write_time(temporary, fs::file_time_type::clock::now() - std::chrono::hours(2));
    expectQuietGreeting(launch(line()), "after it was left");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fromCache(launch(line())));
}

// A JDK whose lib/server is a copy and everything else a link, with a
// release file of our own: the VM runs from the copy, so that is its home.
static std::string makeJdkClaiming(const InstalledJdk& jdk, const std::string& directory,
                                   const std::string& version) {
    fs::path jdkHome = jdk.home;
    fs::create_directories(directory + "/lib");
    for (const fs::directory_entry& entry : fs::directory_iterator(jdkHome)) {
        fs::path name = entry.path().filename();
        if (name != "release" && name != "lib") {
            fs::create_symlink(entry.path(), directory / name);
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(jdkHome / "lib")) {
        fs::path name = entry.path().filename();
        if (name != "server") {
            fs::create_symlink(entry.path(), directory / fs::path("lib") / name);
        }
    }
    fs::copy(jdkHome / "lib/server", directory + "/lib/server", fs::copy_options::recursive);
    writeFile(directory + "/release", "JAVA_VERSION=\"" + version + "\"\n");
    return directory;
}

TEST_P(ClassDataCache, RuntimeTooOldForAnyMechanismRunsWithout) {
    if (fs::path(GetParam().vmPlace).parent_path() != "lib/server") {
        GTEST_SKIP() << "the copy is laid out for lib/server only";
    }
    for (const char* version : {"11.0.2", "1.8.0_412", "12"}) {
        InstalledJdk old = GetParam();
        old.home = makeJdkClaiming(GetParam(), home + "/old-jdk-" + version, version);
        std::string oldHome = makeRuntimeHome(&old);
        ASSERT_FALSE(oldHome.empty());
        fs::copy_file(JVM_TEST_JAR, oldHome + "/probe.jar");
        std::string text = " -classpath " + oldHome +
                           "/probe.jar -verbose -Djavalaunch.cache=on "
                           "LaunchProbe hello";
        std::string launcher = placeLauncher(oldHome, "launcher", text.c_str());
        for (const char* start : {"first", "second"}) {
            LaunchResult result = runProgram(launcher, "C.UTF-8");
            expectQuietGreeting(result, std::string(version) + ", " + start);
            EXPECT_TRUE(fromJar(result)) << version << ": " << probeSource(result.out);
        }
        EXPECT_TRUE(cacheFiles().empty()) << version << testing::PrintToString(cacheFiles());
        removeRuntimeHome(oldHome);
    }
}

// A runtime found by the search is cached as a bundled one, and the cache
// changes when the search chooses another runtime.
TEST_P(ClassDataCache, AFoundRuntimeIsPartOfTheKey) {
    std::string other;
    for (const InstalledJdk& jdk : installedJdks()) {
        if (jdk.home != GetParam().home) {
            other = jdk.home;
        }
    }
    if (other.empty()) {
        GTEST_SKIP() << "needs a second JDK";
    }
    // The home's link to the JDK goes: the search finds it through JAVA_HOME.
    fs::remove(fs::path(home) / fs::path(GetParam().vmPlace).parent_path());
    setenv("JAVA_HOME", GetParam().home.c_str(), 1);
    std::ofstream(home + "/bin/launcher.vmoptions") << "-Djavalaunch.java.search=JAVA_HOME\n";
    LaunchResult training = launch(line());
    expectQuietGreeting(training, "first start");
    EXPECT_TRUE(fromJar(training)) << probeSource(training.out);
    std::string made = onlyCacheFile();
    // The trace, to a file, names the cache used.
    std::string trace = home + "/trace.txt";
    setenv("JAVALAUNCH_DEBUG", trace.c_str(), 1);
    LaunchResult using_ = launch(line());
    unsetenv("JAVALAUNCH_DEBUG");
    expectQuietGreeting(using_, "second start");
    EXPECT_TRUE(fromCache(using_)) << probeSource(using_.out);
    EXPECT_NE(std::string::npos, readFile(trace).find("javalaunch: class-data cache: using " +
                                                      cacheDirectory() + "/" + made + "\n"))
        << readFile(trace);

    setenv("JAVA_HOME", other.c_str(), 1);
    LaunchResult changed = launch(line());
    unsetenv("JAVA_HOME");
    expectQuietGreeting(changed, "another runtime");
    EXPECT_TRUE(fromJar(changed)) << probeSource(changed.out);
    EXPECT_NE(made, onlyCacheFile());
}

// What the VM says when it cannot start, and the status it ends with, are
// the same with the cache on, on the training start and the one after.
TEST_P(ClassDataCache, VmThatCannotStartSaysWhyAsWithoutTheCache) {
    struct Row {
        const char* what;
        std::string options;
    };
    const Row rows[] = {
        {"an initial heap above the maximum", "-Xms512m\n-Xmx256m\n"},
        {"an agent whose file is missing", "-javaagent:" + home + "/missing-agent.jar\n"},
    };
    for (const Row& row : rows) {
        writeOptionsFile(row.options);
        std::string probe = " -classpath " + home + "/probe.jar LaunchProbe hello";
        LaunchResult without = launch("-Djavalaunch.cache=off" + probe);
        EXPECT_NE(0, without.status) << row.what;
        EXPECT_NE("", without.err + without.out) << row.what;
        for (const char* start : {"training start", "start after"}) {
            LaunchResult with = launch("-Djavalaunch.cache=on" + probe);
            EXPECT_EQ(without.status, with.status) << row.what << ", " << start;
            EXPECT_EQ(without.out, with.out) << row.what << ", " << start;
            EXPECT_EQ(without.err, with.err) << row.what << ", " << start;
        }
        EXPECT_TRUE(cacheFiles().empty()) << row.what << testing::PrintToString(cacheFiles());
    }
}

// The VM splits its archive options at the path separator: a cache root
// holding it turns the cache off, and the program runs as without.
TEST_P(ClassDataCache, CacheRootHoldingThePathSeparatorRunsWithout) {
    useCacheRoot(home + "/user:cache");
    for (const char* start : {"first", "second"}) {
        LaunchResult result = launch(line());
        expectQuietGreeting(result, start);
        EXPECT_TRUE(fromJar(result)) << start << ": " << probeSource(result.out);
    }
    EXPECT_FALSE(fs::exists(home + "/user:cache")) << "nothing is made there";
}

// Run as root with a HOME that belongs to someone else, the launcher makes
// nothing there: the user's own programs must still be able to write it.
TEST_P(ClassDataCache, AnotherUsersHomeIsLeftAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to own no home of the test's";
    }
    std::string other = home + "/other-home";
    fs::create_directories(other);
    ASSERT_EQ(0, chown(other.c_str(), 65534, 65534));
    unsetenv("XDG_CACHE_HOME");
    const char* savedHome = getenv("HOME");
    std::string saved = savedHome != nullptr ? savedHome : "";
    setenv("HOME", other.c_str(), 1);
    for (const char* start : {"first", "second"}) {
        LaunchResult result = launch(line());
        expectQuietGreeting(result, start);
        EXPECT_TRUE(fromJar(result)) << start << ": " << probeSource(result.out);
    }
    EXPECT_FALSE(fs::exists(other + "/.cache"));
    setenv("HOME", saved.c_str(), 1);
}

// The assembly of an AOT cache runs with the launch's options, but never
// writes to the log the program's own options name: every line of it is
// the program's.
TEST_P(ClassDataCache, TheProgramsLogIsLeftAsTheProgramWroteIt) {
    std::string log = home + "/program.log";
    writeOptionsFile("-Xlog:class+load=info:file=" + log + ":pid\n");
    std::string launcher = placeLauncher(home, "launcher", line().c_str());
    std::string base = home + "/logged";
    pid_t child = startProgram(launcher, {}, base);
    expectQuietGreeting(finishProgram(child, base), "training start");
    waitUntilMade();
    onlyCacheFile();
    std::string text = readFile(log);
    EXPECT_NE(std::string::npos, text.find("LaunchProbe source: ")) << text.substr(0, 2000);
    std::string mark = "[" + std::to_string(child) + "]";
    size_t lines = 0;
    for (size_t start = 0; start < text.size(); lines++) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        EXPECT_NE(std::string::npos, line.find(mark)) << "not the program's: " << line;
        if (line.find(mark) == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    EXPECT_GT(lines, 10u);
}

// A disk that fills while a training start runs: the VM cannot write what
// it recorded, and the program's output and status stay as without the
// cache (the console launcher, whose status is the program's).
TEST_P(ClassDataCache, DiskThatFillsDuringATrainingStartChangesNothing) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to mount a small file system";
    }
    std::string disk = home + "/small-disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=300m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    }
    useCacheRoot(disk + "/cache");
    std::string probe = " -classpath " + home + "/probe.jar LaunchProbe fill " + disk + "/filler";
    std::string launcher =
        placeConsoleLauncher(home, "console", ("-Djavalaunch.cache=off" + probe).c_str());
    LaunchResult without = runProgram(launcher, "C.UTF-8");
    fs::remove(disk + "/filler");
    EXPECT_EQ(0, without.status) << without.err;
    EXPECT_EQ("probe: disk full\n", without.out) << without.err;
    launcher = placeConsoleLauncher(home, "console", ("-Djavalaunch.cache=on" + probe).c_str());
    LaunchResult with = runProgram(launcher, "C.UTF-8");
    waitUntilMade();
    fs::remove(disk + "/filler");
    EXPECT_EQ(without.status, with.status) << with.err;
    EXPECT_EQ(without.out, with.out);
    EXPECT_EQ(without.err, with.err);
    umount(disk.c_str());
}

// A temporary file dated in the future is no start in progress: it is
// removed and the cache made.
TEST_P(ClassDataCache, TemporaryFileDatedInTheFutureIsStale) {
    expectQuietGreeting(launch(line()), "training");
    std::string made = onlyCacheFile();
    std::string temporary = cacheDirectory() + "/" + made.substr(0, made.rfind('-')) + ".1.jsa.tmp";
    fs::remove(cacheDirectory() + "/" + made);
    writeFile(temporary, "");
    fs::last_write_time(temporary, fs::file_time_type::clock::now() + std::chrono::hours(24 * 400));
    LaunchResult training = launch(line());
    expectQuietGreeting(training, "with a future temporary file");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fromCache(launch(line())));
}

// The caches of an executable that was moved or deleted go at the next
// start of any application; those of one that is there stay.
TEST_P(ClassDataCache, CachesOfApplicationsThatAreGoneAreRemoved) {
    for (const char* name : {"gone", "kept", "launcher"}) {
        std::string launcher = placeLauncher(home, name, line().c_str());
        expectQuietGreeting(runProgram(launcher, "C.UTF-8"), name);
        waitUntilMade();
    }
    ASSERT_EQ(3u, cacheFiles().size()) << testing::PrintToString(cacheFiles());
    ASSERT_EQ(3u, sourceNotes().size()) << testing::PrintToString(sourceNotes());
    fs::remove(home + "/bin/gone");
    expectQuietGreeting(launch(line()), "a start after one was deleted");
    std::vector<std::string> left = cacheFiles();
    ASSERT_EQ(2u, left.size()) << testing::PrintToString(left);
    for (const std::string& name : left) {
        EXPECT_FALSE(startsWith(name, "gone-")) << name;
    }
    EXPECT_EQ(2u, sourceNotes().size()) << testing::PrintToString(sourceNotes());
}

INSTANTIATE_TEST_SUITE_P(Jdks, ClassDataCache, testing::ValuesIn(installedJdks()), jdkTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ClassDataCache);
