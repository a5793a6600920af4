// The built launcher and adapter start real Java programs, on every JDK
// found on the machine.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/jvm/jvm_harness.h"

// Test names carry the JDK's name already; this keeps gtest from dumping
// the record's bytes.
TEST(InstalledJdks, AtLeastOneIsFound) {
    EXPECT_FALSE(installedJdks().empty()) << "no JDK under " JVM_TEST_JDK_ROOT;
}

class JvmLaunch : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        home = makeRuntimeHome(&GetParam());
        ASSERT_FALSE(home.empty());
    }
    void TearDown() override {
        removeRuntimeHome(home);
    }
    // Runs the launcher with line embedded, in the C.UTF-8 locale unless
    // another is named.
    // The options file beside the launcher placed by launch().
    void writeOptionsFile(const std::string& bytes) {
        std::ofstream(home + "/bin/launcher.vmoptions", std::ios::binary) << bytes;
    }
    LaunchResult launch(const char* line, const char* locale = "C.UTF-8") {
        std::string launcher = placeLauncher(home, "launcher", line);
        EXPECT_FALSE(launcher.empty());
        return runProgram(launcher, locale);
    }
    std::string home;
};

static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The first line of text that starts with prefix, without its newline.
static std::string lineStartingWith(const std::string& text, const std::string& prefix) {
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        if (text.compare(start, prefix.size(), prefix) == 0) {
            return text.substr(start, end - start);
        }
        start = end + 1;
    }
    return "";
}

TEST_P(JvmLaunch, ShippedLineGreetsFromTheRealVm) {
    LaunchResult result = launch(nullptr);
    EXPECT_TRUE(contains(result.out, "Hello from TrivialApplication")) << result.out << result.err;
    EXPECT_EQ(1, result.status) << result.err;
}

// Bytes above 127 are decoded by the runtime's default charset, not as
// modified UTF-8; which charset that is depends on the JDK and the locale.
TEST_P(JvmLaunch, ArgumentsAreDecodedByTheDefaultCharset) {
    struct Decoding {
        const char* charset;
        const char* units;
    };
    static const Decoding decodings[] = {
        {"UTF-8", "arg: 0061 00E9 20AC"},
        {"US-ASCII", "arg: 0061 FFFD FFFD FFFD FFFD FFFD"},
        {"ISO-8859-1", "arg: 0061 00C3 00A9 00E2 0082 00AC"},
    };
    for (const char* locale : {"C.UTF-8", "C"}) {
        LaunchResult result = launch("LaunchProbe args plain a\xC3\xA9\xE2\x82\xAC", locale);
        ASSERT_EQ(1, result.status) << result.err;
        EXPECT_TRUE(contains(result.out, "arg: 0070 006C 0061 0069 006E\n")) << result.out;
        const Decoding* expected = nullptr;
        for (const Decoding& decoding : decodings) {
            if (contains(result.out, std::string("charset=") + decoding.charset + "\n")) {
                expected = &decoding;
            }
        }
        ASSERT_NE(nullptr, expected) << "unexpected charset in " << result.out;
        EXPECT_TRUE(contains(result.out, std::string(expected->units) + "\n"))
            << locale << ": " << result.out;
    }
}

TEST_P(JvmLaunch, PropertiesReachTheProgramAndTheVmKnowsItsHome) {
    LaunchResult result = launch("-Dprobe.one=1 -Dprobe.two=a=b -Dprobe.bare -D LaunchProbe props "
                                 "probe.one probe.two probe.bare java.home java.class.path");
    ASSERT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.out, "probe.one=1\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "probe.two=a=b\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "probe.bare=\n")) << result.out;
    // The launcher's java.home names our home; the VM keeps its own (the
    // JDK, or its jre directory on Java 8).
    std::string javaHome = lineStartingWith(result.out, "java.home=");
    EXPECT_EQ(0u, javaHome.find("java.home=" + GetParam().home)) << result.out;
    EXPECT_EQ(std::string::npos, javaHome.find(home)) << result.out;
    EXPECT_TRUE(contains(result.out, "java.class.path=" + home + "/lib/rt.jar:" + home +
                                         "/lib/i18n.jar:" + home + "/lib/classes.zip:" + home +
                                         "/classes\n"))
        << result.out;
}

