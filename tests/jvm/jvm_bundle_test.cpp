// launchline bundle with a jlink image of each installed JDK: the folder it
// writes runs a command-line program with the user's arguments and a Swing
// window under Xvfb, started from anywhere; what it refuses leaves nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/jvm/jvm_harness.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

// Bundles small programs with a Java runtime by running launchline as a separate process, then
// judges the result from its exit status, its output and the files on disk. The fixture makes a
// runtime image and a fresh work folder for each test, and the tests pass that image to launchline
// with their own options. Where a bundle should work, its launcher is started from the root folder
// and the printed text compared whole; where it should be refused, neither the output folder nor
// its .partial neighbour may appear. The last test stands apart from the fixture and uses a JDK
// installed on the system.
static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

static int writeTextFile(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return -1;
    size_t written = fwrite(text.data(), 1, text.size(), file);
    // fclose comes first in the condition, so the file is closed even after a short write. Its
    // result counts too, since buffered bytes may reach the disk only then.
    return fclose(file) == 0 && written == text.size() ? 0 : -1;
}

static LaunchResult runLaunchline(const std::vector<std::string>& arguments) {
    return runProgramWith(JVM_TEST_LAUNCHLINE, arguments, "", "C.UTF-8");
}

// Each test runs once per installed JDK, with a work folder of its own, so names such as "probe"
// or "existing" cannot clash between tests.
class JvmBundle : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        // An empty path means the image could not be made. The fatal check then ends SetUp, and
        // GoogleTest does not run the test body.
        image = runtimeImage(GetParam(), JVM_TEST_WORK_DIR);
        ASSERT_FALSE(image.empty()) << "jlink failed for " << GetParam().home;
        // mkdtemp writes the unique letters over the X's in place, so the pattern has to be a
        // writable array and is copied to work only after it succeeds.
        char pattern[] = JVM_TEST_WORK_DIR "/bundle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early. The error_code form reports a failed
        // removal through error instead of throwing.
        std::error_code error;
        fs::remove_all(work, error);
    }
    // Puts extra after the fixed options, so a caller can pass further options as well as
    // application files. The output is the folder called name inside work, which is where the
    // tests look for it.
    LaunchResult bundle(const std::string& name, const std::string& mainClass,
                        std::vector<std::string> extra) {
        std::vector<std::string> arguments = {
            "bundle",          "--runtime", image,           "--main",          mainClass,
            "--name",          name,        "--output",      work + "/" + name, "--launcher",
            JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runLaunchline(arguments);
    }
    std::string image;
    std::string work;
};

