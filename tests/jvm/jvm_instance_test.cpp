// One instance on every installed JDK: a first start runs InstanceReceiver,
// and later starts of the same executable hand it their directory and
// arguments and end without a VM of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "adapter/single_instance/single_instance.h"
#include "tests/jvm/jvm_harness.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened reads as empty text, so waitForOutput may poll for output that does
// not exist yet.
static std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// "[0061 00E9]": the UTF-16 units of a UTF-8 text, as the receiver prints
// them.
static std::string unitsOf(const std::string& text) {
    // Takes well-formed UTF-8: the lead byte alone decides how many bytes are read after it, and
    // nothing is checked. An empty text gives "[]".
    std::string line = "[";
    for (size_t at = 0; at < text.size();) {
        unsigned char lead = (unsigned char)(text[at]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload bits, and each continuation byte then adds six.
        // For C3 A9, extra is 1 and the mask 0x1F: C3 leaves 3, and 3 << 6 | 0x29 is 00E9.
        uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int index = 1; index <= extra; index++) {
            point = point << 6 | ((unsigned char)(text[at + index]) & 0x3F);
        }
        at += 1 + extra;
        char unit[16];
        // Java strings hold UTF-16, so a point above FFFF shows as a surrogate pair. For 1F600 the
        // offset is F600: its upper bits, 3D, give D83D and its lower ten bits, 200, give DE00.
        if (point >= 0x10000) {
            snprintf(unit, sizeof unit, "%04X %04X", 0xD800 + ((point - 0x10000) >> 10),
                     0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            snprintf(unit, sizeof unit, "%04X", point);
        }
        // The opening bracket is one character already, so a space goes only before the second and
        // later units.
        line += (line.size() > 1 ? " " : "") + std::string(unit);
    }
    return line + "]";
}

// The whole line the receiver prints for one handover: the directory first, then each argument in
// order, or the directory alone when there are none. The closing newline keeps a line with further
// arguments from matching.
static std::string receivedLine(const std::string& directory,
                                const std::vector<std::string>& arguments) {
    std::string line = "received: " + unitsOf(directory);
    for (const std::string& argument : arguments) {
        line += " " + unitsOf(argument);
    }
    return line + "\n";
}

class JvmInstance : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        home = makeRuntimeHome(&GetParam());
        ASSERT_FALSE(home.empty());
        // Short, as a socket's path is: the temporary folder, not the
        // build tree.
        runtimeFolder = (fs::temp_directory_path() / "instance-XXXXXX").string();
        // mkdtemp writes the final name into runtimeFolder itself and creates the folder with mode
        // 0700, which a start needs before it will act as one instance.
        ASSERT_NE(nullptr, mkdtemp(runtimeFolder.data()));
        // Each case is a process of its own: the variables are the case's.
        setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        setenv(INSTANCE_WAIT_VARIABLE, "5", 1);
        setenv("JAVALAUNCH_DEBUG", "1", 1);
        // The %* passes the process's own arguments on to main. The options file below applies to
        // this launcher because it lies beside it and bears its name.
        app = placeConsoleLauncher(home, "app", "InstanceReceiver %*");
        ASSERT_FALSE(app.empty());
        std::ofstream(home + "/bin/app.vmoptions")
            << "-Djavalaunch.instance=user\n"
               "-Djavalaunch.instance.receiver=InstanceReceiver.openFiles\n";
    }
    void TearDown() override {
        // A first that still runs is killed before finishProgram, which would otherwise wait for
        // it to end by itself.
        if (first > 0) {
            kill(first, SIGKILL);
            finishProgram(first, home + "/first");
        }
        removeRuntimeHome(home);
        // With an error code given, a failed removal does not throw out of the teardown.
        std::error_code error;
        fs::remove_all(runtimeFolder, error);
    }
    // Starts the first instance and waits until its main runs, by when it
    // serves.
    void startFirst(void) {
        first = startProgram(app, {}, home + "/first");
        ASSERT_GT(first, 0);
        ASSERT_TRUE(waitForOutput("receiver: running\n"));
    }
    // Looks for text anywhere in all that the first has printed so far, up to 6000 times with 10
    // ms between, so for at least a minute. Text that was printed earlier matches at once. A first
    // that ends meanwhile fails the case without further waiting.
    bool waitForOutput(const std::string& text) {
        for (int tries = 0; tries < 6000; tries++) {
            if (contains(readText(home + "/first.out"), text)) {
                return true;
            }
            int status = 0;
            if (waitpid(first, &status, WNOHANG) == first) {
                // waitpid has reaped the child, so its id may pass to another process; -1 keeps
                // TearDown from signalling it.
                first = -1;
                ADD_FAILURE() << "the first start ended: " << readText(home + "/first.err");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no \"" << text << "\" from the first start";
        return false;
    }
    // Runs the same executable as startFirst, since the instance's name comes from the resolved
    // path, but waits for its end and captures its streams apart from the first's files.
    ProcessResult later(const std::vector<std::string>& arguments, const std::string& directory) {
        std::vector<std::string> argv = {app};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProcessOptions options;
        options.environment = {{"LC_ALL", "C.UTF-8"}, {"JAVA_TOOL_OPTIONS", ""}};
        options.directory = directory;
        options.timeoutSeconds = 60;
        return runProcess(argv, options);
    }
    // Asks the first to end by way of an ordinary handover, so it needs a first that still serves.
    // It then collects the first's status and all its output, and leaves TearDown nothing to kill.
    LaunchResult quitFirst(void) {
        ProcessResult quit = later({"quit"}, home);
        EXPECT_EQ(0, quit.status) << quit.err;
        LaunchResult result = finishProgram(first, home + "/first");
        first = -1;
        return result;
    }
    // Asks the adapter's own functions for the path, so the cases look where the launcher does. A
    // null endpoint becomes an empty text. The C strings are this function's to free.
    std::string socketPath(void) {
        char* resolved = realpath(app.c_str(), nullptr);
        char* name = instanceNameOf(resolved);
        const char* why = nullptr;
        char* path = instanceEndpoint(name, 0, &why);
        std::string text = path != nullptr ? path : "";
        free(resolved);
        free(name);
        free(path);
        return text;
    }
    std::string home;
    std::string runtimeFolder;
    std::string app;
    // The first's process id while it is still to be waited for, otherwise -1.
    pid_t first = -1;
};

TEST_P(JvmInstance, LaterStartsHandTheirDirectoryAndArgumentsToTheFirst) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Row rows[] = {
        {"one file", {"notes.txt"}},
        {"non-ASCII", {"a\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x98\x80 smile"}},
        {"empty ones", {"", "between", ""}},
        {"none", {}},
        // What the receiver throws is described; the first goes on.
        {"a throwing receiver", {"throw"}},
    };
    startFirst();
    std::string directory = home + "/classes";
    std::string expected;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessResult result = later(row.arguments, directory);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.out) << "a later start ran a program of its own";
        EXPECT_TRUE(
            contains(result.err, "one instance: handed over to process " + std::to_string(first)))
            << result.err;
        EXPECT_FALSE(contains(result.err, "creating the VM")) << result.err;
        // The expected text grows by a line with each row and must be found in one piece, so it
        // also proves the order and that nothing was printed in between. The throwing row counts
        // too: the receiver prints its line before it throws.
        expected += receivedLine(directory, row.arguments);
        ASSERT_TRUE(waitForOutput(expected));
    }
    LaunchResult end = quitFirst();
    EXPECT_TRUE(contains(end.out, "receiver: done\n")) << end.out << end.err;
    EXPECT_TRUE(contains(end.err, "IllegalStateException: the receiver refuses")) << end.err;
    EXPECT_EQ(0, end.status) << end.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath()))) << "the socket stayed";
}

