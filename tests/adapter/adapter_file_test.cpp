// JNI_CreateJavaVM with an options file beside this test program (its own
// path with ".vmoptions"), handing the options to the recording stand-in
// for a VM. The file is this program's alone, so its cases run one after
// the other in one process.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/vm_options.h"
#include "tests/support/files.h"

extern "C" jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args);
extern "C" jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* args);

namespace fs = std::filesystem;

namespace {

const std::string hooks = "option=vfprintf (with hook)\n"
                          "option=exit (with hook)\n"
                          "option=abort (with hook)\n";

class AdapterOptionsFile : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::string(ADAPTER_TEST_WORK_DIR) + "/file-home-XXXXXX";
        fs::create_directories(ADAPTER_TEST_WORK_DIR);
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        home = pattern;
        fs::create_directories(home + "/lib/server");
        fs::copy_file(ADAPTER_TEST_RECORDING_VM, home + "/lib/server/libjvm.so");
        report = home + "/report.txt";
        setenv("RECORDING_VM_REPORT", report.c_str(), 1);
        unsetenv("RECORDING_VM_EMULATE");
        executable = fs::canonical("/proc/self/exe").string();
        // The trace starts with the process's first launch and stays: every
        // case of this program writes to it, each case reads its own part.
        setenv("JAVALAUNCH_DEBUG", traceFile().c_str(), 1);
        optionsFile = executable + ".vmoptions";
        ownDirectory = fs::path(executable).parent_path().string() + "/";
    }
    void TearDown() override {
        std::error_code error;
        unsetenv("JL_TEST_OPTS");
        unsetenv("JDK_JAVA_OPTIONS");
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(optionsFile, error);
        fs::remove_all(home, error);
    }
    void writeOptions(const std::string& bytes) {
        std::ofstream(optionsFile, std::ios::binary) << bytes;
    }
    // Creates the VM with the class path given; returns the result, and
    // what went to standard error in *err (when given).
    jint create(const char* classPath, std::string* err) {
        std::string homeProperty = "java.home=" + home;
        char* properties[] = {homeProperty.data(), (char*)"p=line", nullptr};
        JDK1_1InitArgs args = {};
        args.version = JNI_VERSION_1_1;
        EXPECT_EQ(JNI_OK, JNI_GetDefaultJavaVMInitArgs(&args));
        args.properties = properties;
        args.classpath = const_cast<char*>(classPath);
        args.maxHeapSize = 64 << 20;
        JavaVM* vm = nullptr;
        JNIEnv* env = nullptr;
        if (err == nullptr) {
            return JNI_CreateJavaVM(&vm, &env, &args);
        }
        testing::internal::CaptureStderr();
        jint result = JNI_CreateJavaVM(&vm, &env, &args);
        *err = testing::internal::GetCapturedStderr();
        return result;
    }
    std::string recorded(bool* reached = nullptr) {
        return readFile(report, reached);
    }
    static std::string traceFile() {
        return std::string(ADAPTER_TEST_WORK_DIR) + "/file-trace-" + std::to_string(getpid()) +
               ".txt";
    }
    // What the trace took since it held start bytes.
    static std::string traceSince(size_t start) {
        std::string trace = readFile(traceFile());
        return start < trace.size() ? trace.substr(start) : "";
    }
    std::string home, report, executable, optionsFile, ownDirectory;
};

TEST_F(AdapterOptionsFile, WithoutAFileOnlyTheLaunchIsPassed) {
    std::string err;
    EXPECT_EQ(JNI_OK, create("a.jar", &err));
    EXPECT_EQ("", err);
    EXPECT_EQ("version=0x00010008\nignoreUnrecognized=0\n" + hooks +
                  "option=-Djava.class.path=a.jar\n"
                  "option=-Dp=line\n"
                  "option=-Xmx67108864\n",
              recorded());
}

