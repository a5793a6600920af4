// launchline run as a program on built launchers: round trips that end in
// a real launch, refusals that leave the file as it was, and check. Each
// case runs against every launchline program of the test executable: the
// host build, or the Windows builds under Wine.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "tests/launchline/launchline_program.h"
#include "tests/launchline/launchline_test_support.h"
#include "tests/support/files.h"
#include "tests/support/text.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"

// Cases that copy a launcher into a scratch directory, run the tool on the copy through runTool
// and compare exit status, output and resulting bytes with what the test works out for itself.
// Three empty fixture classes sort the cases into suites for set, for check and for wrong
// arguments; they add no state. The helpers build an expected marker and field, find the field in
// an image, make a launcher home or a small PE image, and plant read-only paths or lock files.
// Statuses are part of the contract: 0 for done, 1 for refused, 2 for bad usage. The suites run
// nothing until the instantiations at the end supply the programs.
class LaunchlineSet : public LaunchlineTest {};
class LaunchlineCheck : public LaunchlineTest {};
class LaunchlineUsage : public LaunchlineTest {};

// Builds the bytes a stamped image must hold: the marker zero-filled to its full size, then the
// line zero-filled to the full field. Since resize also cuts, a line longer than the field would
// be silently shortened, so callers pass only lines that fit with a terminating zero.
static std::string record(const std::string& line) {
    std::string field = line;
    field.resize(EMBEDDED_COMMAND_LINE_SIZE, '\0');
    std::string marker(EMBEDDED_MARKER_TEXT);
    marker.resize(EMBEDDED_MARKER_SIZE, '\0');
    return marker + field;
}

// The pointer belongs to the string and is good only while that string lives unchanged.
static const unsigned char* bytesOf(const std::string& data) {
    return (const unsigned char*)data.data();
}

// Reads four bytes with the lowest first, from the top index down, so the bytes 00 01 00 00 give
// 256. The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
// otherwise extend its sign over the higher bits. The caller must make sure that at + 3 is inside
// the data.
static uint32_t littleAt(const std::string& data, size_t at) {
    uint32_t value = 0;
    for (int index = 3; index >= 0; index--)
        value = value << 8 | (unsigned char)data[at + index];
    return value;
}

// Gives an offset only when the image holds exactly one field; none, several or a failed count all
// come back as npos, which callers must check before using it in substr. The offset is that of the
// text itself, with the marker in the bytes just before it.
static size_t fieldOffsetIn(const std::string& image) {
    size_t offset = 0;
    int fields = countLineFields((const unsigned char*)image.data(), image.size(), &offset);
    return fields == 1 ? offset : std::string::npos;
}

// Must match the line compiled into the launchers byte for byte, including the double space after
// the second jar and the space at the end. It is an array rather than a pointer so that sizeof
// counts the terminating zero, which the comparison with the image then covers too.
static const char shippedLine[] =
    "-cp c:vornsource.jar -cp d:vornsource.jar  -cp e:vornsource.jar -cp f:vornsource.jar "
    "-cp z:vornsource.jar -cp dontrunthis.zip TrivialApplication ";

// Every built kind of launcher at hand: the host executable, stripped or
// not, and PE32 and PE32+ images (the Windows builds, when present, and
// small programs built from the same command-line sources).
static std::vector<std::string> launcherKinds() {
    std::vector<std::string> kinds = {HOST_LAUNCHER, STRIPPED_HOST_LAUNCHER};
    // The Windows builds are used when they have been made in this tree.
    for (const char* path : {WIN32_BUILD_LAUNCHER, WIN64_BUILD_LAUNCHER})
        if (access(path, R_OK) == 0)
            kinds.push_back(path);
    // A fixture path is an empty string when that image was not built, so emptiness is tested here
    // instead of access to the file. A path that is set but missing stays in the list and fails
    // later, when the launcher is read.
    for (const char* fixture : {PE32_FIXTURE, PE64_FIXTURE})
        if (fixture[0] != '\0')
            kinds.push_back(fixture);
    return kinds;
}

// Predicts the whole stamped file from the unstamped one and compares all of it, so a single stray
// byte anywhere in the image fails the case. For PE images the header checksum is the one other
// place that may differ, and it is verified separately.
TEST_P(LaunchlineSet, ChangesOnlyTheFieldInEveryKindOfLauncher) {
    std::string directory = scratchDirectory("kinds");
    const std::string line = "-Dgreeting=hi demo.Main one two";
    int index = 0;
    for (const std::string& kind : launcherKinds()) {
        SCOPED_TRACE(kind);
        std::string original = readFile(kind);
        ASSERT_FALSE(original.empty());
        size_t offset = fieldOffsetIn(original);
        ASSERT_NE(offset, std::string::npos);
        // Proves that the offset found is really that of the shipped line, before the rest of the
        // case relies on it to build the expected file.
        EXPECT_EQ(original.substr(offset, sizeof shippedLine),
                  std::string(shippedLine, sizeof shippedLine));

        // Each kind gets its own numbered copy, so the built launcher is never written to and the
        // copies don't replace one another. Mode 0751 is an unusual one on purpose of the later
        // check: a tool that gave its new file a common mode such as 0755 would be noticed.
        std::string copy = directory + "/launcher" + std::to_string(index++);
        writeFile(copy, original, 0751);
        std::string output;
        EXPECT_EQ(runTool({"set", copy, line}, &output), 0) << output;
        EXPECT_EQ(runTool({"show", copy}, &output), 0);
        EXPECT_EQ(output, line + "\n");

        std::string stamped = readFile(copy);
        std::string expected = original;
        // The full field is replaced, not just the length of the new line. The new line is shorter
        // than the shipped one, so the zero fill also requires that no tail of the old text
        // remains after it.
        expected.replace(offset, EMBEDDED_COMMAND_LINE_SIZE,
                         record(line).substr(EMBEDDED_MARKER_SIZE));
        size_t checksum;
        // Only PE images have this checksum; for the host executables the search does not return 0
        // and the comparison stays strict for every byte outside the field.
        if (findPeChecksum(bytesOf(original), original.size(), &checksum) == 0) {
            // The linker's checksum of the original is what ours must give.
            EXPECT_EQ(littleAt(original, checksum),
                      computePeChecksum(bytesOf(original), original.size(), checksum));
            // Takes over the four checksum bytes from the stamped file, so that the comparison of
            // the whole image ignores them; the next expectation then checks their value by
            // computing it afresh.
            expected.replace(checksum, 4, stamped, checksum, 4);
            EXPECT_EQ(littleAt(stamped, checksum),
                      computePeChecksum(bytesOf(stamped), stamped.size(), checksum));
        }
        // Compared as a bool, because EXPECT_EQ would print both binary images on a failure.
        EXPECT_TRUE(stamped == expected) << "bytes outside the field changed";
        // Mode bits are a POSIX matter; Windows keeps attributes instead.
        if (!underWine()) {
            EXPECT_EQ(modeOf(copy), 0751u);
        }
    }
    // Placed after the loop so that the kinds which do exist are fully checked first; the skip
    // then shows that the run did not cover both PE formats.
    if (std::string(PE32_FIXTURE).empty() || std::string(PE64_FIXTURE).empty())
        GTEST_SKIP() << "no MinGW-w64 cross compiler: PE32/PE32+ images were not built";
}