TEST_P(JvmInstance, AStartAfterTheFirstDiedBecomesTheFirst) {
    startFirst();
    kill(first, SIGKILL);
    finishProgram(first, home + "/first");
    first = -1;
    // SIGKILL leaves the process no chance to remove its socket. Without a leftover here, the next
    // start would only prove that an empty folder works. symlink_status looks at the name itself
    // and follows no link.
    ASSERT_TRUE(fs::exists(fs::symlink_status(socketPath()))) << "no socket was left behind";
    startFirst();
    EXPECT_TRUE(contains(readText(home + "/first.err"), "one instance: this start is the first"));
    ProcessResult result = later({"after"}, home);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(waitForOutput(receivedLine(home, {"after"})));
    EXPECT_TRUE(contains(quitFirst().out, "receiver: done\n"));
}

// A stand-in for a first start that hangs: a listener at the socket that
// takes connections (the system does) and never answers.
TEST_P(JvmInstance, AFirstThatNeverAnswersIsToldAfterTheWait) {
    // Replaces the 5 from SetUp before the later start reads it.
    setenv(INSTANCE_WAIT_VARIABLE, "1", 1);
    std::string path = socketPath();
    ASSERT_FALSE(path.empty());
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(0, bind(listener, (struct sockaddr*)&address, sizeof address));
    ASSERT_EQ(0, listen(listener, 4));
    ProcessResult result = later({"notes.txt"}, home);
    close(listener);
    // The start has to give up rather than run a second instance: status 1, no output and no VM.
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.err, "javai: app is running already but does not answer"))
        << result.err;
    EXPECT_FALSE(contains(result.err, "creating the VM")) << result.err;
    EXPECT_EQ("", result.out);
}