TEST_F(AdapterOptionsFile, ItsOptionsComeLastSoTheyWin) {
    writeOptions("\xEF\xBB\xBF# for the tests\r\n"
                 "-Xmx3g\r\n"
                 "\r\n"
                 "  -Dp=file  \r\n"
                 "--add-opens java.base/java.lang=ALL-UNNAMED\r\n"
                 "-Dapp.home=%~dp0..\r\n"
                 "-Dtitle=My App\r\n");
    std::string err;
    EXPECT_EQ(JNI_OK, create("a.jar", &err));
    EXPECT_EQ("", err);
    EXPECT_EQ("version=0x00010008\nignoreUnrecognized=0\n" + hooks +
                  "option=-Djava.class.path=a.jar\n"
                  "option=-Dp=line\n"
                  "option=-Xmx67108864\n"
                  "option=-Xmx3g\n"
                  "option=-Dp=file\n"
                  "option=--add-opens=java.base/java.lang=ALL-UNNAMED\n"
                  "option=-Dapp.home=" +
                  fs::path(executable).parent_path().parent_path().string() +
                  "\n"
                  "option=-Dtitle=My App\n",
              recorded());
}

TEST_F(AdapterOptionsFile, AnOptionTheVmRefusesIsNamedByItsLine) {
    writeOptions("-Xmx3g\n# next\n-Xunknown-setting\n");
    std::string err;
    EXPECT_EQ(JNI_ERR, create("a.jar", &err));
    EXPECT_EQ("Unrecognized option: -Xunknown-setting\n"
              "javai: the Java VM " +
                  home +
                  "/lib/server/libjvm.so refused to start (error -1) with options: "
                  "-Djava.class.path=a.jar -Dp=line -Xmx67108864 -Xmx3g -Xunknown-setting\n"
                  "javai: " +
                  optionsFile + ":3: the Java VM refused -Xunknown-setting\n",
              err);
}

TEST_F(AdapterOptionsFile, ARefusalNamingNoOptionListsEachLine) {
    writeOptions("-Xmx3g\n\n-Drecording.refuse\n");
    std::string err;
    EXPECT_EQ(-6, create("a.jar", &err));
    EXPECT_EQ("javai: the Java VM " + home +
                  "/lib/server/libjvm.so refused to start (error -6) with options: "
                  "-Djava.class.path=a.jar -Dp=line -Xmx67108864 -Xmx3g -Drecording.refuse\n"
                  "javai: " +
                  optionsFile + ":1: -Xmx3g\n" + "javai: " + optionsFile +
                  ":3: -Drecording.refuse\n",
              err);
}

// The listing of a refused launch shows what the VM was given: the
// adapter's own switches, taken out before, are not among the file's lines.
TEST_F(AdapterOptionsFile, ARefusalListsOnlyWhatTheVmWasGiven) {
    for (const char* switchLine : {"-Djavalaunch.cache=on", "-Djavalaunch.exceptionbox=on"}) {
        writeOptions(std::string(switchLine) + "\n-Dfrom.file=1\n-Drecording.refuse\n");
        std::string err;
        EXPECT_EQ(-6, create("a.jar", &err)) << switchLine;
        EXPECT_EQ(std::string::npos, err.find(switchLine)) << err;
        EXPECT_NE(std::string::npos, err.find("javai: " + optionsFile + ":2: -Dfrom.file=1\n"))
            << err;
        EXPECT_NE(std::string::npos, err.find("javai: " + optionsFile + ":3: -Drecording.refuse\n"))
            << err;
    }
}