// A runtime home: HOME/bin/launcher beside the recording runtime, which the
// launcher finds from its own location.
static std::string makeRuntimeHome(const std::string& home, const std::string& launcher) {
    mkdir(home.c_str(), 0755);
    mkdir((home + "/bin").c_str(), 0755);
    writeFile(home + "/bin/libjavai.so", readFile(RECORDING_RUNTIME), 0755);
    writeFile(home + "/bin/launcher", readFile(launcher), 0755);
    return home + "/bin/launcher";
}

// Goes beyond reading the field back: the stamped launcher is started and the recording runtime's
// report shows what reached the VM. Only the host kinds are used, since the launcher itself is run
// directly by the shell, even when the tool that stamped it ran under Wine.
TEST_P(LaunchlineSet, StampedHostLauncherStartsTheNewClassWithItsArguments) {
    for (const char* built : {HOST_LAUNCHER, STRIPPED_HOST_LAUNCHER}) {
        SCOPED_TRACE(built);
        std::string directory = scratchDirectory("roundtrip");
        std::string launcher = makeRuntimeHome(directory + "/home", built);
        std::string output;
        ASSERT_EQ(
            runTool({"set", launcher, "-Dgreeting=hi -mx64m demo.app.Main one t\two"}, &output), 0)
            << output;

        // The execute bit is a POSIX matter the Windows build cannot keep.
        if (underWine())
            chmod(launcher.c_str(), 0755);
        // The path is handed to the launched process through its environment, so the variable is
        // set for that one command and does not leak into later cases.
        std::string report = directory + "/report.txt";
        // A completed launch ends with status 1.
        EXPECT_EQ(runCommand("RECORDING_RUNTIME_REPORT=" + shellQuoted(report) + " " +
                                 shellQuoted(launcher),
                             &output),
                  1)
            << output;
        // Numbers here follow from the stamped line: -mx64m is 64 * 1024 * 1024 = 67108864 bytes,
        // and demo.app.Main is looked up with slashes. The second argument is t, a tab, then wo;
        // main.argc 2 shows that a tab does not separate words, and the hex form makes the tab
        // visible in the report.
        std::string received = readFile(report);
        for (const std::string& expected :
             {std::string("property 1 greeting=hi\n"), std::string("args.maxHeapSize 67108864\n"),
              std::string("FindClass demo/app/Main\n"), std::string("main.argc 2\n"),
              "main.arg 0 " + hexOf("one") + "\n", "main.arg 1 " + hexOf("t\two") + "\n"})
            EXPECT_NE(received.find(expected), std::string::npos)
                << "missing: " << expected << "received:\n"
                << received;
    }
}

