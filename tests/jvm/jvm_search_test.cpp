// The runtime search on real VMs: an application folder without a runtime
// starts on an installed JDK found through JAVA_HOME, PATH or the system's
// folder of runtimes, within the options file's version range.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapter/runtime_search/runtime_search.h"
#include "tests/jvm/jvm_harness.h"

namespace fs = std::filesystem;

static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each case gets a fresh application home and steers the search through this process's own
// environment and the options file under that home. A case writes the file, sets JAVA_HOME or
// PATH, launches, and compares the java.home the VM printed with that of an installed JDK. The
// environment is shared by the whole test process, so a case that sets a further variable has to
// unset it itself; TearDown deals only with PATH and JAVA_HOME.
class RuntimeSearchOnRealVms : public testing::Test {
  protected:
    void SetUp() override {
        jdk17 = jdkOfVersion(17);
        jdk25 = jdkOfVersion(25);
        if (jdk17 == nullptr || jdk25 == nullptr) {
            GTEST_SKIP() << "needs OpenJDK 17 and Temurin 25 under " JVM_TEST_JDK_ROOT;
        }
        // Copied into a string because the pointer getenv returns may no longer hold the old value
        // once setenv has changed PATH.
        savePath = getenv("PATH") != nullptr ? getenv("PATH") : "";
        // Null asks for a home with no runtime in it, so a launch has to search unless a case puts
        // one there.
        home = makeRuntimeHome(nullptr);
        ASSERT_FALSE(home.empty());
        // Neither variable leads anywhere unless a case says so.
        unsetenv("JAVA_HOME");
        // This directory is never created, so a java on the machine's own PATH cannot become a
        // candidate.
        setenv("PATH", (home + "/no-such-bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savePath.c_str(), 1);
        unsetenv("JAVA_HOME");
        // Empty when SetUp skipped before making a home; gtest calls TearDown even then.
        if (!home.empty()) {
            removeRuntimeHome(home);
        }
    }
    // Replaces the whole file, so options of an earlier launch in the same case do not linger, and
    // empty text leaves no version range. The stream is a temporary: it is closed at the end of
    // the statement, before a launch can read the file.
    void writeOptionsFile(const std::string& text) {
        std::ofstream(home + "/bin/launcher.vmoptions", std::ios::binary) << text;
    }
    // The java.home the VM reports, with the launch's result.
    LaunchResult launch() {
        std::string launcher = placeLauncher(home, "launcher", "LaunchProbe props java.home");
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method
        // returns a result.
        EXPECT_FALSE(launcher.empty());
        return runProgram(launcher, "C.UTF-8");
    }
    // The probe's full output for one property. Cases compare it as a whole, so the VM must report
    // exactly the path held in the JDK's home and print nothing else.
    std::string homeLine(const InstalledJdk* jdk) const {
        return "java.home=" + jdk->home + "\n";
    }

    const InstalledJdk* jdk17 = nullptr;
    const InstalledJdk* jdk25 = nullptr;
    std::string home;
    std::string savePath;
};

// Runs one launch per row for the order of places and the version range, then one more with a
// runtime put beside bin.
TEST_F(RuntimeSearchOnRealVms, EachPlaceLeadsToItsRuntime) {
    fs::create_directories(home + "/path-bin");
    // The entry holds only a link, so the search has to follow it to reach OpenJDK 17's home;
    // path-bin itself has no VM library.
    fs::create_symlink(jdk17->home + "/bin/java", home + "/path-bin/java");
    struct Row {
        // A null javaHome leaves JAVA_HOME unset and an empty path means the missing directory;
        // started is the JDK whose home must be printed.
        const char* what;
        const InstalledJdk* javaHome;
        std::string path;
        const char* options;
        const InstalledJdk* started;
    };
    // The rows that end in the system's folder with no upper bound expect 25, so they hold only
    // while 25 is the highest version there. In "PATH too old", for example, the link leads to 17,
    // the minimum is 18, and the search moves on to the system's folder and takes 25.
    const Row rows[] = {
        // The system's folder: the highest version there.
        {"system folder, no range", nullptr, "", "", jdk25},
        {"system folder, min 21", nullptr, "", "-Djavalaunch.java.min=21\n", jdk25},
        {"system folder, max 17", nullptr, "", "-Djavalaunch.java.max=17\n", jdk17},
        // JAVA_HOME and PATH come first, even with a lower version.
        {"JAVA_HOME", jdk17, "", "", jdk17},
        {"JAVA_HOME of 25", jdk25, "", "", jdk25},
        {"PATH through its link", nullptr, home + "/path-bin", "", jdk17},
        // One that does not fit is passed over for the next place.
        {"JAVA_HOME too old", jdk17, "", "-Djavalaunch.java.min=21\n", jdk25},
        {"PATH too old", nullptr, home + "/path-bin", "-Djavalaunch.java.min=18\n", jdk25},
        {"only the system folder", jdk17, home + "/path-bin", "-Djavalaunch.java.search=system\n",
         jdk25},
    };
    // Both variables and the options file are set anew for each row, so no row depends on the one
    // before it.
    for (const Row& row : rows) {
        if (row.javaHome != nullptr) {
            setenv("JAVA_HOME", row.javaHome->home.c_str(), 1);
        } else {
            unsetenv("JAVA_HOME");
        }
        if (!row.path.empty()) {
            setenv("PATH", row.path.c_str(), 1);
        } else {
            setenv("PATH", (home + "/no-such-bin").c_str(), 1);
        }
        writeOptionsFile(row.options);
        LaunchResult result = launch();
        // Status 1 is expected though the VM starts, and a refused launch gives 1 as well. Only
        // the output tells the two apart.
        EXPECT_EQ(1, result.status) << row.what << "\n" << result.err;
        EXPECT_EQ(homeLine(row.started), result.out) << row.what << "\n" << result.err;
        EXPECT_EQ("", result.err) << row.what;
    }
    // A runtime beside bin comes first, though the system's folder has a
    // higher version.
    unsetenv("JAVA_HOME");
    setenv("PATH", (home + "/no-such-bin").c_str(), 1);
    // Made after the loop because the link stays in home and would be found by the rows' launches
    // too. The VM is expected to report the link's target, not home/runtime.
    fs::create_directory_symlink(jdk17->home, home + "/runtime");
    writeOptionsFile("");
    LaunchResult beside = launch();
    EXPECT_EQ(homeLine(jdk17), beside.out) << beside.err;
    EXPECT_EQ("", beside.err);
}

// With a minimum of 26 both 17 and 25 fall short. The empty output shows that no VM ran, and the
// messages must list every JDK turned down, not just the nearest one. They are looked up one by
// one, so their order and further JDKs on the machine do not matter.
TEST_F(RuntimeSearchOnRealVms, NoneFitsNamesEachWithItsReason) {
    writeOptionsFile("-Djavalaunch.java.min=26\n");
    LaunchResult result = launch();
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "launcher needs Java 26 or later (64-bit).\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "Java 17 in " + jdk17->home + ": too old\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "Java 25 in " + jdk25->home + ": too old\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
}

// Launches twice per candidate: first with all places open, where the search must go on to 25,
// then with JAVA_HOME alone, where the refusal must give the reason.
TEST_F(RuntimeSearchOnRealVms, ReleaseLessOrDamagedCandidatesArePassedOver) {
    // A home without a release file or a version in its name, whose VM
    // library is a real one; and one whose VM library is no library.
    std::string nameless = home + "/candidates/myjava";
    fs::create_directories(nameless + "/lib");
    // The link makes the VM library a working one, which leaves the unknown version as the only
    // ground for refusal.
    fs::create_directory_symlink(jdk17->home + "/lib/server", nameless + "/lib/server");
    std::string damaged = home + "/candidates/jdk-21";
    fs::create_directories(damaged + "/lib/server");
    // Folder name and release file agree on 21, so the version is known and only the library can
    // be at fault.
    std::ofstream(damaged + "/release") << "JAVA_VERSION=\"21.0.1\"\n";
    std::ofstream(damaged + "/lib/server/libjvm.so") << "cut short";
    for (const std::string& candidate : {nameless, damaged}) {
        setenv("JAVA_HOME", candidate.c_str(), 1);
        writeOptionsFile("");
        LaunchResult started = launch();
        EXPECT_EQ(homeLine(jdk25), started.out) << candidate << "\n" << started.err;
        writeOptionsFile("-Djavalaunch.java.search=JAVA_HOME\n");
        LaunchResult refused = launch();
        EXPECT_EQ("", refused.out) << candidate;
        // With no version known the message has no number: "Java in" for the first home, "Java 21
        // in" for the second.
        const char* reason = candidate == nameless ? "Java in " : "Java 21 in ";
        const char* why = candidate == nameless ? ": its version is not known\n"
                                                : ": its VM library is damaged\n";
        EXPECT_TRUE(contains(refused.err, reason + candidate + why)) << refused.err;
    }
}

// PATH is taken entry by entry, as a shell finds java: a home planted in
// a later entry and claiming Java 99 (its VM a link to Temurin 25's) does
// not outrank the first entry's OpenJDK 17. Planted first, a home of
// another user's or one anyone may write is passed over, its reason in the
// trace.
TEST_F(RuntimeSearchOnRealVms, PathIsTakenEntryByEntryAndPlantedHomesLose) {
    std::string systemBin = home + "/usr-bin";
    fs::create_directories(systemBin);
    fs::create_symlink(jdk17->home + "/bin/java", systemBin + "/java");
    std::string planted = home + "/planted/jdk-99";
    // vmPlace is relative to the JDK's home. If it were lib/server/libjvm.so, planted/lib would
    // become a real directory and planted/lib/server a link into Temurin 25.
    fs::path vmDirectory = fs::path(jdk25->vmPlace).parent_path();
    fs::create_directories(planted + "/bin");
    // Creating a link does not create its parent folders, so they have to exist first.
    fs::create_directories((fs::path(planted) / vmDirectory).parent_path());
    fs::create_directory_symlink(fs::path(jdk25->home) / vmDirectory,
                                 fs::path(planted) / vmDirectory);
    // An empty file without execute permission is enough to make this entry a candidate, as the
    // trace checked below shows.
    std::ofstream(planted + "/bin/java") << "";
    std::ofstream(planted + "/release") << "JAVA_VERSION=\"99\"\n";
    // Limits the search to PATH, so a result of 17 cannot come from the system's folder.
    writeOptionsFile("-Djavalaunch.java.search=PATH\n");
    setenv("PATH", (systemBin + ":" + planted + "/bin").c_str(), 1);
    LaunchResult after = launch();
    EXPECT_EQ(homeLine(jdk17), after.out) << after.err;

    struct Row {
        const char* what;
        bool foreignOwner;
        int mode;
        const char* reason;
    };
    // Each row breaks one rule only: the first has a harmless mode but a foreign owner, the second
    // has the right owner but a mode open to all.
    const Row rows[] = {
        {"another user's home", true, 0755, "it belongs to another user"},
        {"a home anyone may write", false, 0777, "other users may change it"},
    };
    // The planted home now stands first, so 17 can start only if that home is turned down.
    setenv("PATH", (planted + "/bin:" + systemBin).c_str(), 1);
    for (const Row& row : rows) {
        if (row.foreignOwner && geteuid() != 0) {
            continue;
        }
        // Also hands the home back to the current user in the second row; as root, the first row's
        // owner would otherwise still be there and give the wrong reason.
        ASSERT_EQ(0, chown(planted.c_str(), row.foreignOwner ? 65534 : geteuid(), getegid()))
            << row.what;
        ASSERT_EQ(0, chmod(planted.c_str(), row.mode)) << row.what;
        // The reason is read from the trace, which is written only while this variable is set.
        setenv("JAVALAUNCH_DEBUG", "1", 1);
        LaunchResult first = launch();
        unsetenv("JAVALAUNCH_DEBUG");
        EXPECT_EQ(homeLine(jdk17), first.out) << row.what << "\n" << first.err;
        EXPECT_TRUE(contains(first.err, "javalaunch: candidate (PATH) " + planted +
                                            ": version 99, width unknown, VM library " + planted +
                                            "/" + jdk25->vmPlace + ": not trusted (" + planted +
                                            ": " + row.reason + ")\n"))
            << row.what << "\n"
            << first.err;
    }
    // Placed at the end so that the checks that need no root have already run. A failure among
    // them still counts, as gtest reports a test that both failed and skipped as failed.
    if (geteuid() != 0) {
        GTEST_SKIP() << "another user's home needs root to hand it to uid 65534";
    }
}

// A VM library that claims this machine in its header but does not load
// gives way to the next candidate; when none is left it is named with the
// loader's reason.
TEST_F(RuntimeSearchOnRealVms, AVmThatDoesNotLoadGivesWayToTheNext) {
    std::string broken = home + "/candidates/jdk-30";
    fs::create_directories(broken + "/lib/server");
    std::ofstream(broken + "/release") << "JAVA_VERSION=\"30\"\n";
    // 64 bytes is the size of a 64-bit ELF header; there is nothing after it to load.
    std::string header(64, '\0');
    // The literal is split because a hex escape takes in every hex digit that follows: "\x7fELF"
    // would read E as part of the number. The seven bytes are the ELF magic, then 64-bit,
    // little-endian and version 1.
    header.replace(0, 7,
                   "\x7f"
                   "ELF\x02\x01\x01");
    // The low byte of the ELF machine field; 62 is x86-64.
    header[18] = 62;
    std::ofstream(broken + "/lib/server/libjvm.so", std::ios::binary) << header;
    setenv("JAVA_HOME", broken.c_str(), 1);
    writeOptionsFile("");
    LaunchResult next = launch();
    EXPECT_EQ(homeLine(jdk25), next.out) << next.err;
    // Passing over the broken library is silent as long as another runtime starts.
    EXPECT_EQ("", next.err);
    writeOptionsFile("-Djavalaunch.java.search=JAVA_HOME\n");
    LaunchResult none = launch();
    EXPECT_EQ("", none.out);
    // No range is set, so the first line names no version. The check stops where the loader's own
    // words begin, as those depend on the system.
    EXPECT_TRUE(contains(none.err, "launcher needs Java (64-bit).\nJava 30 in " + broken +
                                       ": its VM library did not load (" + broken +
                                       "/lib/server/libjvm.so: "))
        << none.err;
}

// The found runtime takes the options files as a bundled one does: the
// user's file after the application's, %NAME% from the environment.
TEST_F(RuntimeSearchOnRealVms, TheUsersFileWinsAndNamesAreExpanded) {
    std::string config = home + "/config";
    // Points the user's configuration into the test's home, so that a real file of the person
    // running the test is not read.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("PROBE_PLACE", "from the environment", 1);
    fs::create_directories(config + "/launcher");
    std::string userFile = config + "/launcher/launcher.vmoptions";
    // The maximum of 17 stands only in this file, so a start on 17 shows that the user's file adds
    // to the application's and does not replace it. Only probe.who is set in both.
    writeOptionsFile("-Djavalaunch.java.max=17\n-Dprobe.who=application\n"
                     "-Dprobe.place=%PROBE_PLACE%\n");
    std::ofstream(userFile) << "# mine\n-Dprobe.who=user\n";
    // Placed here and not through launch(), which asks the probe for java.home alone.
    std::string launcher =
        placeLauncher(home, "launcher", "LaunchProbe props java.home probe.who probe.place");
    LaunchResult result = runProgram(launcher, "C.UTF-8");
    EXPECT_EQ(homeLine(jdk17) + "probe.who=user\nprobe.place=from the environment\n", result.out)
        << result.err;

    // The user's file is named by its own path and line.
    std::ofstream(userFile) << "# mine\n-Dprobe.who=%PROBE_UNSET_NAME%\n";
    // Makes sure the name is missing even if the surrounding environment had it. The line using it
    // comes second, after the comment line, hence ":2:" in the message; one missing name stops the
    // launch with no output.
    unsetenv("PROBE_UNSET_NAME");
    result = runProgram(launcher, "C.UTF-8");
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "javai: " + userFile +
                                         ":2: the environment variable PROBE_UNSET_NAME is "
                                         "not set\n"))
        << result.err;
    unsetenv("PROBE_PLACE");
    unsetenv("XDG_CONFIG_HOME");
}

