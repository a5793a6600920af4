// The process, environment and system services of the POSIX backend.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "os/os.h"

// Sets or, for null, unsets a variable for one test and puts the old value
// back afterwards.
struct SavedVariable {
    // Only the pointer is kept, so the name must outlive this record; the callers pass string
    // literals.
    const char* name;
    // Tells an unset variable from one set to the empty string, since value is empty for both.
    bool wasSet;
    // A copy, because the text getenv points to may change once the variable is set again.
    std::string value;
};

// Reads the old value before changing anything, and hands it back for restoreVariable. A null
// value unsets the variable, while "" leaves it set but empty.
static SavedVariable setVariable(const char* name, const char* value) {
    const char* old = getenv(name);
    SavedVariable saved = {name, old != nullptr, old != nullptr ? old : ""};
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
    return saved;
}

// Unsets a variable that was not set before, rather than leaving it empty, because the tested
// functions tell the two apart.
static void restoreVariable(const SavedVariable& saved) {
    if (saved.wasSet)
        setenv(saved.name, saved.value.c_str(), 1);
    else
        unsetenv(saved.name);
}

// Takes ownership of a malloc'd text: copies it, then frees it, so a pointer passed here must not
// be used again. Null becomes "(none)", which lets the tables state a missing result as an
// ordinary string.
static std::string textOf(char* text) {
    std::string copy = text != nullptr ? text : "(none)";
    free(text);
    return copy;
}

// One variableValue is given to both XDG_CACHE_HOME and XDG_CONFIG_HOME; null there or in home
// unsets the variable. The expected roots use "(none)" for a null result.
struct ProfileFolderCase {
    const char* variableValue;
    const char* home;
    const char* cacheRoot;
    const char* configRoot;
};

TEST(SystemServicesOnLinux, ProfileFoldersComeFromFullPathsOnly) {
    // A full path in the XDG variable wins, even without HOME. A relative, empty or unset one
    // falls back to HOME plus .cache or .config, and when HOME is not a full path either there is
    // no folder: "home/u" gives "(none)", not "home/u/.cache".
    const ProfileFolderCase cases[] = {
        {"/x/own", "/home/u", "/x/own", "/x/own"},
        {"relative/own", "/home/u", "/home/u/.cache", "/home/u/.config"},
        {"", "/home/u", "/home/u/.cache", "/home/u/.config"},
        {nullptr, "/home/u", "/home/u/.cache", "/home/u/.config"},
        {nullptr, "home/u", "(none)", "(none)"},
        {nullptr, nullptr, "(none)", "(none)"},
        {"/x/own", nullptr, "/x/own", "/x/own"},
    };
    for (const ProfileFolderCase& test : cases) {
        SavedVariable cache = setVariable("XDG_CACHE_HOME", test.variableValue);
        SavedVariable config = setVariable("XDG_CONFIG_HOME", test.variableValue);
        SavedVariable home = setVariable("HOME", test.home);
        // Null cannot be appended to a std::string, so an unset variable is shown as "-" in the
        // label.
        std::string label = std::string(test.variableValue != nullptr ? test.variableValue : "-") +
                            " " + (test.home != nullptr ? test.home : "-");
        EXPECT_EQ(textOf(userCacheRoot()), test.cacheRoot) << label;
        EXPECT_EQ(textOf(userConfigRoot()), test.configRoot) << label;
        restoreVariable(home);
        restoreVariable(config);
        restoreVariable(cache);
    }
}

// Unset and set empty are told apart: %NAME% of an empty one is empty.
TEST(SystemServicesOnLinux, AVariableInTheCodePageIsItsBytesSetEmptyOrUnset) {
    struct Row {
        const char* value; // null: unset
        int found;
    } rows[] = {
        {"x\xC4\x80y", OS_VARIABLE_SET},
        {"", OS_VARIABLE_SET},
        {nullptr, OS_VARIABLE_UNSET},
    };
    for (const Row& row : rows) {
        SavedVariable saved = setVariable("JAVALAUNCH_TEST_VALUE", row.value);
        // A non-null start value that is no real address: the unset row then proves that the
        // function itself writes null instead of leaving the pointer alone.
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(environmentValueInCodePage("JAVALAUNCH_TEST_VALUE", &value), row.found);
        if (row.value == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            // textOf frees the value, so it runs only in this branch, where the function has
            // replaced the made-up pointer. The first row's bytes above 0x7F must come back
            // unconverted.
            EXPECT_EQ(textOf(value), row.value);
        }
        restoreVariable(saved);
    }
}