// Runs the accepted edge cases and checks the marker and all of the field after each, so leftover
// bytes behind a short line would be caught.
TEST_P(LaunchlineSet, AcceptsWhatFitsAndStoresItExactly) {
    std::string directory = scratchDirectory("accepted");
    // One byte less than the field, which leaves room for the terminating zero. This is the
    // longest line that is accepted; the refusal cases try the next length up.
    std::string longest(EMBEDDED_COMMAND_LINE_SIZE - 1, 'A');
    writeFile(directory + "/crlf.txt", "-verbose Main arg\r\n", 0644);
    writeFile(directory + "/bare.txt", "Main", 0644);
    // The line to store and the arguments that should produce it. The file cases show that a final
    // CR LF is dropped and that a missing line end is fine. After -- the text --from-file x is a
    // line and no longer an option, and --force lets through an unknown option or an empty line.
    struct Case {
        std::vector<std::string> arguments;
        std::string stored;
    } cases[] = {
        {{longest}, longest},
        {{"--from-file", directory + "/crlf.txt"}, "-verbose Main arg"},
        {{"--from-file", directory + "/bare.txt"}, "Main"},
        {{"--force", "--", "--from-file x"}, "--from-file x"},
        {{"--force", "-x Main"}, "-x Main"},
        {{"--force", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string launcher = directory + "/launcher";
        // Written anew for every case, so each one starts from the shipped line and none depends
        // on what the case before it stored.
        writeFile(launcher, readFile(HOST_LAUNCHER), 0755);
        std::vector<std::string> arguments = {"set"};
        // The option must come before the file name on the command line, so a leading --force is
        // moved in front of the launcher and skipped when the remaining arguments are appended.
        // For {"--force", "-x Main"} the result is set --force LAUNCHER "-x Main".
        bool forced = c.arguments[0] == "--force";
        if (forced)
            arguments.push_back("--force");
        arguments.push_back(launcher);
        arguments.insert(arguments.end(), c.arguments.begin() + (forced ? 1 : 0),
                         c.arguments.end());
        std::string output;
        EXPECT_EQ(runTool(arguments, &output), 0) << output;
        std::string image = readFile(launcher);
        size_t offset = fieldOffsetIn(image);
        ASSERT_NE(offset, std::string::npos);
        // Starts at the marker, ahead of the field, so the check also covers that set left the
        // marker and its zero fill whole.
        EXPECT_TRUE(image.substr(offset - EMBEDDED_MARKER_SIZE,
                                 EMBEDDED_MARKER_SIZE + EMBEDDED_COMMAND_LINE_SIZE) ==
                    record(c.stored));
    }
}

// Sets or clears the immutable attribute, which binds root too.
static int setImmutable(const std::string& path, bool immutable) {
    // Reading the flags and setting them both work on a read-only descriptor, and O_NONBLOCK keeps
    // the open from waiting if the path is something like a FIFO. Directories can be opened this
    // way too, which the read-only directory case needs.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    int flags = 0;
    int result = ioctl(descriptor, FS_IOC_GETFLAGS, &flags);
    if (result == 0) {
        // Only the one bit is changed in the flags just read. Setting the bare immutable flag
        // would clear the file's other attributes, and some file systems refuse that.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        result = ioctl(descriptor, FS_IOC_SETFLAGS, &flags);
    }
    close(descriptor);
    return result;
}

// Makes a file or directory read-only in a way that holds for the caller:
// the immutable attribute for root, the mode bits for anyone else.
static int protect(const std::string& path, bool on, mode_t writableMode) {
    if (geteuid() == 0)
        return setImmutable(path, on);
    return chmod(path.c_str(), on ? writableMode & 0555 : writableMode);
}

// One line or file that set must turn down. The message is a part of the expected output, not all
// of it. Because an empty content selects the host launcher, a target of zero bytes can't be
// expressed as a case.
struct Refusal {
    const char* name;
    std::vector<std::string> arguments; // after "set FILE"
    const char* message;
    std::string content; // the target's bytes; empty: the host launcher
    enum { PLAIN, READ_ONLY_FILE, READ_ONLY_DIRECTORY } protection;
};

// Runs set once against a fresh target and checks that it failed with the right message and left
// no trace: same bytes, same mode, same directory entries. Several cases share one directory, so
// the target is written again each time and the protection must be gone when this returns.
static void expectRefused(const Refusal& refusal, const std::string& directory) {
    std::string target = directory + "/launcher";
    std::string content = refusal.content.empty() ? readFile(HOST_LAUNCHER) : refusal.content;
    writeFile(target, content, 0755);
    // Taken after the target is written and before the tool runs, so that any temporary or lock
    // file left behind shows up as a difference.
    std::set<std::string> entriesBefore = directoryEntries(directory);

    std::string protectedPath =
        refusal.protection == Refusal::READ_ONLY_DIRECTORY ? directory : target;
    const mode_t writableMode = 0755;
    // GTEST_SKIP returns from this function only. The caller's loop goes on with its next refusal,
    // while the test as a whole is reported as skipped.
    if (refusal.protection != Refusal::PLAIN && protect(protectedPath, true, writableMode) != 0)
        GTEST_SKIP() << refusal.name
                     << ": cannot make the path read-only here (the immutable attribute needs a "
                        "file system that has it and the right to set it)";

    std::vector<std::string> arguments = {"set", target};
    arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
    std::string output;
    int status = runTool(arguments, &output);
    // Lifted before the expectations and whatever the status was, so that a failed check can't
    // leave an immutable file or directory in the scratch area.
    if (refusal.protection != Refusal::PLAIN)
        protect(protectedPath, false, writableMode);

    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(refusal.message), std::string::npos) << output;
    EXPECT_TRUE(readFile(target) == content) << "the file changed";
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_EQ(directoryEntries(directory), entriesBefore) << "a temporary file was left";
}

// Covers refusals for the line itself and for the state of the file. Input files for --from-file
// are kept in a directory of their own, apart from the target whose directory is compared.
TEST_P(LaunchlineSet, RefusesAndLeavesTheFileAsItWas) {
    std::string directory = scratchDirectory("refused");
    std::string lineFiles = scratchDirectory("refused-lines");
    // The length is given because a string built from the bare literal would end at the zero byte,
    // leaving the harmless line Main.
    writeFile(lineFiles + "/with-nul.txt", std::string("Main\0x", 6), 0644);
    std::string launcher = readFile(HOST_LAUNCHER);
    // A field with bytes after its text, as hand patching leaves it.
    std::string dirtyField = record("Main");
    // Main takes bytes 0 to 3 of the field and its terminator byte 4, so byte 10 lies in the part
    // that has to be zero. The text still reads as Main up to the terminator; only the check of
    // the fill can notice the extra byte.
    dirtyField[EMBEDDED_MARKER_SIZE + 10] = 'x';
    // The first line is as long as the field, 2048 bytes, one more than fits beside a terminator.
    // For two fields a second record is appended to a whole launcher. In -cp -h Main the help word
    // stands where a class path is expected and is still refused as a request for help.
    Refusal refusals[] = {
        {"2048 bytes",
         {std::string(EMBEDDED_COMMAND_LINE_SIZE, 'A')},
         "too long",
         "",
         Refusal::PLAIN},
        {"NUL byte", {"--from-file", lineFiles + "/with-nul.txt"}, "NUL byte", "", Refusal::PLAIN},
        {"no field",
         {"Main"},
         "no embedded command line",
         readFile(RECORDING_RUNTIME),
         Refusal::PLAIN},
        {"two fields",
         {"Main"},
         "2 embedded command lines",
         launcher + record("Other"),
         Refusal::PLAIN},
        {"illegal option", {"-x Main"}, "Illegal option: -x", "", Refusal::PLAIN},
        {"help word", {"-cp -h Main"}, "asks for help", "", Refusal::PLAIN},
        {"no class name", {"-verbose"}, "no class name", "", Refusal::PLAIN},
        {"marker in the line",
         {"Main " EMBEDDED_MARKER_TEXT},
         "holds the marker",
         "",
         Refusal::PLAIN},
        {"field not zero-padded",
         {"Main"},
         "not a terminated, zero-padded",
         dirtyField,
         Refusal::PLAIN},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        expectRefused(refusal, directory);
    }
}

// Apart from the others: where the protection cannot be made real, these
// two are skipped.
TEST_P(LaunchlineSet, RefusesAReadOnlyFileOrDirectory) {
    if (underWine())
        GTEST_SKIP() << "the immutable attribute binds POSIX calls; Windows programs see a "
                        "read-only file by its attribute";
    std::string directory = scratchDirectory("read-only");
    // The two cases fail at different steps: a read-only file is refused although its directory
    // would allow a replacement, and a read-only directory stops the temporary file from being
    // created beside a writable launcher.
    Refusal refusals[] = {
        {"read-only file", {"Main"}, "cannot write the file", "", Refusal::READ_ONLY_FILE},
        {"read-only directory",
         {"Main"},
         "cannot create a temporary file",
         "",
         Refusal::READ_ONLY_DIRECTORY},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        expectRefused(refusal, directory);
    }
}

// A directory and a missing path must give different messages, so that the user can tell a wrong
// kind of file from a wrong name.
TEST_P(LaunchlineSet, RefusesWhatIsNotARegularFile) {
    std::string directory = scratchDirectory("not-a-file");
    std::string output;
    EXPECT_EQ(runTool({"set", directory, "Main"}, &output), 1);
    EXPECT_NE(output.find("not a regular file"), std::string::npos) << output;
    EXPECT_EQ(runTool({"set", directory + "/missing", "Main"}, &output), 1);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
}

TEST_P(LaunchlineSet, ReplacesTheTargetOfASymbolicLink) {
    if (underWine())
        GTEST_SKIP() << "symbolic links are a POSIX matter";
    std::string directory = scratchDirectory("link");
    writeFile(directory + "/launcher", readFile(HOST_LAUNCHER), 0755);
    // The link's text is relative to its own directory, so it resolves to the launcher beside it.
    ASSERT_EQ(symlink("launcher", (directory + "/link").c_str()), 0);
    std::string output;
    EXPECT_EQ(runTool({"set", directory + "/link", "Main"}, &output), 0) << output;
    struct stat status;
    // lstat looks at the link itself; stat would follow it and say nothing about whether it
    // survived. A rename over the given name would leave a regular file here and the launcher
    // unstamped, which the last two expectations would also show.
    ASSERT_EQ(lstat((directory + "/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(runTool({"show", directory + "/launcher"}, &output), 0);
    EXPECT_EQ(output, "Main\n");
}

// A lock file beside the launcher before set runs, as another user could
// leave it, and what set must say.
struct PlantedLockFile {
    const char* name;
    void (*plant)(const std::string& lock, const std::string& directory);
    const char* message;
};

// Needs the right to change a file's owner; the test passes over this case unless it runs as root.
static void plantForeignLock(const std::string& lock, const std::string&) {
    writeFile(lock, "", 0600);
    if (chown(lock.c_str(), 65534, 65534) != 0)
        ADD_FAILURE() << "cannot give the lock file away";
}

// Points the lock name at a file with known content. If the tool followed the link and wrote to
// it, that content would change, and the test compares it afterwards.
static void plantLinkLock(const std::string& lock, const std::string& directory) {
    if (symlink((directory + "/important").c_str(), lock.c_str()) != 0)
        ADD_FAILURE() << "cannot make the link";
}

// The mode lets everyone write, and that alone is the reason for refusal: the file belongs to the
// user and is no link.
static void plantOpenLock(const std::string& lock, const std::string&) {
    writeFile(lock, "", 0666);
}

// Only creates the file. The lock is taken by the test itself, because flock lasts no longer than
// the open descriptor and has to be in force while the tool runs.
static void plantHeldLock(const std::string& lock, const std::string&) {
    writeFile(lock, "", 0600);
}

// Expects each planted lock file to stop set with a message of its own, and the launcher, the
// neighbouring file and the lock file to stay as they were.
TEST_P(LaunchlineSet, RefusesALockFileNotTheUsersOwnAndNamesAHeldOne) {
    if (underWine())
        GTEST_SKIP() << "owners, modes, links and flock are POSIX matters";
    PlantedLockFile cases[] = {
        {"another user's", plantForeignLock,
         "refused as the lock file: it belongs to another user"},
        {"a link", plantLinkLock, "refused as the lock file: it is a link"},
        {"mode 666", plantOpenLock, "refused as the lock file: other users may change it"},
        {"held", plantHeldLock, "held by another run (process "},
    };
    for (const PlantedLockFile& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plant == plantForeignLock && geteuid() != 0) {
            std::cout << "skipped " << c.name << ": giving a file to another user needs root\n";
            continue;
        }
        // Asked for again in each case, since symlink fails when the lock name already exists and
        // so can't work beside the lock file of an earlier case.
        std::string directory = scratchDirectory("planted-lock");
        std::string launcher = directory + "/launcher";
        std::string content = readFile(HOST_LAUNCHER);
        writeFile(launcher, content, 0755);
        writeFile(directory + "/important", "secret", 0600);
        std::string lock = launcher + ".lock";
        c.plant(lock, directory);
        // For the link case O_NOFOLLOW makes this open fail, so held is -1 and must not be closed
        // later. In the held case the descriptor carries the lock.
        int held = open(lock.c_str(), O_RDONLY | O_NOFOLLOW);
        if (c.plant == plantHeldLock) {
            ASSERT_EQ(flock(held, LOCK_EX), 0);
        }
        // Uses runProcess instead of runTool to keep standard error apart from standard output and
        // to set the wait variable to 0 for this run, as the held case is to end in a refusal
        // while the test still has the lock.
        ProcessResult result = runProcess({currentProgram->path, "set", launcher, "Main"},
                                          {{LAUNCHLINE_LOCK_WAIT_VARIABLE, "0"}}, 60);
        // Closed only after the tool has ended, since closing the descriptor releases the lock.
        if (held >= 0)
            close(held);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        // A position of 0 means that the message must be the very start of standard error: program
        // name, lock path, then the reason.
        EXPECT_EQ(result.err.find("launchline: " + lock + ": " + c.message), 0u) << result.err;
        EXPECT_TRUE(readFile(launcher) == content) << "the file changed";
        EXPECT_EQ(readFile(directory + "/important"), "secret");
        // lstat again, so that for the link case the link itself must still be there, not merely
        // the file it points to.
        struct stat status;
        EXPECT_EQ(lstat(lock.c_str(), &status), 0) << "the planted lock file was removed";
        if (c.plant == plantHeldLock) {
            // The holder is this test process, so the number in the message has to be its own
            // process id.
            EXPECT_NE(result.err.find("(process " + std::to_string(getpid()) + ")"),
                      std::string::npos)
                << result.err;
        }
    }
}

// The headers of an unsigned or signed PE32 image followed by a record; the
// tool reads no more of the image than that.
static std::string peImage(uint32_t securitySize) {
    std::string image(0x80 + 24 + 96 + 16 * 8, '\0');
    // Stores the low size bytes of the value, lowest first, so 0x10b in two bytes becomes 0b 01.
    // The offsets must lie within the headers already allocated.
    auto put = [&image](size_t at, uint32_t value, int size) {
        for (int index = 0; index < size; index++)
            image[at + index] = (char)(value >> (8 * index));
    };
    image[0] = 'M';
    image[1] = 'Z';
    // Offset 0x3c of the DOS header tells where the PE signature starts. The signature needs an
    // explicit length, because its two zero bytes would otherwise end the literal.
    put(0x3c, 0x80, 4);
    image.replace(0x80, 4, std::string("PE\0\0", 4));
    // The optional header's size, 224, then its magic number for PE32 and the count of data
    // directories. All three have to agree with the layout above for the directory entry below to
    // be reached.
    put(0x80 + 20, 96 + 16 * 8, 2);
    put(0x80 + 24, 0x10b, 2);
    put(0x80 + 24 + 92, 16, 4);
    // Directory entry 4 is the certificate table and its second half the size, at 128 + 24 + 96 +
    // 32 + 4 = 284. A size other than zero marks the image as signed; the entry's address half
    // stays zero in both variants.
    put(0x80 + 24 + 96 + 4 * 8 + 4, securitySize, 4);
    return image + record(shippedLine);
}

// The warning does not stop the work: set must end with 0 whether or not the image is signed, and
// only the word in the output differs. Each call names its own scratch directory.
static void expectSigningWarning(const char* scratch, const std::string& image, bool warned) {
    std::string directory = scratchDirectory(scratch);
    writeFile(directory + "/launcher.exe", image, 0755);
    std::string output;
    EXPECT_EQ(runTool({"set", directory + "/launcher.exe", "Main"}, &output), 0) << output;
    EXPECT_EQ(output.find("invalidates") != std::string::npos, warned) << output;
}

TEST_P(LaunchlineSet, WarnsThatStampingASignedExecutableInvalidatesTheSignature) {
    // The two images differ only in the certificate table's size, so the warning can depend on
    // nothing else.
    expectSigningWarning("signed-headers", peImage(0x400), true);
    expectSigningWarning("unsigned-headers", peImage(0), false);
}

TEST_P(LaunchlineSet, WarnsOnAnImageSignedWithAuthenticode) {
    const char* unsignedImage = PE64_FIXTURE;
    if (unsignedImage[0] == '\0' || OPENSSL_PROGRAM[0] == '\0' || OSSLSIGNCODE_PROGRAM[0] == '\0')
        GTEST_SKIP() << "needs the PE32+ image, openssl and osslsigncode; the warning is tested "
                        "on synthetic headers only";
    std::string directory = scratchDirectory("authenticode");
    std::string output;
    // Makes a self-signed certificate valid for one day with an unencrypted key, then signs the
    // fixture into a new file. The && keeps the signing step from running without a certificate,
    // and the built fixture itself is only read.
    std::string sign =
        shellQuoted(OPENSSL_PROGRAM) + " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test" +
        " -keyout " + shellQuoted(directory + "/key.pem") + " -out " +
        shellQuoted(directory + "/cert.pem") + " && " + shellQuoted(OSSLSIGNCODE_PROGRAM) +
        " sign -certs " + shellQuoted(directory + "/cert.pem") + " -key " +
        shellQuoted(directory + "/key.pem") + " -in " + shellQuoted(unsignedImage) + " -out " +
        shellQuoted(directory + "/signed.exe");
    ASSERT_EQ(runCommand(sign, &output), 0) << output;
    expectSigningWarning("signed-image", readFile(directory + "/signed.exe"), true);
    // The same image without the signature must not warn, which ties the warning to the signing
    // step and not to something else in the fixture.
    expectSigningWarning("unsigned-image", readFile(unsignedImage), false);
}

// The 13 tokens are six -cp options with their values and the class name; the double space and the
// trailing space add none. Each later -cp goes in front of the earlier ones, so the class path
// reads from dontrunthis.zip back to the c: entry, with the runtime's own entries last.
TEST_P(LaunchlineCheck, ExplainsTheShippedLineOfABuiltLauncher) {
    std::string output;
    EXPECT_EQ(runTool({"check", "--file", STRIPPED_HOST_LAUNCHER}, &output), 0) << output;
    for (const char* expected :
         {"tokens: 13\n", "  -cp dontrunthis.zip\n      sets classpath = dontrunthis.zip;",
          "class path: dontrunthis.zip;z:vornsource.jar;f:vornsource.jar;e:vornsource.jar;"
          "d:vornsource.jar;c:vornsource.jar;" RUNTIME_CLASS_PATH_TEXT "\n",
          "class: TrivialApplication (looked up as TrivialApplication)\n", "arguments: 0\n"})
        EXPECT_NE(output.find(expected), std::string::npos) << "missing: " << expected << output;
}

// Each line here must end with status 1 and the given text. They show that short options can't be
// run together (-vx), that an option missing its value names the spelling used, that a help word
// counts even as the value of -cp, and that an empty line, blanks or options alone lack a class
// name.
TEST_P(LaunchlineCheck, ReportsWhatStopsTheLauncherInItsOwnWords) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"-x Main", "Error launching application: Illegal option: -x\n"},
        {"- Main", "Error launching application: Illegal option: -\n"},
        {"-vx Main", "Error launching application: Illegal option: -vx\n"},
        {"-verbose -cp", "Error launching application: No class path given for cp option\n"},
        {"-classpath", "Error launching application: No class path given for classpath option\n"},
        {"-h", "asks for help"},
        {"-cp -h Main", "asks for help"},
        {"-cp a -help Main", "-help asks for help"},
        {"-ms64m", "no class name"},
        {"", "no class name"},
        {"   ", "no class name"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(runTool({"check", c.line}, &output), 1) << c.line << "\n" << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.line << "\n" << output;
    }
}

// A folder named outside the ANSI code page, beside its look-alike: the
// Windows tool refuses the name rather than change the look-alike's file;
// elsewhere names are bytes and the file itself is set.
TEST_P(LaunchlineSet, NeverChangesTheFileOfALookAlikeName) {
    // The name starts with the two UTF-8 bytes of U+0100, an A with a bar over it. A Windows
    // conversion to a code page without that letter may pick plain A, which would turn the path
    // into that of the App folder.
    std::string directory = scratchDirectory("look-alike");
    std::string output;
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(directory + "/\xC4\x80pp") + " " +
                             shellQuoted(directory + "/App"),
                         &output),
              0)
        << output;
    std::string named = directory + "/\xC4\x80pp/launcher", lookAlike = directory + "/App/launcher";
    writeFile(named, readFile(HOST_LAUNCHER), 0755);
    writeFile(lookAlike, readFile(HOST_LAUNCHER), 0755);
    // The status is kept and judged further down, as it depends on the program. That the
    // look-alike is unchanged has to hold for all of them and is checked first.
    int status = runTool({"set", named, "-cp app.jar Main"}, &output);
    EXPECT_EQ(readFile(lookAlike), readFile(HOST_LAUNCHER)) << "the look-alike was changed";
    if (GetParam().underWine) {
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("the system's code page cannot write this argument exactly"),
                  std::string::npos)
            << output;
        // On refusal the named file must be untouched as well, so neither of the two launchers may
        // differ from the built one.
        EXPECT_EQ(readFile(named), readFile(HOST_LAUNCHER));
    } else {
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(readFile(named), readFile(HOST_LAUNCHER));
    }
}