// The shipped line's drive-relative names cannot stand in a ':'-separated
// path; the other entries keep their order.
TEST_P(JvmLaunch, ClassPathKeepsOrderAndLeavesOutDriveNames) {
    LaunchResult result = launch("-cp c:vornsource.jar -cp dontrunthis.zip -cp first.jar "
                                 "LaunchProbe props java.class.path");
    ASSERT_EQ(1, result.status) << result.err;
    EXPECT_EQ("java.class.path=first.jar:dontrunthis.zip:" + home + "/lib/rt.jar:" + home +
                  "/lib/i18n.jar:" + home + "/lib/classes.zip:" + home + "/classes\n",
              result.out);
}

// A number the probe showed as name=value, or -1.
static long long shownNumber(const std::string& text, const std::string& name) {
    std::string line = lineStartingWith(text, name + "=");
    return line.empty() ? -1 : atoll(line.c_str() + name.size() + 1);
}

TEST_P(JvmLaunch, HeapSizesAreVisibleFromJava) {
    const long long mebibyte = 1024 * 1024;
    LaunchResult sized = launch("-mx64m -ms32m LaunchProbe memory");
    ASSERT_EQ(1, sized.status) << sized.err;
    // Some collectors keep a survivor space out of the figure.
    EXPECT_LE(shownNumber(sized.out, "maxMemory"), 64 * mebibyte) << sized.out;
    EXPECT_GT(shownNumber(sized.out, "maxMemory"), 48 * mebibyte) << sized.out;
    // The heap starts at the minimum size.
    EXPECT_GE(shownNumber(sized.out, "totalMemory"), 30 * mebibyte) << sized.out;

    // Without options the VM picks its own maximum, not a forced one.
    LaunchResult unsized = launch("LaunchProbe memory");
    ASSERT_EQ(1, unsized.status) << unsized.err;
    EXPECT_GT(shownNumber(unsized.out, "maxMemory"), 64 * mebibyte) << unsized.out;
}

// Settings the VM reports back through its diagnostic bean, with where
// each came from: VM_CREATION is the launch, anything else the VM's own.
TEST_P(JvmLaunch, OptionsBecomeVmSettings) {
    struct Row {
        const char* options;
        const char* setting;
        const char* value; // null: the VM's own choice
    };
    static const Row rows[] = {
        {"", "MinHeapFreeRatio", nullptr},
        {"", "MaxHeapFreeRatio", nullptr},
        {"", "MaxHeapSize", nullptr},
        {"", "InitialHeapSize", nullptr},
        {"", "ThreadStackSize", nullptr},
        {"", "ClassUnloading", nullptr},
        {"-minf0.2", "MinHeapFreeRatio", "20"},
        {"-maxf0.9", "MaxHeapFreeRatio", "90"},
        // Expansion sizes have no counterpart and change nothing.
        {"-mine1m -maxe2m", "MinHeapFreeRatio", nullptr},
        {"-noclassgc", "ClassUnloading", "false"},
        {"-ss512k", "ThreadStackSize", "512"},
        {"-ss512k -oss1m", "ThreadStackSize", "1024"},
        {"-mx64m", "MaxHeapSize", "67108864"},
        {"-ms32m", "InitialHeapSize", "33554432"},
    };
    for (const Row& row : rows) {
        std::string line = std::string(row.options) + " LaunchProbe vmoptions " + row.setting;
        LaunchResult result = launch(line.c_str());
        EXPECT_EQ(1, result.status) << line << "\n" << result.err;
        std::string shown = lineStartingWith(result.out, std::string(row.setting) + "=");
        if (row.value != nullptr) {
            EXPECT_EQ(std::string(row.setting) + "=" + row.value + " VM_CREATION", shown) << line;
        } else {
            EXPECT_FALSE(shown.empty()) << line << "\n" << result.out;
            EXPECT_FALSE(contains(shown, "VM_CREATION")) << line << "\n" << shown;
        }
    }
}