TEST_P(JvmBundle, CommandLineProgramGetsItsArgumentsFromAnyDirectory) {
    fs::create_directories(work + "/lib");
    fs::copy_file(JVM_TEST_JAR, work + "/lib/greeting.jar");
    LaunchResult made = bundle(
        "probe", "LaunchProbe",
        {"--vm-option", "-Dbundle.option=from the options file", JVM_TEST_CLASSES, work + "/lib"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string folder = work + "/probe";
    EXPECT_FALSE(fs::exists(folder + ".partial"));
    EXPECT_EQ(readFile(folder + "/bin/probe.vmoptions"),
              "# VM options of probe, one a line; %~dp0 is the folder of the launcher.\n"
              "-Djavalaunch.cache=on\n-Djavalaunch.exceptionbox=on\n"
              "-Dbundle.option=from the options file\n");
    LaunchResult shown = runLaunchline({"show", folder + "/bin/probe"});
    EXPECT_EQ(shown.out, "-classpath %~dp0../app/classes;%~dp0../app/lib/* LaunchProbe %*\n");

    LaunchResult run =
        runProgramWith(folder + "/bin/probe",
                       {"props", "bundle.option", "java.class.path", "java.home"}, "/", "C.UTF-8");
    // This run is expected to end with status 1 even though it prints the properties in full, so
    // the output is what proves the launch worked.
    ASSERT_EQ(run.status, 1) << run.err;
    // java.home must be the bundle itself and not the image it was copied from, or the bundle
    // would still depend on the build machine.
    EXPECT_EQ(run.out, "bundle.option=from the options file\njava.class.path=" + folder +
                           "/app/classes:" + folder + "/app/lib/greeting.jar" +
                           "\njava.home=" + folder + "\n");
    LaunchResult loaded =
        runProgramWith(folder + "/bin/probe", {"load", "JarGreeting"}, "/", "C.UTF-8");
    EXPECT_EQ(loaded.out, "loaded JarGreeting from " + folder + "/app/lib/greeting.jar\n")
        << loaded.err;
    // One argument holds a space and the other a letter outside ASCII. The space must stay inside
    // its argument as 0020, and the UTF-8 bytes C3 A9 must arrive as the single unit 00E9.
    LaunchResult arguments =
        runProgramWith(folder + "/bin/probe", {"args", "two words", "caf\xC3\xA9"}, "/", "C.UTF-8");
    EXPECT_EQ(arguments.out, "charset=UTF-8\narg: 0074 0077 006F 0020 0077 006F 0072 0064 0073\n"
                             "arg: 0063 0061 0066 00E9\n");
}

TEST_P(JvmBundle, SwingWindowOpensUnderXvfb) {
    if (std::string(JVM_TEST_XVFB).empty() || !fs::exists(JVM_TEST_XVFB))
        GTEST_SKIP() << "no Xvfb on this machine (make test installs it)";
    LaunchResult made = bundle("swing", "SwingProbe", {JVM_TEST_CLASSES});
    ASSERT_EQ(made.status, 0) << made.err;
    XServer server = startXServer(JVM_TEST_XVFB);
    // The pid must be positive before it reaches kill below: 0 would signal this process's own
    // group, and -1 every process it may signal.
    ASSERT_GT(server.pid, 0);
    // Set in this process for the launched program to inherit, and unset after the run so that
    // later tests do not look for a server that has gone.
    setenv("DISPLAY", server.display.c_str(), 1);
    LaunchResult run =
        runProgramWith(work + "/swing/bin/swing", {"Bundled Window"}, "/", "C.UTF-8");
    unsetenv("DISPLAY");
    kill(server.pid, SIGTERM);
    // Reaps the server. The checks on the run wait until after this, and no fatal check stands
    // between the start of the run and here, so a failing window cannot leave Xvfb behind.
    waitpid(server.pid, nullptr, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "headless=false\nshown: Bundled Window true\n") << run.err;
}

TEST_P(JvmBundle, RefusesWhatItCannotMakeAndLeavesNothing) {
    std::string emptyRuntime = work + "/not-a-runtime";
    fs::create_directories(emptyRuntime + "/bin");
    std::string existing = work + "/existing";
    fs::create_directories(existing);
    fs::copy_file(JVM_TEST_JAR, work + "/x;evil.jar");
    // Each case departs from a workable command in one thing only, and has its own output path, so
    // a leftover can be traced to the case that made it.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {"a runtime without a VM",
         {"bundle", "--runtime", emptyRuntime, "--main", "M", "--name", "a", "--output",
          work + "/a", "--launcher", JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER,
          JVM_TEST_CLASSES},
         work + "/a"},
        {"an application file that is missing",
         {"bundle", "--runtime", image, "--main", "M", "--name", "b", "--output", work + "/b",
          "--launcher", JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER, work + "/none.jar"},
         work + "/b"},
        {"a name with a space",
         {"bundle", "--runtime", image, "--main", "M", "--name", "my app", "--output", work + "/c",
          "--launcher", JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER, JVM_TEST_CLASSES},
         work + "/c"},
        {"a launcher without a field",
         {"bundle", "--runtime", image, "--main", "M", "--name", "d", "--output", work + "/d",
          "--launcher", JVM_TEST_ADAPTER, "--adapter", JVM_TEST_ADAPTER, JVM_TEST_CLASSES},
         work + "/d"},
        {"a jar whose name holds the class path separator",
         {"bundle", "--runtime", image, "--main", "M", "--name", "f", "--output", work + "/f",
          "--launcher", JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER, work + "/x;evil.jar"},
         work + "/f"},
        {"no application at all",
         {"bundle", "--runtime", image, "--main", "M", "--name", "e", "--output", work + "/e",
          "--launcher", JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER},
         work + "/e"},
    };
    for (const Case& c : cases) {
        LaunchResult run = runLaunchline(c.arguments);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
        // Finding the prefix at position 0 means that nothing, such as a message from a library,
        // was printed before launchline's own error.
        EXPECT_EQ(run.err.find("launchline: "), 0u) << c.what << ": " << run.err;
        EXPECT_FALSE(fs::exists(c.output)) << c.what;
        EXPECT_FALSE(fs::exists(c.output + ".partial")) << c.what;
    }
    // The output folder exists but is empty. That alone is reason to refuse, and the folder must
    // still be there and still be empty afterwards.
    LaunchResult run = bundle("existing", "M", {JVM_TEST_CLASSES});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::is_empty(existing)) << "an existing folder is left alone";
}