// A launcher in a folder holding ';' would have its class path split at
// %~dp0; a line without the word is not affected.
TEST_P(LaunchlineCheck, RefusesAnOwnDirectoryHoldingTheSeparator) {
    std::string directory = scratchDirectory("check-split") + "/a;b";
    std::string output;
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(directory), &output), 0) << output;
    std::string launcher = directory + "/launcher";
    writeFile(launcher, readFile(HOST_LAUNCHER), 0755);
    // set accepts the line, since the folder matters only when the launcher is looked at in its
    // place; it is check with --file that knows the folder and refuses. The second line, without
    // %~dp0, passes check in the very same folder.
    ASSERT_EQ(runTool({"set", launcher, "-cp %~dp0app.jar Main"}, &output), 0) << output;
    EXPECT_EQ(runTool({"check", "--file", launcher}, &output), 1) << output;
    EXPECT_NE(output.find("the launcher's folder holds the class path separator ';'"),
              std::string::npos)
        << output;
    ASSERT_EQ(runTool({"set", launcher, "-cp app.jar Main"}, &output), 0) << output;
    EXPECT_EQ(runTool({"check", "--file", launcher}, &output), 0) << output;
}

// The adapter stops a launch whose class path entry holds the list
// separator, or whose class path is left without entries (the VM would
// read the current directory): check warns of both, the line's and the
// options file's, and says nothing of a class path that works.
TEST_P(LaunchlineCheck, WarnsOfAClassPathSplitOrLeftEmpty) {
    // Null and empty differ here: a null options pointer means that no options file is written,
    // and an empty warning means that the word warning must not appear at all.
    struct Row {
        const char* folder; // below the scratch directory
        const char* line;
        const char* options; // the options file beside the launcher, or null
        const char* lib;     // a folder made beside the launcher, or null
        std::string warning; // empty: none at all
    };
    const std::string split = "holds the list separator ':', which would split it";
    // A line's class path is split at ';', so a ':' stays inside an entry and is what the warning
    // is about. The lib folder is made but left empty, so its wildcard yields nothing. A colon in
    // java.library.path draws no warning, nor does a c: entry standing beside another one. In the
    // folder in-a:b the colon comes in through %~dp0, and the .. in the path is kept as written.
    const Row rows[] = {
        {"plain", "-classpath a.jar:b.jar Main", nullptr, nullptr,
         "warning: the class path entry a.jar:b.jar " + split},
        {"plain", "-classpath lib/*: Main", nullptr, nullptr,
         "warning: the class path entry lib/*: " + split},
        {"plain", "-classpath %~dp0lib/* Main", nullptr, "lib",
         "warning: the class path would be empty without "},
        {"plain", "-classpath c:app.jar Main", nullptr, nullptr,
         "warning: the class path would be empty without c:app.jar"},
        {"plain", "Main", "-Djava.class.path=\n", nullptr,
         "launcher.vmoptions:1: the class path would be empty"},
        {"plain", "Main", "-Xmx1g\n-Djava.library.path=/usr/lib:lib:x\n", nullptr, ""},
        {"plain", "-cp app.jar -classpath %~dp0app.jar;c:old.jar Main", nullptr, nullptr, ""},
        {"in-a:b", "-classpath %~dp0../app/app.jar Main", nullptr, nullptr,
         "/in-a:b/../app/app.jar " + split},
        {"in-a:b", "Main", "-Djava.class.path=%~dp0../app/app.jar\n", nullptr,
         "launcher.vmoptions:1: the class path entry "},
    };
    std::string scratch = scratchDirectory("check-class-path");
    for (const Row& row : rows) {
        // Wine keeps no ':' in a name, and the tool there reads the
        // launcher's folder as a drive's.
        if (underWine() &&
            (strchr(row.folder, ':') != nullptr || strstr(row.line, "%~dp0") != nullptr)) {
            continue;
        }
        std::string directory = scratch + "/" + row.folder;
        std::string output;
        // Many rows share the folder plain, so it is removed and made again; an options file or
        // lib folder from the row before would otherwise change the result.
        ASSERT_EQ(runCommand("rm -rf " + shellQuoted(directory) + " && mkdir -p " +
                                 shellQuoted(directory),
                             &output),
                  0)
            << output;
        std::string launcher = directory + "/launcher";
        writeFile(launcher, readFile(HOST_LAUNCHER), 0755);
        if (row.options != nullptr) {
            writeFile(launcher + ".vmoptions", row.options, 0644);
        }
        if (row.lib != nullptr) {
            ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(directory + "/" + row.lib), &output), 0);
        }
        ASSERT_EQ(runTool({"set", launcher, row.line}, &output), 0) << output;
        // These are warnings only: check ends with 0 in every row, so the text of the output is
        // the one thing that tells the rows apart.
        EXPECT_EQ(runTool({"check", "--file", launcher}, &output), 0) << row.line << output;
        if (row.warning.empty()) {
            EXPECT_EQ(output.find("warning"), std::string::npos) << row.line << output;
        } else {
            EXPECT_NE(output.find(row.warning), std::string::npos) << row.line << output;
        }
    }
}