// Java 8 and later VMs word their logs differently; either form counts.
TEST_P(JvmLaunch, SwitchesAreAcceptedAndTakeEffect) {
    struct Row {
        const char* options;
        const char* request;
        const char* shows;
        const char* orShows;
    };
    static const Row rows[] = {
        {"-noclassgc", "hello", "probe: hello", nullptr},
        {"-noverify", "hello", "probe: hello", nullptr},
        {"-verify", "hello", "probe: hello", nullptr},
        {"-verifyremote", "hello", "probe: hello", nullptr},
        {"-noasyncgc", "hello", "probe: hello", nullptr},
        {"-nojit", "props java.vm.info", "java.vm.info=interpreted mode", nullptr},
        {"-verbosegc", "gc", "[gc", "[Full GC"},
        {"-verbose", "hello", "[class,load] LaunchProbe", "[Loaded LaunchProbe"},
    };
    for (const Row& row : rows) {
        std::string line = std::string(row.options) + " LaunchProbe " + row.request;
        LaunchResult result = launch(line.c_str());
        std::string output = result.out + result.err;
        EXPECT_EQ(1, result.status) << line << "\n" << result.err;
        EXPECT_TRUE(contains(output, row.shows) ||
                    (row.orShows != nullptr && contains(output, row.orShows)))
            << line << "\n"
            << output;
    }
    LaunchResult quiet = launch("LaunchProbe gc");
    EXPECT_FALSE(contains(quiet.out + quiet.err, "[gc")) << quiet.out;
    EXPECT_FALSE(contains(quiet.out + quiet.err, "GC")) << quiet.out;
    LaunchResult compiled = launch("LaunchProbe props java.vm.info");
    EXPECT_FALSE(contains(compiled.out, "interpreted mode")) << compiled.out;
}

TEST_P(JvmLaunch, MainThrowingDescribesTheExceptionAndEndsWithOne) {
    LaunchResult result = launch("LaunchProbe throw");
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "java.lang.IllegalStateException: probe failure"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "at LaunchProbe.main")) << result.err;
}

TEST_P(JvmLaunch, LaunchWaitsForANonDaemonThread) {
    LaunchResult result = launch("LaunchProbe thread");
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("probe: main returned\nprobe: thread finished\n", result.out);
}

TEST_P(JvmLaunch, SystemExitSetsTheStatus) {
    LaunchResult result = launch("LaunchProbe exit 7");
    EXPECT_EQ(7, result.status) << result.err;
}