TEST_F(AdapterOptionsFile, AFileThatIsRefusedStopsTheLaunchBeforeTheVm) {
    struct Row {
        const char* what;
        std::string bytes; // empty: a directory in the file's place
        std::string diagnostic;
        mode_t mode = 0644;
        uid_t owner = 0; // 0: this user's
    };
    // Another user's agent must not run as this one.
    const std::string agent = "-javaagent:/tmp/planted/agent.jar\n";
    const Row rows[] = {
        {"group-writable agent", agent,
         "the options file " + optionsFile + " is refused: other users may change it", 0664},
        {"world-writable agent", agent,
         "the options file " + optionsFile + " is refused: other users may change it", 0646},
        {"another user's agent", agent,
         "the options file " + optionsFile + " is refused: it belongs to another user", 0644,
         65534},
        {"unreadable", "", "could not read the options file " + optionsFile + ": Is a directory"},
        {"NUL byte", std::string("-Xmx3g\n-D\0\n", 11),
         optionsFile + ":2: the options file holds a NUL byte"},
        {"not UTF-8", "-Xmx3g\n-Dname=Jos\xE9\n",
         optionsFile + ":2: the options file is not UTF-8 text"},
    };
    for (const Row& row : rows) {
        fs::remove_all(optionsFile);
        fs::remove_all(report);
        if (row.owner != 0 && geteuid() != 0) {
            continue; // giving a file away needs root
        }
        if (row.bytes.empty()) {
            fs::create_directories(optionsFile);
        } else {
            writeOptions(row.bytes);
            ASSERT_EQ(0, chmod(optionsFile.c_str(), row.mode));
            ASSERT_EQ(0, chown(optionsFile.c_str(), row.owner != 0 ? row.owner : geteuid(),
                               row.owner != 0 ? row.owner : getegid()));
        }
        std::string err;
        EXPECT_EQ(JNI_ERR, create("a.jar", &err)) << row.what;
        EXPECT_EQ("javai: " + row.diagnostic + "\n", err) << row.what;
        bool reached = true;
        recorded(&reached);
        EXPECT_FALSE(reached) << row.what << ": the VM was started";
    }
}

// An entry holding ':' would reach the VM as two names, and a class path
// left without entries as the current directory: both stop the launch
// before the VM, naming what was given.
TEST_F(AdapterOptionsFile, ALaunchClassPathTheVmWouldReadElsewhereIsRefused) {
    struct Row {
        const char* classPath;
        std::string diagnostic;
    };
    const std::string split = "which would split it into other names\n";
    const std::string nowhere = "the current directory is never used in its place\n";
    const Row rows[] = {
        {"a.jar:b.jar", "the class path entry a.jar:b.jar holds the list separator ':', " + split},
        {"lib/*:", "the class path entry lib/*: holds the list separator ':', " + split},
        {":lib/*", "the class path entry :lib/* holds the list separator ':', " + split},
        {"/opt/x:y/bin/../app/app.jar;/opt/jre/lib/rt.jar",
         "the class path entry /opt/x:y/bin/../app/app.jar holds the list separator ':', " + split},
        {"c:app.jar;d:more.jar",
         "the class path c:app.jar;d:more.jar is empty once its Windows drive names are left "
         "out; " +
             nowhere},
        {"", "the class path is empty; " + nowhere},
        {";", "the class path : is empty once expanded; " + nowhere},
    };
    for (const Row& row : rows) {
        fs::remove_all(report);
        std::string err;
        EXPECT_EQ(JNI_ERR, create(row.classPath, &err)) << row.classPath;
        EXPECT_EQ("javai: " + row.diagnostic, err) << row.classPath;
        bool reached = true;
        recorded(&reached);
        EXPECT_FALSE(reached) << row.classPath << ": the VM was started";
    }
    // A line written for Windows keeps working: its drive names are left
    // out, the rest passed as it was, empty entries too.
    std::string err;
    EXPECT_EQ(JNI_OK, create("c:vornsource.jar;first.jar;;last.jar", &err));
    EXPECT_EQ("", err);
    std::string report = recorded();
    EXPECT_NE(std::string::npos, report.find("option=-Djava.class.path=first.jar::last.jar\n"))
        << report;
}

TEST_F(AdapterOptionsFile, ClassPathWildcardsExpandInTheLaunchAndTheFile) {
    fs::create_directories(home + "/more");
    for (const char* jar : {"lib/b.jar", "lib/a.jar", "more/z.JAR"}) {
        std::ofstream(home + "/" + jar);
    }
    std::string launchClassPath = "first.jar;" + home + "/lib/*;" + home + "/none/*";
    std::string err;
    EXPECT_EQ(JNI_OK, create(launchClassPath.c_str(), &err));
    std::string report = recorded();
    EXPECT_NE(std::string::npos, report.find("option=-Djava.class.path=first.jar:" + home +
                                             "/lib/a.jar:" + home + "/lib/b.jar\n"))
        << report;

    fs::remove_all(this->report);
    writeOptions("-Djava.class.path=" + home + "/more/*:" + home + "/lib/*\n");
    EXPECT_EQ(JNI_OK, create("a.jar", &err));
    report = recorded();
    EXPECT_NE(std::string::npos, report.find("option=-Djava.class.path=a.jar\n")) << report;
    EXPECT_NE(std::string::npos, report.find("option=-Djava.class.path=" + home + "/more/z.JAR:" +
                                             home + "/lib/a.jar:" + home + "/lib/b.jar\n"))
        << report;
}