// Every layout the adapter starts, Java 8's lib/<arch> and jre/ included, is
// the folder's runtime; without one the options file beside the launcher
// is read as the adapter reads it (BOM, CRLF, trimming, comments, the last
// of each setting), and a setting it refuses is refused in its words.
TEST_P(LaunchlineCheck, SaysWhereTheRuntimeComesFrom) {
    // The options text is written for every row, even when empty. Expected is a piece of the
    // output, chosen to reach far enough to pin the end of the list or the range.
    struct Row {
        const char* vmLibrary; // null: the folder holds none
        const char* options;
        const char* expected;
    };
    // In the row with a byte order mark the first line is a comment, so its min=8 must not count,
    // and PATH named twice is listed once. Of min=11 and min=17 the later wins, giving 17 to 21.
    // An empty search list is shown as nothing between two spaces. The last two rows are settings
    // that are refused, with a quote of the value or of both limits.
    static const Row rows[] = {
        {"bin/server/jvm.dll", "", " (bin/server/jvm.dll)\n"},
        {"jre/bin/client/jvm.dll", "", " (jre/bin/client/jvm.dll)\n"},
        {"lib/server/libjvm.so", "", " (lib/server/libjvm.so)\n"},
        {"lib/amd64/server/libjvm.so", "", " (lib/amd64/server/libjvm.so)\n"},
        {"jre/lib/amd64/server/libjvm.so", "", " (jre/lib/amd64/server/libjvm.so)\n"},
        {"jre/lib/i386/client/libjvm.so", "", " (jre/lib/i386/client/libjvm.so)\n"},
        {"lib/aarch64/server/libjvm.so", "", " (lib/aarch64/server/libjvm.so)\n"},
        {NULL, "", "of any Java, in app,JAVA_HOME,registry,PATH,system ("},
        {NULL, "-Djavalaunch.java.min=17\n", "of Java 17 or later, in app,JAVA_HOME,registry,"},
        {NULL,
         "\xEF\xBB\xBF# -Djavalaunch.java.min=8\r\n  -Djavalaunch.java.max=21 \r\n"
         "-Djavalaunch.java.search=PATH,system,PATH\r\n",
         "of Java 21 or earlier, in PATH,system ("},
        {NULL, "-Djavalaunch.java.min=11\n-Djavalaunch.java.max=21\n-Djavalaunch.java.min=17",
         "of Java 17 to 21, in "},
        {NULL, "-Djavalaunch.java.search=\n", "of any Java, in  ("},
        {NULL, "-Djavalaunch.java.min=seventeen\n",
         "takes a Java feature version such as 17, not \"seventeen\""},
        {NULL, "-Djavalaunch.java.min=21\n-Djavalaunch.java.max=17\n",
         "-Djavalaunch.java.max=17 is below -Djavalaunch.java.min=21"},
    };
    for (const Row& row : rows) {
        // Rows without a VM library need a home free of the one an earlier row put there, so each
        // row asks for its scratch directory anew.
        std::string home = scratchDirectory("check-runtime") + "/home";
        std::string launcher = makeRuntimeHome(home, HOST_LAUNCHER);
        writeFile(launcher + ".vmoptions", row.options, 0644);
        if (row.vmLibrary != NULL) {
            std::string output;
            std::string library = home + "/" + row.vmLibrary;
            ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(library.substr(0, library.rfind('/'))),
                                 &output),
                      0)
                << output;
            // The content is plain text, so these rows hold only as long as check goes by the
            // file's presence and does not load it.
            writeFile(library, "a stand-in VM library", 0644);
        }
        std::string output;
        // Status 0 is expected for every row, including those where no runtime is found or a
        // setting is refused: both are reported as text only.
        EXPECT_EQ(runTool({"check", "--file", launcher}, &output), 0) << row.expected;
        // The recording runtime in bin is present in every home, yet rows without a VM library
        // must still say that there is none; it does not count as one.
        EXPECT_NE(output.find(row.vmLibrary != NULL ? "runtime: the one in " : "runtime: none in "),
                  std::string::npos)
            << row.expected << "\n"
            << output;
        EXPECT_NE(output.find(row.expected), std::string::npos) << row.expected << "\n" << output;
    }
}