// The trace lists each candidate, the one chosen and each option with
// where it came from; without the variable nothing is written.
TEST_F(RuntimeSearchOnRealVms, TheTraceListsEachCandidate) {
    writeOptionsFile("-Djavalaunch.java.min=21\n-Dprobe.who=application\n");
    std::string file = home + "/trace.txt";
    // The setting "1" sends the trace to the error stream; a path sends it to that file and must
    // leave the error stream empty.
    for (const std::string& setting : {std::string("1"), file}) {
        setenv("JAVALAUNCH_DEBUG", setting.c_str(), 1);
        LaunchResult result = launch();
        unsetenv("JAVALAUNCH_DEBUG");
        EXPECT_EQ(homeLine(jdk25), result.out) << result.err;
        std::string trace = result.err;
        if (setting != "1") {
            EXPECT_EQ("", result.err);
            std::ifstream input(file);
            trace.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
        }
        // Pieces that must appear somewhere in the trace, in no checked order. The first two are
        // the ends of one message, whose middle is left open. With a minimum of 21, 17 is listed
        // as too old and 25 as fitting; probe.who is the options file's second line, hence ":2".
        for (const std::string& line : std::vector<std::string>{
                 "javalaunch: no VM library under the launch's home " + home +
                     " (looked for lib/server/libjvm.so, lib/client/libjvm.so, ",
                 "jre/lib/amd64/client/libjvm.so): searching\n",
                 "javalaunch: candidate (system) " + jdk17->home +
                     ": version 17, 64-bit, VM library " + jdk17->home + "/" + jdk17->vmPlace +
                     ": too old\n",
                 "javalaunch: candidate (system) " + jdk25->home +
                     ": version 25, 64-bit, VM library " + jdk25->home + "/" + jdk25->vmPlace +
                     ": fits\n",
                 "javalaunch: runtime chosen: " + jdk25->home + "\n",
                 std::string("javalaunch: class-data cache: off\n"),
                 " -Dprobe.who=application (" + home + "/bin/launcher.vmoptions:2)\n",
                 "(the launch)\n",
                 "(the adapter's hook)\n",
             }) {
            EXPECT_TRUE(contains(trace, line)) << line << "\n" << trace;
        }
        // The time differs from run to run, so only the words before it are checked.
        EXPECT_TRUE(contains(trace, "javalaunch: creating the VM took ")) << trace;
    }
    // Same options file, but the variable is now unset.
    LaunchResult quiet = launch();
    EXPECT_EQ("", quiet.err);
}