// The program ends with the restart status twice, so the launcher is
// started twice more; the third run returns from main. This process takes
// in the orphaned runs and waits for each.
TEST_P(JvmLaunch, RestartStatusStartsTheLauncherAgain) {
    writeOptionsFile("-Djavalaunch.restart.status=7\n");
    std::string counter = home + "/runs.txt";
    std::string line = "LaunchProbe exit-times " + counter + " 7 2";
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    LaunchResult first = launch(line.c_str());
    std::vector<int> statuses = {first.status};
    int status = 0;
    while (waitpid(-1, &status, 0) > 0) {
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    // The runs end in any order once started.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ((std::vector<int>{1, 7, 7}), statuses) << first.err;
    std::ifstream input(counter);
    std::string runs;
    std::getline(input, runs);
    EXPECT_EQ("3", runs);
}

TEST_P(JvmLaunch, MissingClassOrMainIsReported) {
    struct Row {
        const char* line;
        const char* message;
    };
    static const Row rows[] = {
        {"NoSuchClass", "Class not found: NoSuchClass"},
        {"probe.NoSuchClass", "Class not found: probe.NoSuchClass"},
        {"NoMain", "In class NoMain: public static void main(String args[]) is not defined"},
    };
    for (const Row& row : rows) {
        LaunchResult result = launch(row.line);
        EXPECT_EQ(1, result.status) << row.line;
        EXPECT_TRUE(contains(result.err, row.message)) << row.line << "\n" << result.err;
    }
}

// A class that exists but fails to load or initialize is told apart from
// a missing one, by the exception the VM gives.
TEST_P(JvmLaunch, ClassThatFailsToLoadIsReportedWithItsException) {
    struct Row {
        const char* line;
        const char* message;
    };
    static const Row rows[] = {
        {"BadInit", "Error launching application: Could not load class BadInit: "
                    "java.lang.ExceptionInInitializerError, caused by "
                    "java.lang.IllegalStateException: static block failed\n"},
        {"BadSuper", "Error launching application: Could not load class BadSuper: "
                     "java.lang.NoClassDefFoundError: MissingBase, caused by "
                     "java.lang.ClassNotFoundException: MissingBase\n"},
    };
    for (const Row& row : rows) {
        LaunchResult result = launch(row.line);
        EXPECT_EQ(1, result.status) << row.line;
        EXPECT_EQ(row.message, result.err) << row.line;
    }
}

// With the options file's switch the GUI launcher shows the exception that
// ended main in a box (a line on standard error here), after the VM's own
// description; the VM never sees the switch.
TEST_P(JvmLaunch, ExceptionThatEndsMainIsShownInABoxWhenTheOptionsFileAsks) {
    writeOptionsFile("-Djavalaunch.exceptionbox=on\n");
    LaunchResult boxed = launch("LaunchProbe throw");
    EXPECT_EQ(1, boxed.status);
    size_t described =
        boxed.err.find("Exception in thread \"main\" java.lang.IllegalStateException");
    size_t box = boxed.err.find("Java exception: java.lang.IllegalStateException: probe failure\n"
                                "\tat LaunchProbe.main(LaunchProbe.java:");
    EXPECT_NE(std::string::npos, described) << boxed.err;
    EXPECT_NE(std::string::npos, box) << boxed.err;
    EXPECT_LT(described, box) << boxed.err;

    LaunchResult property = launch("LaunchProbe props javalaunch.exceptionbox");
    EXPECT_EQ("javalaunch.exceptionbox=null\n", property.out) << property.err;

    writeOptionsFile("-Djavalaunch.exceptionbox=off\n");
    LaunchResult off = launch("LaunchProbe throw");
    EXPECT_EQ(std::string::npos, off.err.find("Java exception:")) << off.err;
}

TEST_P(JvmLaunch, RefusedOptionsAreNamed) {
    LaunchResult result = launch("-ss1000 LaunchProbe");
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "javai: the Java VM " + home)) << result.err;
    EXPECT_TRUE(contains(result.err, "refused to start")) << result.err;
    EXPECT_TRUE(contains(result.err, " -Xss1000\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
}

// Written with a byte-order mark and CRLF line ends, as a Windows editor
// may save it.
TEST_P(JvmLaunch, OptionsFileGivesAnyVmOptionAndWins) {
    writeOptionsFile("\xEF\xBB\xBF# the application's VM options\r\n"
                     "-Xmx3g\r\n"
                     "\r\n"
                     "--add-opens java.base/java.lang=ALL-UNNAMED\r\n"
                     "-Dprobe.one=file\r\n");
    LaunchResult memory = launch("-mx64m LaunchProbe memory");
    ASSERT_EQ(1, memory.status) << memory.err;
    EXPECT_GT(shownNumber(memory.out, "maxMemory"), 2.9 * 1024 * 1024 * 1024) << memory.out;
    LaunchResult opened = launch("LaunchProbe opens");
    EXPECT_EQ("opens=yes\n", opened.out) << opened.err;
    LaunchResult property = launch("-Dprobe.one=line LaunchProbe props probe.one");
    EXPECT_EQ("probe.one=file\n", property.out) << property.err;

    std::filesystem::remove(home + "/bin/launcher.vmoptions");
    LaunchResult closed = launch("LaunchProbe opens");
    EXPECT_TRUE(contains(closed.out, "opens=no ")) << closed.out;
}

TEST_P(JvmLaunch, OptionsFileLineTheVmRefusesIsNamed) {
    struct Row {
        const char* file;
        const char* complaint;
        const char* refused;
    };
    static const Row rows[] = {
        {"-Xmx3g\n# next\n-Xbogus-option\n", "Unrecognized option: -Xbogus-option",
         ":3: the Java VM refused -Xbogus-option\n"},
        {"-XX:+NoSuchFlagAtAll\n", "Unrecognized VM option 'NoSuchFlagAtAll'",
         ":1: the Java VM refused -XX:+NoSuchFlagAtAll\n"},
        // A long option that lacks its value.
        {"--add-opens\n", "Unrecognized option: --add-opens",
         ":1: the Java VM refused --add-opens\n"},
    };
    for (const Row& row : rows) {
        writeOptionsFile(row.file);
        LaunchResult result = launch("LaunchProbe");
        EXPECT_EQ(1, result.status) << row.file;
        EXPECT_TRUE(contains(result.err, row.complaint)) << row.file << "\n" << result.err;
        EXPECT_TRUE(
            contains(result.err, "javai: " + home + "/bin/launcher.vmoptions" + row.refused))
            << row.file << "\n"
            << result.err;
        EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
    }
}

// The VM ends the process itself here, through the hooks the adapter
// passed: its text still reaches the console, with its status.
TEST_P(JvmLaunch, OptionsFileSettingsTheVmCannotUseEndTheProcess) {
    writeOptionsFile("-Xms512m\n-Xmx256m\n");
    LaunchResult result = launch("LaunchProbe");
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.out + result.err, "Error occurred during initialization of VM"))
        << result.out << result.err;
    EXPECT_TRUE(contains(result.out + result.err, "Initial heap size set to a larger value"))
        << result.out << result.err;
    EXPECT_FALSE(contains(result.err, "Could not create Java VM")) << result.err;
}