// A %*NAME% line of the options file is explained as the adapter reads
// it, a line of the variable's words, never taken for an option itself;
// a line that only looks like one is an option as before.
TEST_P(LaunchlineCheck, ExplainsAnEnvironmentWordsLine) {
    struct Row {
        const char* options;
        const char* note; // null: none
        const char* search;
    };
    const char words[] = ": the words of the environment variable ";
    // The second row counts lines from 1 with the comment included, so the indented words line is
    // number 3, and the setting after it still takes effect. The rows without a note are not words
    // lines: a name starting with a digit, text after the closing %, the form inside another
    // option, and an empty name.
    static const Row rows[] = {
        {"%*MAVEN_OPTS%\n", "launcher.vmoptions:1: %*MAVEN_OPTS%", "of any Java, in "},
        {"\xEF\xBB\xBF# x\r\n-Xmx1g\r\n  %*_Opts2%  \r\n-Djavalaunch.java.min=17\r\n",
         "launcher.vmoptions:3: %*_Opts2%", "of Java 17 or later, in "},
        {"%*1X%\n", nullptr, "of any Java, in "},
        {"%*A%B\n", nullptr, "of any Java, in "},
        {"-Dx=%*A%\n", nullptr, "of any Java, in "},
        {"%*%\n", nullptr, "of any Java, in "},
    };
    for (const Row& row : rows) {
        std::string home = scratchDirectory("check-environment-words") + "/home";
        std::string launcher = makeRuntimeHome(home, HOST_LAUNCHER);
        writeFile(launcher + ".vmoptions", row.options, 0644);
        std::string output;
        EXPECT_EQ(runTool({"check", "--file", launcher}, &output), 0) << row.options << output;
        if (row.note != nullptr) {
            // Cuts the variable's name out of the note: launcher.vmoptions:1: %*MAVEN_OPTS% gives
            // MAVEN_OPTS% after the %*, and pop_back drops the closing %. The output must then
            // name MAVEN_OPTS in the sentence that follows the note.
            std::string name = std::string(row.note).substr(std::string(row.note).find("%*") + 2);
            name.pop_back();
            EXPECT_NE(output.find(std::string(row.note) + words + name + " at each start"),
                      std::string::npos)
                << row.options << output;
        } else {
            EXPECT_EQ(output.find(words), std::string::npos) << row.options << output;
        }
        EXPECT_NE(output.find(row.search), std::string::npos) << row.options << output;
    }
}