TEST(SystemServicesOnLinux, AnEnvironmentFolderIsTheVariableAsItIs) {
    SavedVariable saved = setVariable("JAVALAUNCH_TEST_FOLDER", "/opt/Zoë");
    EXPECT_EQ(textOf(profileFolderFromEnvironment("JAVALAUNCH_TEST_FOLDER")), "/opt/Zoë");
    // The returned record is dropped on purpose: it would hold the test's own folder, while saved
    // still holds the value from before the test.
    setVariable("JAVALAUNCH_TEST_FOLDER", nullptr);
    EXPECT_EQ(profileFolderFromEnvironment("JAVALAUNCH_TEST_FOLDER"), nullptr);
    restoreVariable(saved);
}

TEST(SystemServicesOnLinux, TheTemporaryFolderIsPrivateAndCarriesTheUser) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char root[] = "/tmp/javalaunch-services-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    SavedVariable saved = setVariable("TMPDIR", root);
    // The folder name ends in the effective user id, so user 1000 gets javalaunch-1000 below
    // TMPDIR.
    std::string expected = std::string(root) + "/javalaunch-" + std::to_string(geteuid());
    EXPECT_EQ(textOf(userTemporaryFolder()), expected);
    struct stat status;
    ASSERT_EQ(stat(expected.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions: owner only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Someone else's folder in its place is never taken.
    chmod(expected.c_str(), 0777);
    EXPECT_EQ(userTemporaryFolder(), nullptr);
    // rmdir removes only empty folders, so the inner folder has to go before root.
    rmdir(expected.c_str());
    restoreVariable(saved);
    rmdir(root);
}

// Another user's folder at $TMPDIR's place, or a $TMPDIR inside a folder
// others may write to, no longer blocks the temporary folder: the user's
// runtime folder serves, and without one the refused folder is named.
TEST(SystemServicesOnLinux, ATemporaryPlaceSomeoneElseHoldsFallsBackAndIsNamed) {
    // Each case plants an obstacle at or above TMPDIR, then states which folder is had and which
    // one is named as refused. In the paths, UID stands for the effective user id and is filled in
    // by the loop.
    struct Case {
        const char* name;
        bool needsRoot;
        // "foreign": TMPDIR/javalaunch-UID another user's, mode 777;
        // "open above": TMPDIR inside a folder anyone may write to; "own
        // open": our own javalaunch-UID left open to anyone.
        const char* planted;
        // Whether XDG_RUNTIME_DIR is a folder of ours, or a plain file.
        bool runtimeFolder;
        // Below the scratch folder: the folder had, or the folder named.
        const char* expected;
        // Empty when no folder may be named, in which case the refused pointer has to stay null.
        const char* refused;
        // Compared only when refused is not empty; in the other rows it is just a filler.
        OsTrust verdict;
    } cases[] = {
        {"another user's folder, a runtime folder", true, "foreign", true, "run/javalaunch-UID", "",
         OS_TRUSTED},
        {"another user's folder, no runtime folder", true, "foreign", false, "",
         "tmp/javalaunch-UID", OS_TRUST_FOREIGN_OWNER},
        {"inside an open folder, a runtime folder", false, "open above", true, "run/javalaunch-UID",
         "", OS_TRUSTED},
        {"inside an open folder, no runtime folder", false, "open above", false, "", "open",
         OS_TRUST_OTHERS_MAY_WRITE},
        // Our own doing: refused, not told, and no other place taken.
        {"our own folder left open", false, "own open", true, "", "", OS_TRUSTED},
    };
    std::string user = std::to_string(geteuid());
    for (const Case& c : cases) {
        // Only root may give a folder away with chown, so these rows are skipped for other users
        // while the rest still run.
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.name
                      << ": giving a folder to another user needs root\n";
            continue;
        }
        char pattern[] = "/tmp/javalaunch-services-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        std::string root = pattern;
        std::string planted = c.planted;
        // For "open above" TMPDIR sits one level deeper, so that its parent can be the open folder
        // while TMPDIR itself stays 0700.
        std::string temporary = root + (planted == "open above" ? "/open/tmp" : "/tmp");
        if (planted == "open above") {
            ASSERT_EQ(mkdir((root + "/open").c_str(), 0700), 0);
            // The mode given to mkdir is cut down by the umask, commonly to 0755, so chmod is
            // needed to really get 0777.
            ASSERT_EQ(chmod((root + "/open").c_str(), 0777), 0);
        }
        ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
        std::string own = temporary + "/javalaunch-" + user;
        // "foreign" and "own open" both start as our own folder with mode 0777; only the chown
        // below separates them.
        if (planted != "open above") {
            ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
            ASSERT_EQ(chmod(own.c_str(), 0777), 0);
        }
        if (planted == "foreign") {
            // The chown comes after the chmod, so the mode is set while the folder is still ours.
            ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
        }
        std::string runtime = root + "/run";
        if (c.runtimeFolder) {
            ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        } else {
            // A plain file at the same path makes XDG_RUNTIME_DIR set but useless as a folder, so
            // no fallback is left.
            ASSERT_EQ(system(("touch '" + runtime + "'").c_str()), 0);
        }
        SavedVariable savedTemporary = setVariable("TMPDIR", temporary.c_str());
        SavedVariable savedRuntime = setVariable("XDG_RUNTIME_DIR", runtime.c_str());

        // Starts as null, so a call that names no folder reads as "(none)" below.
        char* refused = nullptr;
        OsTrust verdict = OS_TRUSTED;
        std::string had = textOf(userTemporaryFolderTelling(&refused, &verdict));
        std::string expected = c.expected;
        if (expected.empty()) {
            EXPECT_EQ(had, "(none)") << c.name;
        } else {
            // Every non-empty expected contains UID, which this relies on: replace throws if find
            // gives npos. For user 1000, "run/javalaunch-UID" becomes "run/javalaunch-1000".
            expected.replace(expected.find("UID"), 3, user);
            EXPECT_EQ(had, root + "/" + expected) << c.name;
        }
        std::string named = std::string(c.refused).empty() ? "(none)" : root + "/" + c.refused;
        // Checked first here, because the refused folder "open" carries no UID.
        if (named.find("UID") != std::string::npos)
            named.replace(named.find("UID"), 3, user);
        EXPECT_EQ(textOf(refused), named) << c.name;
        if (!std::string(c.refused).empty()) {
            EXPECT_EQ(verdict, c.verdict) << c.name;
        }
        // Nothing is made in the planted folder.
        if (planted == "foreign") {
            // ls -A lists hidden entries too, leaving out only . and .., so the test passes only
            // for a folder with nothing in it.
            std::string listing = "test -z \"$(ls -A '" + own + "')\"";
            EXPECT_EQ(system(listing.c_str()), 0) << c.name;
        }
        restoreVariable(savedRuntime);
        restoreVariable(savedTemporary);
        ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    }
}