TEST_P(JvmLaunch, ClassPathWildcardTakesTheJarsOfADirectory) {
    std::filesystem::create_directories(home + "/jars");
    std::filesystem::copy_file(JVM_TEST_JAR, home + "/jars/greeting.jar");
    std::string line = "-cp " + home + "/jars/* LaunchProbe load JarGreeting";
    LaunchResult fromLine = launch(line.c_str());
    EXPECT_EQ(1, fromLine.status) << fromLine.err;
    EXPECT_EQ("loaded JarGreeting from " + home + "/jars/greeting.jar\n", fromLine.out)
        << fromLine.err;

    writeOptionsFile("-Djava.class.path=" + home + "/classes:" + home + "/jars/*\n");
    LaunchResult fromFile = launch("LaunchProbe load JarGreeting");
    EXPECT_EQ("loaded JarGreeting from " + home + "/jars/greeting.jar\n", fromFile.out)
        << fromFile.err;
}

// Each way the class path can end up empty is refused before the VM
// starts: the VM would read the current directory instead, where a class
// of the line's name was planted.
TEST_P(JvmLaunch, PlantedClassInTheCurrentDirectoryNeverRuns) {
    namespace fs = std::filesystem;
    std::string planted = home + "/work";
    fs::create_directories(planted);
    fs::copy(JVM_TEST_PLANTED, planted, fs::copy_options::recursive);
    struct Row {
        const char* what;
        std::string line;
        std::string optionsFile;
        bool makeFolder; // the wildcard's folder exists, without jars
        std::string diagnostic;
    };
    const std::string folder = home + "/app/lib/";
    const Row rows[] = {
        {"empty wildcard folder", "-classpath %~dp0../app/lib/* com.example.Main", "", true,
         "javai: the class path " + folder + "* is empty once expanded"},
        {"missing wildcard folder", "-classpath %~dp0../app/lib/* com.example.Main", "", false,
         "javai: the class path folder " + folder + " does not exist"},
        {"wildcard folder and empty entries", "-classpath ;%~dp0../app/lib/*; com.example.Main", "",
         true, "javai: the class path :" + folder + "*: is empty once expanded"},
        {"empty in the options file", "com.example.Main", "-Djava.class.path=\n", false,
         "launcher.vmoptions:1: the class path is empty; the current directory is never used"},
        {"empty entries in the options file", "com.example.Main", "-Djava.class.path=::\n", false,
         "launcher.vmoptions:1: the class path :: is empty once expanded"},
        {"empty wildcard folder in the options file", "com.example.Main",
         "-Djava.class.path=%~dp0../app/lib/*\n", true,
         "launcher.vmoptions:1: the class path " + folder + "* is empty once expanded"},
    };
    for (const Row& row : rows) {
        fs::remove_all(home + "/app");
        if (row.makeFolder) {
            fs::create_directories(home + "/app/lib");
        }
        fs::remove(home + "/bin/launcher.vmoptions");
        if (!row.optionsFile.empty()) {
            writeOptionsFile(row.optionsFile);
        }
        std::string launcher = placeLauncher(home, "launcher", row.line.c_str());
        LaunchResult result = runProgramWith(launcher, {}, planted, "C.UTF-8");
        EXPECT_EQ(1, result.status) << row.what;
        EXPECT_FALSE(contains(result.out, "the planted class ran")) << row.what;
        EXPECT_TRUE(contains(result.err, row.diagnostic)) << row.what << "\n" << result.err;
        EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << row.what;
    }
    // The control: a class path naming the current directory runs it.
    fs::remove(home + "/bin/launcher.vmoptions");
    LaunchResult control = runProgramWith(
        placeLauncher(home, "launcher", "-classpath . com.example.Main"), {}, planted, "C.UTF-8");
    EXPECT_EQ("the planted class ran\n", control.out) << control.err;
}