TEST_P(LaunchlineCheck, ReadsALineFromAFile) {
    std::string directory = scratchDirectory("check-file");
    writeFile(directory + "/line.txt", "-ms64m pkg.Main a\n", 0644);
    // The length 10 counts the eight characters of pkg.Main, the zero byte and the a after it;
    // without it the file would hold a valid line and the refusal could not be seen.
    writeFile(directory + "/with-nul.txt", std::string("pkg.Main\0a", 10), 0644);
    std::string output;
    EXPECT_EQ(runTool({"check", "--from-file", directory + "/line.txt"}, &output), 0) << output;
    EXPECT_NE(output.find("arguments: 1\n  1: a\n"), std::string::npos) << output;
    EXPECT_EQ(runTool({"check", "--from-file", directory + "/with-nul.txt"}, &output), 1) << output;
    EXPECT_NE(output.find("NUL byte"), std::string::npos) << output;
}

TEST_P(LaunchlineUsage, WrongArgumentsEndWithStatusTwo) {
    // No command at all, too few or too many arguments for a known one, and an unknown command.
    // Status 2 keeps these apart from the 1 that a refused line or file gives.
    const std::vector<std::string> cases[] = {
        {}, {"show"}, {"show", "a", "b"}, {"set", "file"}, {"check", "a", "b"}, {"stamp", "x"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string output;
        EXPECT_EQ(runTool(arguments, &output), 2) << output;
        EXPECT_NE(output.find("usage:"), std::string::npos) << output;
    }
}

// GoogleTest appends this to the name of each test, so every program's name must be unique in the
// list and made of letters, digits and underscores only.
static std::string programName(const ::testing::TestParamInfo<LaunchlineProgram>& info) {
    return info.param.name;
}

// Each fixture class needs its own instantiation, and a new suite added above must get one as well
// or its cases will not run against any program.
INSTANTIATE_TEST_SUITE_P(Programs, LaunchlineSet, ::testing::ValuesIn(launchlinePrograms()),
                         programName);
INSTANTIATE_TEST_SUITE_P(Programs, LaunchlineCheck, ::testing::ValuesIn(launchlinePrograms()),
                         programName);
INSTANTIATE_TEST_SUITE_P(Programs, LaunchlineUsage, ::testing::ValuesIn(launchlinePrograms()),
                         programName);