// A NAME.partial folder that this run did not make may be someone's work:
// it is refused and left as it was.
TEST_P(JvmBundle, LeavesAPartialFolderItDidNotMake) {
    std::string partial = work + "/kept.partial";
    fs::create_directories(partial);
    writeFile(partial + "/work.txt", "someone's work");
    LaunchResult run = bundle("kept", "M", {JVM_TEST_CLASSES});
    EXPECT_EQ(run.status, 1);
    // The message has to name the .partial path, since the user asked for "kept" and would not
    // otherwise know which folder is in the way.
    EXPECT_NE(run.err.find(partial), std::string::npos) << run.err;
    EXPECT_EQ(readFile(partial + "/work.txt"), "someone's work");
    EXPECT_FALSE(fs::exists(work + "/kept"));
}

// A copy that fails names the file it failed on, not the folder.
TEST_P(JvmBundle, AFailedCopyNamesTheFile) {
    std::string app = work + "/app-with-fifo";
    fs::create_directories(app + "/inner");
    writeFile(app + "/inner/A.class", "");
    // A FIFO is neither a regular file nor a folder, so it cannot be copied as either. It lies one
    // level down, beside an ordinary file, so that the error must carry the nested path.
    ASSERT_EQ(mkfifo((app + "/inner/pipe").c_str(), 0600), 0);
    LaunchResult run = bundle("fifo", "M", {app});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot copy: " + app + "/inner/pipe: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(work + "/fifo"));
    EXPECT_FALSE(fs::exists(work + "/fifo.partial"));
}

// From the build tree, without --launcher and --adapter: the tree's own
// launcher and adapter. A --data folder lands beside bin, off the class
// path, merged into the runtime's folder of the same name (conf/, as
// Maven's); each --arg comes before the user's arguments.
TEST_P(JvmBundle, DataFoldersAndFixedArgumentsFromTheBuildTree) {
    fs::create_directories(work + "/conf/boot");
    ASSERT_EQ(writeTextFile(work + "/conf/boot/settings.txt", "data\n"), 0);
    std::string folder = work + "/fixed";
    // The data folder is given with a trailing slash, and must still land as conf in the bundle
    // rather than under an empty name or with its contents spread over the top.
    LaunchResult made = runLaunchline(
        {"bundle", "--runtime", image, "--main", "LaunchProbe", "--name", "fixed", "--output",
         folder, "--data", work + "/conf/", "--arg", "args", "--arg", "fixed", JVM_TEST_CLASSES});
    ASSERT_EQ(made.status, 0) << made.err;
    // The image has no base archive, and the application is a class folder:
    // 17 says the one, 25 the other; check --file says the same of the
    // folder's launcher.
    const char* why = GetParam().name.find("25") != std::string::npos
                          ? "note: the class-data cache will stay off: classes is a folder of "
                            "classes, and the cache of Java 25 on takes jars only"
                          : "note: the class-data cache will stay off: the runtime has no base "
                            "archive (lib/server/classes.jsa)";
    EXPECT_NE(made.out.find(std::string("launchline: bundle: ") + why), std::string::npos)
        << made.out;
    LaunchResult checked = runLaunchline({"check", "--file", folder + "/bin/fixed"});
    // The note about the cache is advice: check still ends with status 0.
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find(std::string("launchline: check: ") + why), std::string::npos)
        << checked.out;
    EXPECT_EQ(readFile(folder + "/conf/boot/settings.txt"), "data\n");
    // The runtime has a conf folder of its own. Its net.properties must survive beside the added
    // boot/settings.txt, which shows that the folders were merged and not replaced.
    EXPECT_EQ(readFile(folder + "/conf/net.properties"), readFile(image + "/conf/net.properties"));
    EXPECT_EQ(readFile(folder + "/bin/" + fs::path(JVM_TEST_ADAPTER).filename().string()),
              readFile(JVM_TEST_ADAPTER));
    LaunchResult shown = runLaunchline({"show", folder + "/bin/fixed"});
    // The fixed words stand before %*, where the user's arguments go. With "user" given, the
    // program gets args, fixed, user; it takes the first as its command and prints the other two.
    EXPECT_EQ(shown.out, "-classpath %~dp0../app/classes LaunchProbe args fixed %*\n");
    LaunchResult run = runProgramWith(folder + "/bin/fixed", {"user"}, "/", "C.UTF-8");
    EXPECT_EQ(run.out, "charset=UTF-8\narg: 0066 0069 0078 0065 0064\narg: 0075 0073 0065 0072\n")
        << run.err;
}