// Each way a ':' splits the class path into names the current directory
// serves stops the launch before the VM starts: the planted class (in the
// current directory, in b.jar there, and in the relative evil/app/app.jar
// that HOME:evil/bin/../app/app.jar splits into) never runs.
TEST_P(JvmLaunch, AClassPathSplitAtAColonNeverRunsAPlantedClass) {
    namespace fs = std::filesystem;
    struct Row {
        const char* what;
        const char* line;
        std::string optionsFile;
        bool colonFolder; // the install folder's name holds ':'
        std::string diagnostic;
    };
    const std::string colonHome = home + ":evil";
    const Row rows[] = {
        {"the bundle's line in a folder holding ':'",
         "-classpath %~dp0../app/app.jar com.example.Main", "", true,
         "The launcher's directory holds the class path separator ':': " + colonHome + "/bin/"},
        {"a hand-stamped ':' list", "-classpath a.jar:b.jar com.example.Main", "", false,
         "javai: the class path entry a.jar:b.jar holds the list separator ':'"},
        {"a wildcard and a trailing ':'", "-classpath lib/*: com.example.Main", "", false,
         "javai: the class path entry lib/*: holds the list separator ':'"},
        {"a leading ':' and a wildcard", "-classpath :lib/* com.example.Main", "", false,
         "javai: the class path entry :lib/* holds the list separator ':'"},
        {"an options line in a folder holding ':'", "com.example.Main",
         "-Djava.class.path=%~dp0../app/app.jar\n", true,
         "The runtime folder holds the class path separator ':': " + colonHome},
    };
    for (const Row& row : rows) {
        std::string root = row.colonFolder ? colonHome : home;
        if (row.colonFolder) {
            fs::rename(home, colonHome);
        }
        std::string planted = root + "/work";
        fs::create_directories(planted + "/evil/bin");
        for (const char* place : {"", "/b.jar", "/evil/app/app.jar"}) {
            fs::create_directories(planted + place);
            fs::copy(JVM_TEST_PLANTED, planted + place,
                     fs::copy_options::recursive | fs::copy_options::skip_existing);
        }
        std::ofstream(root + "/bin/launcher.vmoptions", std::ios::binary) << row.optionsFile;
        std::string launcher = placeLauncher(root, "launcher", row.line);
        LaunchResult result = runProgramWith(launcher, {}, planted, "C.UTF-8");
        fs::remove(root + "/bin/launcher.vmoptions");
        fs::remove_all(planted);
        if (row.colonFolder) {
            fs::rename(colonHome, home);
        }
        EXPECT_EQ(1, result.status) << row.what;
        EXPECT_FALSE(contains(result.out, "the planted class ran")) << row.what;
        EXPECT_TRUE(contains(result.err, row.diagnostic)) << row.what << "\n" << result.err;
    }
}