TEST_P(JvmInstance, AnotherUsersStartIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as user 65534 needs root";
    }
    startFirst();
    std::string path = socketPath();
    std::string message;
    std::string text = "intruder";
    // A well-formed message, with a directory and one argument, so that a refusal can only be due
    // to who sends it.
    InstanceText texts[] = {{"/", 1}, {text.data(), text.size()}};
    unsigned char* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(0, encodeInstanceMessage(texts, 2, &bytes, &size));
    message.assign((const char*)(bytes), size);
    free(bytes);
    // Only for this case may the other user reach the socket at all.
    chmod(runtimeFolder.c_str(), 0711);
    // Connecting to a Unix socket takes write permission on it; the folder's 0711 lets the other
    // user pass through but not list it.
    chmod(path.c_str(), 0666);
    // The child inherits this descriptor and reaches the socket through it, so the directories
    // above the folder need not admit user 65534. The socket lies directly in the folder, hence
    // the bare file name.
    int folder = open(runtimeFolder.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    std::string reached =
        "/proc/self/fd/" + std::to_string(folder) + "/" + fs::path(path).filename().string();
    pid_t intruder = fork();
    if (intruder == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 3 means that the change of user failed. _exit keeps the child from running
        // the test program's exit handlers.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, reached.c_str());
        if (connect(descriptor, (struct sockaddr*)&address, sizeof address) != 0) {
            _exit(2);
        }
        // The first may have closed the connection already; without MSG_NOSIGNAL a SIGPIPE would
        // then kill the child before it could report. The result does not matter, as recv below
        // decides.
        ssize_t sent = send(descriptor, message.data(), message.size(), MSG_NOSIGNAL);
        (void)(sent);
        char answer = 0;
        // Refused: closed without the answer.
        _exit(recv(descriptor, &answer, 1, 0) == 1 ? 1 : 0);
    }
    close(folder);
    int status = -1;
    waitpid(intruder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2: it could not connect; 1: it was answered";
    // The folder private again, as later starts insist.
    chmod(runtimeFolder.c_str(), 0700);
    // The refusal must not have stopped the first from serving its own user.
    ProcessResult result = later({"after"}, home);
    EXPECT_EQ(0, result.status) << result.err;
    ASSERT_TRUE(waitForOutput(receivedLine(home, {"after"})));
    LaunchResult end = quitFirst();
    // The receiver prints code units, so the refused argument is looked for in that form and not
    // as plain text.
    EXPECT_FALSE(contains(end.out, unitsOf(text))) << end.out;
    EXPECT_TRUE(contains(end.err, "one instance: a start of user 65534 was refused")) << end.err;
}

// Without a private runtime folder each start runs as one of many, and the
// trace says why.
TEST_P(JvmInstance, WithoutAPrivateRuntimeFolderEachStartRunsAlone) {
    // A launcher with an options file of its own, which sets session where app's sets user and
    // names no receiver.
    std::string probe = placeConsoleLauncher(home, "probe", "LaunchProbe hello");
    std::ofstream(home + "/bin/probe.vmoptions") << "-Djavalaunch.instance=session\n";
    chmod(runtimeFolder.c_str(), 0755);
    ProcessResult result = runProcess({probe}, {{"LC_ALL", "C.UTF-8"}}, 60);
    // The open folder is no launch error: main runs, and the console launcher ends with 0.
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(contains(result.out, "probe: hello")) << result.out << result.err;
    EXPECT_TRUE(contains(result.err,
                         "one instance: XDG_RUNTIME_DIR is open to other users (its mode is "
                         "not 0700); starting as usual"))
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Jdks, JvmInstance, testing::ValuesIn(installedJdks()), jdkTestName);