// status is the exit code of the script, or -1 when there is none: the shell was killed by a
// signal, or the program could not be started.
struct RunCase {
    const char* program;
    const char* script;
    int status;
};

TEST(SystemServicesOnLinux, RunQuietlyGivesTheExitStatus) {
    const RunCase cases[] = {
        {"/bin/sh", "exit 0", 0},
        {"/bin/sh", "exit 3", 3},
        {"/bin/sh", "echo said; echo also >&2; exit 5", 5},
        {"/bin/sh", "kill -9 $$", -1},
        {"/nonexistent/program", "exit 0", -1},
    };
    for (const RunCase& test : cases) {
        // The first entry is the program's own name, as in argv, and the null ends the list.
        const char* arguments[] = {"sh", "-c", test.script, nullptr};
        EXPECT_EQ(runQuietly(test.program, arguments), test.status) << test.script;
    }
}

// A limited run: its input, its added settings, its status, and at its
// limit the end of its whole process group (a child it started too).
TEST(SystemServicesOnLinux, ALimitedRunEndsAtItsLimitWithWhatItStarted) {
    // The process id keeps the files of test runs going on at the same time apart.
    std::string base = testing::TempDir() + "limited-run-" + std::to_string(getpid());
    std::string input = base + ".input";
    std::string started = base + ".started";
    FILE* file = fopen(input.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("typed\n", file);
    fclose(file);
    // The shell notes the process id of its background sleep, then waits for it. It is thus still
    // running when the one second limit strikes, and the test can look for the sleep afterwards.
    std::string background = "sleep 30 & echo $! > " + started + "; wait";
    // A null input leaves the script nothing to read, so "read line" fails with 1, and a null
    // setting adds none. Reaching the limit gives 128 + 9 = 137, as a shell reports signal 9, with
    // timedOut 1. A program that cannot be started gives 127 here, where runQuietly gives -1.
    struct Row {
        const char* program;
        std::string script;
        const char* input;
        const char* setting;
        int seconds;
        int status;
        int timedOut;
    } rows[] = {
        {"/bin/sh", "exit 3", nullptr, nullptr, 20, 3, 0},
        {"/bin/sh", "read line && test \"$line\" = typed", input.c_str(), nullptr, 20, 0, 0},
        {"/bin/sh", "read line", nullptr, nullptr, 20, 1, 0},
        {"/bin/sh", "test \"$LIMITED_RUN_SETTING\" = given", nullptr, "LIMITED_RUN_SETTING=given",
         20, 0, 0},
        {"/bin/sh", "echo said; echo also >&2", nullptr, nullptr, 20, 0, 0},
        {"/bin/sh", background, nullptr, nullptr, 1, 128 + 9, 1},
        {"/nonexistent/program", "exit 0", nullptr, nullptr, 20, 127, 0},
    };
    for (const Row& row : rows) {
        const char* arguments[] = {"sh", "-c", row.script.c_str(), nullptr};
        // With a null setting the list ends at its first entry and so is empty.
        const char* settings[] = {row.setting, nullptr};
        LimitedRun run = {row.program, arguments, settings, row.input, row.seconds};
        // Neither 0 nor 1, so the check below also shows that the call wrote it.
        int timedOut = -1;
        const char* why = nullptr;
        EXPECT_EQ(runWithTimeLimit(&run, &timedOut, &why), row.status) << row.script;
        EXPECT_EQ(timedOut, row.timedOut) << row.script;
    }
    // The added setting reached the child only, not the environment of this process.
    EXPECT_EQ(getenv("LIMITED_RUN_SETTING"), nullptr);
    std::ifstream startedFile(started);
    long child = 0;
    ASSERT_TRUE(startedFile >> child);
    // Killing is not instant; this gives the sleep a moment to end before its state is read.
    usleep(100000);
    // The state letter follows the name in brackets, as in "1234 (sleep) Z". If the process is
    // gone the file cannot be opened and fields stays empty. The letter is needed because kill
    // with signal 0 still succeeds on a zombie.
    std::ifstream state("/proc/" + std::to_string(child) + "/stat");
    std::string fields;
    std::getline(state, fields);
    // Ended, or killed and not yet collected by whoever adopted it.
    bool ended = kill((pid_t)child, 0) != 0 || fields.find(") Z ") != std::string::npos;
    EXPECT_TRUE(ended) << "the run's own child outlived its limit: " << fields;
    // An input that cannot be opened gives -1 and a reason in why, which sets it apart from the
    // 127 of a program that cannot be started.
    LimitedRun missingInput = {"/bin/sh", nullptr, nullptr, "/nonexistent/input", 1};
    int timedOut = 0;
    const char* why = nullptr;
    EXPECT_EQ(runWithTimeLimit(&missingInput, &timedOut, &why), -1);
    EXPECT_NE(why, nullptr);
    unlink(input.c_str());
    unlink(started.c_str());
}

TEST(SystemServicesOnLinux, TheProcessIdIsOurs) {
    EXPECT_EQ(currentProcessId(), (long)getpid());
}

TEST(SystemServicesOnLinux, TextsPassUnchanged) {
    // The empty text must come back as an empty string and not as null, which textOf would show as
    // "(none)".
    const char* const texts[] = {"", "/opt/jdk", "/opt/Āpp/日本語"};
    for (const char* text : texts) {
        EXPECT_EQ(textOf(exactCodePageFromUtf8(text)), text);
        EXPECT_EQ(textOf(utf8FromCodePage(text)), text);
    }
}