// A launcher directory holding the separator would split the class path
// at %~dp0: the launch stops before a runtime is looked for.
TEST_P(JvmLaunch, OwnDirectoryHoldingTheSeparatorStopsTheLaunch) {
    namespace fs = std::filesystem;
    std::string split = home + ";evil";
    fs::rename(home, split);
    std::string launcher =
        placeLauncher(split, "launcher", "-classpath %~dp0../classes LaunchProbe");
    LaunchResult result = runProgram(launcher, "C.UTF-8");
    fs::rename(split, home);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "The launcher's directory holds the class path separator "
                                     "';': " +
                                         split + "/bin/"))
        << result.err;
}

// The console launcher ends as the java command does; the GUI launcher
// keeps the library release result. Both describe an exception alike.
TEST_P(JvmLaunch, ConsoleLauncherEndsWithTheJavaCommandsStatus) {
    struct Row {
        const char* line;
        int consoleStatus;
        int guiStatus;
        const char* shows;
    };
    static const Row rows[] = {
        {"LaunchProbe hello", 0, 1, "probe: hello"},
        {"LaunchProbe thread", 0, 1, "probe: thread finished"},
        {"LaunchProbe throw", 1, 1, "java.lang.IllegalStateException: probe failure"},
        {"LaunchProbe exit 0", 0, 0, ""},
        {"LaunchProbe exit 7", 7, 7, ""},
        {"LaunchProbe exit 255", 255, 255, ""},
    };
    for (const Row& row : rows) {
        LaunchResult console =
            runProgram(placeConsoleLauncher(home, "launcher-console", row.line), "C.UTF-8");
        EXPECT_EQ(row.consoleStatus, console.status) << row.line << "\n" << console.err;
        EXPECT_TRUE(contains(console.out + console.err, row.shows)) << row.line << "\n"
                                                                    << console.out << console.err;
        LaunchResult gui = launch(row.line);
        EXPECT_EQ(row.guiStatus, gui.status) << row.line << "\n" << gui.err;
    }
}

TEST_P(JvmLaunch, ConsoleLauncherWritesLaunchErrorsToStandardError) {
    static const char* const rows[][2] = {
        {"NoSuchClass", "Error launching application: Class not found: NoSuchClass\n"},
        {"NoMain", "Error launching application: In class NoMain: public static void "
                   "main(String args[]) is not defined\n"},
        {"-bogus LaunchProbe", "Error launching application: Illegal option: -bogus\n"},
        {"-ss1000 LaunchProbe", "Error launching application: Could not create Java VM\n"},
    };
    for (const auto& row : rows) {
        LaunchResult result =
            runProgram(placeConsoleLauncher(home, "launcher-console", row[0]), "C.UTF-8");
        EXPECT_EQ(1, result.status) << row[0];
        EXPECT_TRUE(contains(result.err, row[1])) << row[0] << "\n" << result.err;
        EXPECT_FALSE(contains(result.out, "Error launching application")) << row[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Jdks, JvmLaunch, testing::ValuesIn(installedJdks()), jdkTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JvmLaunch);

// A folder without a runtime of its own is told what the application
// needs, by the application's name, and where a runtime would go.
TEST(JvmLaunchWithoutVm, MissingVmSaysWhatTheApplicationNeeds) {
    std::string home = makeRuntimeHome(nullptr);
    ASSERT_FALSE(home.empty());
    // Only the application folder is searched, which holds no runtime.
    std::ofstream(home + "/bin/launcher.vmoptions") << "-Djavalaunch.java.search=app\n";
    LaunchResult result = runProgram(placeLauncher(home, "launcher", nullptr), "C.UTF-8");
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "launcher needs Java (64-bit).\nNo Java was found.\n"
                                     "Install Java (64-bit), or copy a Java runtime into " +
                                         home + ".\n"))
        << result.err;
    EXPECT_FALSE(contains(result.err, "no Java VM library under")) << result.err;
    EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
    removeRuntimeHome(home);
}