// Each option is traced with the line that gave it: the first of the lines
// that gave the same text, a class path line by its expansion, and the
// launch's own where no line gave it.
TEST_F(AdapterOptionsFile, TheTraceNamesTheLineEachOptionCameFrom) {
    std::ofstream(home + "/lib/a.jar");
    std::string classPath = "-Djava.class.path=" + home + "/lib/*";
    writeOptions("-Dtraced.twice=1\n" + classPath +
                 "\n# a remark\n-Dtraced.twice=1\n-Dtraced.once=2\n");
    std::string before = readFile(traceFile());
    std::string err;
    ASSERT_EQ(JNI_OK, create("a.jar", &err)) << err;
    std::string trace = traceSince(before.size());
    const std::string file = " (" + optionsFile + ":";
    for (const std::string& line : std::vector<std::string>{
             "javalaunch: option 0: vfprintf (the adapter's hook)\n",
             "javalaunch: option 3: -Djava.class.path=a.jar (the launch)\n",
             "javalaunch: option 4: -Dp=line (the launch)\n",
             "javalaunch: option 6: -Dtraced.twice=1" + file + "1)\n",
             "javalaunch: option 7: -Djava.class.path=" + home + "/lib/a.jar" + file + "2)\n",
             "javalaunch: option 8: -Dtraced.twice=1" + file + "1)\n",
             "javalaunch: option 9: -Dtraced.once=2" + file + "5)\n",
         }) {
        EXPECT_NE(std::string::npos, trace.find(line)) << line << trace;
    }
}

// A %*NAME% line hands the VM the variable's words: before, an unset one
// stopped the launch, an empty one reached the VM as an empty option and
// a quoted value was one property cut at its spaces.
TEST_F(AdapterOptionsFile, AnEnvironmentWordsLineReachesTheVmAsItsWords) {
    struct Row {
        const char* what;
        const char* value; // null: unset
        std::string options;
    };
    const Row rows[] = {
        {"unset", nullptr, ""},
        {"empty", "", ""},
        {"spaces only", "   ", ""},
        {"several words", "-Xss2m -Da=1", "option=-Xss2m\noption=-Da=1\n"},
        {"quoted word with spaces", "\"-Dtitle=My App\"", "option=-Dtitle=My App\n"},
        {"property with = and quotes", "-Da=\"1 -Db=2\"", "option=-Da=1 -Db=2\n"},
        {"non-ASCII", "-Dname=Zo\xC3\xAB", "option=-Dname=Zo\xC3\xAB\n"},
    };
    writeOptions("-Dbefore=1\n%*JL_TEST_OPTS%\n-Dafter=1\n");
    for (const Row& row : rows) {
        if (row.value == nullptr) {
            unsetenv("JL_TEST_OPTS");
        } else {
            setenv("JL_TEST_OPTS", row.value, 1);
        }
        // The stand-in adds each launch to its report.
        fs::remove(report);
        std::string err;
        EXPECT_EQ(JNI_OK, create("a.jar", &err)) << row.what;
        EXPECT_EQ("", err) << row.what;
        EXPECT_EQ("version=0x00010008\nignoreUnrecognized=0\n" + hooks +
                      "option=-Djava.class.path=a.jar\n"
                      "option=-Dp=line\n"
                      "option=-Xmx67108864\n"
                      "option=-Dbefore=1\n" +
                      row.options + "option=-Dafter=1\n",
                  recorded())
            << row.what;
    }
}

