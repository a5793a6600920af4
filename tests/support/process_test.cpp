// The process runner every suite uses: what goes in (arguments, input,
// environment, directory) reaches the program, what comes out is kept
// apart or in order as asked, and a program past its time is ended with
// everything it started.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.h"

namespace {

ProcessResult shell(const std::string& script, const ProcessOptions& options = {}) {
    return runProcess({"/bin/sh", "-c", script}, options);
}

TEST(RunProcess, InputReachesTheProgramAndItsStreamsComeBackApart) {
    ProcessOptions options;
    // The length is spelled out because a plain literal would end at the NUL: 8 + 1 + 8 + 1 + 5 =
    // 23 bytes. The five after the NUL must come back too.
    options.input = std::string("line one\nline two\0after", 23);
    ProcessResult run = shell("cat; echo problem >&2; exit 3", options);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(3, run.status);
    EXPECT_EQ(0, run.signal);
    EXPECT_EQ(options.input, run.out);
    EXPECT_EQ("problem\n", run.err);
}

TEST(RunProcess, WithoutInputTheProgramReadsEndOfFile) {
    ProcessResult run = shell("cat; echo done");
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("done\n", run.out);
}

TEST(RunProcess, EnvironmentChangesSetAndRemoveVariables) {
    setenv("PROCESS_TEST_KEPT", "kept", 1);
    setenv("PROCESS_TEST_REMOVED", "present", 1);
    ProcessOptions options;
    // The empty value asks for removal. The script's ${NAME-unset}, without a colon, prints
    // "unset" only for a missing variable, so one left behind as an empty text would fail the
    // comparison.
    options.environment = {{"PROCESS_TEST_ADDED", "added value"}, {"PROCESS_TEST_REMOVED", ""}};
    ProcessResult run = shell("echo \"$PROCESS_TEST_KEPT|$PROCESS_TEST_ADDED|"
                              "${PROCESS_TEST_REMOVED-unset}\"",
                              options);
    unsetenv("PROCESS_TEST_KEPT");
    unsetenv("PROCESS_TEST_REMOVED");
    EXPECT_EQ("kept|added value|unset\n", run.out);
}

TEST(RunProcess, ArgumentsArriveWordForWord) {
    // The word after the script becomes $0, so "$@" begins at "two words". The brackets make the
    // empty argument visible, and the bare * shows that nothing expands it on the way.
    ProcessResult run = runProcess(
        {"/bin/sh", "-c", "for a in \"$@\"; do echo \"[$a]\"; done", "sh", "two words", "", "*"});
    EXPECT_EQ("[two words]\n[]\n[*]\n", run.out);
}

TEST(RunProcess, RunsInTheDirectoryGiven) {
    ProcessOptions options;
    options.directory = "/";
    EXPECT_EQ("/\n", shell("pwd", options).out);
    options.directory = "/no/such/directory";
    // 126 tells a directory that cannot be entered from a program that cannot be started, which
    // ends with 127.
    EXPECT_EQ(126, shell("pwd", options).status);
}

TEST(RunProcess, ErrorsIntoOutputKeepTheOrderWritten) {
    ProcessOptions options;
    options.errorsIntoOutput = true;
    ProcessResult run = shell("echo one; echo two >&2; echo three", options);
    EXPECT_EQ("one\ntwo\nthree\n", run.out);
    EXPECT_EQ("", run.err);
}

TEST(RunProcess, SignalIsToldApartFromAnExitStatus) {
    // $$ is the shell's own pid, so the program itself dies of the signal and its status is 128 +
    // 15 = 143.
    ProcessResult run = shell("kill -TERM $$");
    EXPECT_EQ(128 + SIGTERM, run.status);
    EXPECT_EQ(SIGTERM, run.signal);
    EXPECT_FALSE(run.timedOut);
}

TEST(RunProcess, AProgramThatCannotBeStartedEndsWith127) {
    ProcessResult run = runProcess({"/no/such/program"});
    // A path that cannot be run still counts as started; the status alone shows the failure.
    EXPECT_TRUE(run.started);
    EXPECT_EQ(127, run.status);
}

// The whole process group goes: a child the program started in the
// background must not live on to write its file.
TEST(RunProcess, TimeLimitEndsTheProgramAndWhatItStarted) {
    std::string marker = testing::TempDir() + "process-test-survivor-" + std::to_string(getpid());
    // A file left by an earlier run with the same pid would pass for a survivor.
    unlink(marker.c_str());
    ProcessOptions options;
    options.timeoutSeconds = 0.5;
    timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    // The background child would write its file after 2 seconds, well past the limit of 0.5, while
    // sleep 30 keeps the shell itself busy until it is killed.
    ProcessResult run = shell("(sleep 2; echo alive > '" + marker + "') & sleep 30", options);
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(128 + SIGKILL, run.status);
    // 20 leaves a slow host room yet stays below the 30 seconds the script would take if nobody
    // stopped it.
    EXPECT_LT(after.tv_sec - before.tv_sec, 20) << "the limit was not kept";
    // About 0.5 seconds of run and 3 more here pass the child's 2 second mark, so a living child
    // would have written by now.
    sleep(3);
    bool survived = false;
    readFile(marker, &survived);
    EXPECT_FALSE(survived) << "a child of the program outlived the limit";
    unlink(marker.c_str());
}

TEST(StartProcess, ProgramsRunSideBySideAndEachKeepsItsOutput) {
    // Each waits for the other's file: only side by side can both finish.
    std::string base = testing::TempDir() + "process-test-" + std::to_string(getpid());
    std::string first = base + "-first", second = base + "-second";
    // A leftover file would release the other program's loop at once, and the test would pass
    // without any overlap.
    unlink(first.c_str());
    unlink(second.c_str());
    ProcessOptions options;
    // If startProcess waited for its program, the first would loop for a file nobody makes; the
    // limit turns that hang into a timedOut failure.
    options.timeoutSeconds = 20;
    RunningProcess a = startProcess(
        {"/bin/sh", "-c",
         "touch '" + first + "'; while [ ! -e '" + second + "' ]; do sleep 0.05; done; echo first"},
        options);
    RunningProcess b = startProcess({"/bin/sh", "-c",
                                     "touch '" + second + "'; while [ ! -e '" + first +
                                         "' ]; do sleep 0.05; done; echo second"},
                                    options);
    ProcessResult ranA = finishProcess(&a);
    ProcessResult ranB = finishProcess(&b);
    EXPECT_FALSE(ranA.timedOut);
    EXPECT_FALSE(ranB.timedOut);
    EXPECT_EQ("first\n", ranA.out);
    EXPECT_EQ("second\n", ranB.out);
    unlink(first.c_str());
    unlink(second.c_str());
}

} // namespace