// The code units of text as LaunchProbe's args request prints them.
static std::string unitsLine(const std::u16string& text) {
    std::string line = "arg:";
    char unit[8];
    for (char16_t c : text) {
        snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(c));
        line += unit;
    }
    return line + "\n";
}

TEST_P(JvmLaunch, ProcessArgumentsReachMainWhole) {
    std::string launcher = placeLauncher(home, "launcher", "LaunchProbe args %*");
    std::vector<std::string> arguments = {
        "two words", "\"quoted\" 'too'", "caf\xC3\xA9 \xE2\x82\xAC",
        "",          "back\\slash\\",    "-Dnot=an-option"};
    LaunchResult result = runProgramWith(launcher, arguments, "", "C.UTF-8");
    ASSERT_EQ(1, result.status) << result.err;
    std::string expected = "charset=UTF-8\n" + unitsLine(u"two words") +
                           unitsLine(u"\"quoted\" 'too'") + unitsLine(u"caf\u00e9 \u20ac") +
                           unitsLine(u"") + unitsLine(u"back\\slash\\") +
                           unitsLine(u"-Dnot=an-option");
    EXPECT_EQ(expected, result.out);
}

// The class path names the program's classes beside the launcher, and the
// program is started from elsewhere.
TEST_P(JvmLaunch, OwnDirectoryFindsFilesBesideTheLauncherFromAnyDirectory) {
    namespace fs = std::filesystem;
    fs::rename(fs::path(home) / "classes", fs::path(home) / "app");
    std::string launcher = placeLauncher(
        home, "launcher",
        "-classpath %~dp0../app -Dapp.home=%~dp0.. LaunchProbe props app.home java.class.path");
    LaunchResult result = runProgramWith(launcher, {}, "/", "C.UTF-8");
    ASSERT_EQ(1, result.status) << result.err;
    EXPECT_EQ("app.home=" + home + "\njava.class.path=" + home + "/app\n", result.out);
}

// The file is read before the VM library is looked for, so these stop
// the launch even without a VM.
TEST(JvmLaunchWithoutVm, RefusedOptionsFileStopsTheLaunch) {
    struct Row {
        const char* what;
        std::string bytes; // empty: a directory in the file's place
        const char* diagnostic;
    };
    const Row rows[] = {
        {"unreadable", "", ": could not read the options file "},
        {"not UTF-8", "-Xmx3g\n-Dname=Jos\xE9\n", ":2: the options file is not UTF-8 text"},
        {"NUL byte", std::string("-Xmx3g\0\n", 8), ":1: the options file holds a NUL byte"},
    };
    for (const Row& row : rows) {
        std::string home = makeRuntimeHome(nullptr);
        ASSERT_FALSE(home.empty());
        std::string launcher = placeLauncher(home, "launcher", nullptr);
        std::string file = launcher + ".vmoptions";
        if (row.bytes.empty()) {
            std::filesystem::create_directories(file);
        } else {
            std::ofstream(file, std::ios::binary) << row.bytes;
        }
        LaunchResult result = runProgram(launcher, "C.UTF-8");
        EXPECT_EQ(1, result.status) << row.what;
        std::string expected = row.bytes.empty() ? std::string("javai") + row.diagnostic + file
                                                 : "javai: " + file + row.diagnostic;
        EXPECT_TRUE(contains(result.err, expected)) << row.what << "\n" << result.err;
        EXPECT_FALSE(contains(result.err, "no Java VM library")) << row.what << "\n" << result.err;
        EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
        removeRuntimeHome(home);
    }
}