// launchline bundle without a runtime: the small folder, started on an
// installed JDK in its range, and check saying so.
TEST_F(RuntimeSearchOnRealVms, BundleWithoutARuntimeMakesTheSmallFolder) {
    std::string out = home + "/small";
    LaunchResult made = runProgramWith(
        JVM_TEST_LAUNCHLINE,
        {"bundle", "--java-min", "21", "--main", "LaunchProbe", "--name", "probe", "--output", out,
         "--launcher", JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER, JVM_TEST_CLASSES},
        "", "C.UTF-8");
    // Fatal, because everything up to the refusals works on the folder made here.
    ASSERT_EQ(0, made.status) << made.err;
    EXPECT_TRUE(fs::exists(out + "/bin/probe") && fs::exists(out + "/bin/libjavai.so") &&
                fs::exists(out + "/app/classes/LaunchProbe.class"));
    // No runtime's files: the launcher, the adapter, the options file.
    EXPECT_FALSE(fs::exists(out + "/lib"));
    std::ifstream options(out + "/bin/probe.vmoptions");
    std::string text((std::istreambuf_iterator<char>(options)), std::istreambuf_iterator<char>());
    // The line breaks on both sides make sure the option has a line of its own.
    EXPECT_TRUE(contains(text, "\n-Djavalaunch.java.min=21\n")) << text;

    // The bundle was made with a main class but no arguments, so the probe's words are given at
    // the start.
    LaunchResult started =
        runProgramWith(out + "/bin/probe", {"props", "java.home"}, "", "C.UTF-8");
    EXPECT_EQ(homeLine(jdk25), started.out) << started.err;
    LaunchResult checked =
        runProgramWith(JVM_TEST_LAUNCHLINE, {"check", "--file", out + "/bin/probe"}, "", "C.UTF-8");
    EXPECT_EQ(0, checked.status) << checked.err;
    // The list at the end is the search order in effect when the options file names none.
    EXPECT_TRUE(contains(checked.out, "runtime: none in " + out +
                                          "; the adapter looks for an installed runtime of Java 21 "
                                          "or later, in app,JAVA_HOME,registry,PATH,system"))
        << checked.out;

    struct Row {
        std::vector<std::string> words;
        int status;
        const char* err;
    };
    // Well-formed options that contradict each other end with status 1 and a message of their own.
    // A maximum without a minimum, or a version that is not a number, ends with status 2 and the
    // usage text.
    const Row rows[] = {
        {{"--java-min", "21", "--java-max", "17"}, 1, "--java-max is below --java-min"},
        {{"--java-min", "21", "--runtime", jdk17->home},
         1,
         "--java-min and --java-max are for a folder without --runtime"},
        {{"--java-max", "17"}, 2, "usage"},
        {{"--java-min", "seventeen"}, 2, "usage"},
    };
    for (const Row& row : rows) {
        // The rest of the command is complete, so a refusal can come only from the row's words.
        std::vector<std::string> arguments = {"bundle"};
        arguments.insert(arguments.end(), row.words.begin(), row.words.end());
        for (const char* word : {"--main", "LaunchProbe", "--name", "probe", "--output"}) {
            arguments.push_back(word);
        }
        arguments.insert(arguments.end(), {home + "/refused", "--launcher", JVM_TEST_LAUNCHER,
                                           "--adapter", JVM_TEST_ADAPTER, JVM_TEST_CLASSES});
        LaunchResult refused = runProgramWith(JVM_TEST_LAUNCHLINE, arguments, "", "C.UTF-8");
        EXPECT_EQ(row.status, refused.status) << row.words[0] << refused.err;
        EXPECT_TRUE(contains(refused.err, row.err)) << refused.err;
        // A refusal must come before anything is written. The rows share this folder, so one left
        // by an earlier row would fail the later ones too.
        EXPECT_FALSE(fs::exists(home + "/refused"));
    }
}