// Each refusal names what is wrong, and leaves no folder.
TEST_P(JvmBundle, RefusalsSayWhichThingIsWrong) {
    fs::create_directories(work + "/with space");
    // This file serves two cases: its name is refused for an application file, while below --data
    // the spaces are accepted and the complaint is about the clash. The same data folder given
    // twice would put "with space/a b.jar" in one place twice.
    ASSERT_EQ(writeTextFile(work + "/with space/a b.jar", "PK"), 0);
    struct Case {
        std::vector<std::string> extra;
        std::string output;
        const char* says;
    } cases[] = {
        {{JVM_TEST_CLASSES}, work + "/no/such/parent", "the folder of the output does not exist"},
        {{work + "/with space/a b.jar"}, work + "/a", "an application file's name must be a plain"},
        {{work + "/none.jar"}, work + "/b", "no such application file: "},
        {{"--arg", "two words", JVM_TEST_CLASSES}, work + "/c", "one word without spaces"},
        {{"--data", work + "/no-data", JVM_TEST_CLASSES}, work + "/d", "no such data folder"},
        {{"--data", work + "/with space", "--data", work + "/with space", JVM_TEST_CLASSES},
         work + "/e",
         "two files would have one name in the application folder: with space/a b.jar ("},
    };
    for (const Case& c : cases) {
        // Built here and not through bundle(), because the output varies separately from the name:
        // the first case needs an output whose parent folder is missing.
        std::vector<std::string> arguments = {
            "bundle",          "--runtime", image,           "--main", "M",
            "--name",          "n",         "--output",      c.output, "--launcher",
            JVM_TEST_LAUNCHER, "--adapter", JVM_TEST_ADAPTER};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        LaunchResult run = runLaunchline(arguments);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(c.output)) << c.says;
        EXPECT_FALSE(fs::exists(c.output + ".partial")) << c.says;
    }
}

// On a machine without a JDK the list of parameters is empty, and GoogleTest would otherwise
// report the suite as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JvmBundle);
INSTANTIATE_TEST_SUITE_P(Jdks, JvmBundle, testing::ValuesIn(installedJdks()), jdkTestName);

// Debian's own runtime, a JDK home with links into the system and one
// (lib/src.zip) that leads nowhere: the link is skipped with a note, the
// rest is copied and the program runs.
TEST(JvmBundleOfAnInstalledJdk, DanglingLinkInTheRuntimeIsSkippedWithANote) {
    const std::string jdk = "/usr/lib/jvm/java-17-openjdk-amd64";
    std::error_code error;
    // is_symlink looks at the link itself and exists follows it, so the two together pick out a
    // link that is present but has no target.
    if (!fs::is_symlink(jdk + "/lib/src.zip", error) || fs::exists(jdk + "/lib/src.zip", error))
        GTEST_SKIP() << "no Debian OpenJDK 17 with a dangling lib/src.zip here";
    char pattern[] = JVM_TEST_WORK_DIR "/debian-XXXXXX";
    // mkdtemp does not create parent folders, and this test has no fixture that might have made
    // the work directory earlier.
    fs::create_directories(JVM_TEST_WORK_DIR, error);
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string work = pattern;
    LaunchResult made =
        runLaunchline({"bundle", "--runtime", jdk, "--main", "LaunchProbe", "--name", "probe",
                       "--output", work + "/probe", "--launcher", JVM_TEST_CONSOLE_LAUNCHER,
                       "--adapter", JVM_TEST_ADAPTER, "--no-cache", JVM_TEST_CLASSES});
    // The checks from here on are not fatal, so the removal at the end is reached even when one
    // fails.
    EXPECT_EQ(made.status, 0) << made.err;
    // The skipped link is reported on standard error although the command succeeds, so the status
    // alone would not show it.
    EXPECT_NE(made.err.find("note: skipped a link that leads nowhere: " + jdk + "/lib/src.zip"),
              std::string::npos)
        << made.err;
    EXPECT_FALSE(fs::exists(work + "/probe/lib/src.zip", error));
    EXPECT_TRUE(fs::is_regular_file(work + "/probe/lib/server/libjvm.so", error));
    LaunchResult run = runProgramWith(work + "/probe/bin/probe", {"hello"}, "/", "C.UTF-8");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "probe: hello\n") << run.err;
    fs::remove_all(work, error);
}
