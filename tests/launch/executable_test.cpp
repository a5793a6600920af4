// The built launcher as it ships: its own path comes from the operating
// system and its registry is empty, so it finds the runtime only from a
// bin directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launch_support.h"

static int copyFile(const std::string& from, const std::string& to) {
    std::string content = readFile(from);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (out < 0)
        return -1;
    ssize_t written = write(out, content.data(), content.size());
    close(out);
    return written == (ssize_t)content.size() && !content.empty() ? 0 : -1;
}

static ChildResult runExecutable(const std::string& executable) {
    // The launcher must not care what it is given on its command line.
    return runProgramInChild({executable, "-h", "Other"});
}

TEST(LauncherExecutable, FindsTheRuntimeFromItsBinDirectory) {
    std::string home = makeScratchDirectory();
    ASSERT_EQ(mkdir((home + "/BIN").c_str(), 0755), 0);
    ASSERT_EQ(copyFile(LAUNCHER_EXECUTABLE, home + "/BIN/app"), 0);
    ASSERT_EQ(copyFile(RECORDING_RUNTIME, home + "/BIN/libjavai.so"), 0);
    // The default library path keeps the lower-case directory name, so the
    // upper-case BIN is reached through a link.
    ASSERT_EQ(symlink("BIN", (home + "/bin").c_str()), 0);

    ChildResult run = runExecutable(home + "/BIN/app");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(linesStartingWith(run.report, "property "),
              std::vector<std::string>{"property 0 java.home=" + home});
    EXPECT_EQ(linesStartingWith(run.report, "args.classpath"),
              std::vector<std::string>{"args.classpath dontrunthis.zip;z:vornsource.jar;"
                                       "f:vornsource.jar;e:vornsource.jar;d:vornsource.jar;"
                                       "c:vornsource.jar;" +
                                       home + "/lib/rt.jar;" + home + "/lib/i18n.jar;" + home +
                                       "/lib/classes.zip;" + home + "/classes"});
    EXPECT_EQ(linesStartingWith(run.report, "FindClass Trivial"),
              std::vector<std::string>{"FindClass TrivialApplication"});
    EXPECT_EQ(linesStartingWith(run.report, "main."), std::vector<std::string>{"main.argc 0"});
    ASSERT_FALSE(run.report.empty());
    EXPECT_EQ(run.report.back(), "DestroyJavaVM");
}

TEST(LauncherExecutable, OutsideABinDirectoryFindsNoRuntime) {
    std::string home = makeScratchDirectory();
    ASSERT_EQ(mkdir((home + "/xbin").c_str(), 0755), 0);
    ASSERT_EQ(copyFile(LAUNCHER_EXECUTABLE, home + "/xbin/app"), 0);
    ASSERT_EQ(copyFile(RECORDING_RUNTIME, home + "/xbin/libjavai.so"), 0);

    ChildResult run = runExecutable(home + "/xbin/app");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "Error launching application: Could not locate Java runtime\n");
    EXPECT_TRUE(run.report.empty());
}