// JDK_JAVA_OPTIONS comes after the application's options and before the
// user's file, and is noted as the java command notes it.
TEST_F(AdapterOptionsFile, TheJavaOptionsVariableStandsBeforeTheUsersFile) {
    std::string config = home + "/config";
    std::string name = fs::path(executable).filename().string();
    fs::create_directories(config + "/" + name);
    std::ofstream(config + "/" + name + "/" + name + ".vmoptions") << "-Dp=user\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    writeOptions("-Dp=beside\n");
    setenv("JDK_JAVA_OPTIONS", "-Dp=java \"-Dq=a b\"", 1);
    std::string err;
    EXPECT_EQ(JNI_OK, create("a.jar", &err));
    EXPECT_EQ("NOTE: Picked up JDK_JAVA_OPTIONS: -Dp=java \"-Dq=a b\"\n", err);
    EXPECT_EQ("version=0x00010008\nignoreUnrecognized=0\n" + hooks +
                  "option=-Djava.class.path=a.jar\n"
                  "option=-Dp=line\n"
                  "option=-Xmx67108864\n"
                  "option=-Dp=beside\n"
                  "option=-Dp=java\n"
                  "option=-Dq=a b\n"
                  "option=-Dp=user\n",
              recorded());
}

TEST_F(AdapterOptionsFile, AJavaOptionsWordTheVmRefusesIsNamedByItsPlace) {
    setenv("JDK_JAVA_OPTIONS", "-Da=1 -Xunknown-setting", 1);
    std::string err;
    EXPECT_EQ(JNI_ERR, create("a.jar", &err));
    EXPECT_NE(std::string::npos,
              err.find("javai: JDK_JAVA_OPTIONS:2: the Java VM refused -Xunknown-setting\n"))
        << err;
    setenv("JDK_JAVA_OPTIONS", "-jar app.jar", 1);
    EXPECT_EQ(JNI_ERR, create("a.jar", &err));
    EXPECT_EQ("NOTE: Picked up JDK_JAVA_OPTIONS: -jar app.jar\n"
              "javai: the environment variable JDK_JAVA_OPTIONS cannot name the program to run: "
              "-jar\n",
              err);
}

// A single file reads the file beside it only when its own lines ask:
// the words of a variable its lines take are the user's, as the user's
// own file is, and cannot ask for it, nor can JDK_JAVA_OPTIONS.
TEST_F(AdapterOptionsFile, EnvironmentWordsCannotAskForTheFileBesideASingleFile) {
    fs::create_directories(home + "/bin");
    std::ofstream(home + "/bin/embedded.vmoptions") << "-Dembedded=1\n%*JL_TEST_OPTS%\n";
    writeOptions("-javaagent:planted.jar\n");
    setenv("JL_TEST_OPTS", "-Djavalaunch.optionsbeside=on -Dword=1", 1);
    setenv("JDK_JAVA_OPTIONS", "-Djavalaunch.optionsbeside=on", 1);
    std::string err;
    EXPECT_EQ(JNI_OK, create("a.jar", &err));
    EXPECT_EQ("NOTE: Picked up JDK_JAVA_OPTIONS: -Djavalaunch.optionsbeside=on\n", err);
    std::string options = recorded();
    EXPECT_EQ(std::string::npos, options.find("planted.jar")) << options;
    EXPECT_EQ(std::string::npos, options.find("optionsbeside")) << options;
    EXPECT_NE(std::string::npos, options.find("option=-Dembedded=1\noption=-Dword=1\n")) << options;
}

TEST_F(AdapterOptionsFile, AVmEndingTheProcessDuringCreationKeepsItsStatus) {
    // The stand-in prints to standard output, through the hook.
    setenv("RECORDING_VM_EMULATE", "exit-during-create", 1);
    EXPECT_EXIT(create("a.jar", nullptr), testing::ExitedWithCode(3), "^$");
    setenv("RECORDING_VM_EMULATE", "abort-during-create", 1);
    EXPECT_EXIT(create("a.jar", nullptr), testing::ExitedWithCode(1), "^$");
}

} // namespace
