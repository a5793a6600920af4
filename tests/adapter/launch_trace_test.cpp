// Where JAVALAUNCH_DEBUG's trace goes: appended to a file of this user's,
// never through a link or into a file someone else may have made or may
// change. The trace is opened once a process, so each row starts a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adapter/launch_trace/launch_trace.h"

namespace fs = std::filesystem;

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LaunchTraceFile : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/launch-trace-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    // Starts the trace in a child with JAVALAUNCH_DEBUG set to path and
    // writes one line; what the child said on standard error.
    std::string traceOnce(const std::string& path) {
        std::string errors = folder + "/stderr.txt";
        pid_t child = fork();
        if (child == 0) {
            int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || dup2(out, 2) < 0) {
                _exit(100);
            }
            setenv(LAUNCH_TRACE_VARIABLE, path.c_str(), 1);
            startLaunchTrace();
            traceLaunch("probe");
            _exit(0);
        }
        int status = -1;
        EXPECT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return contentOf(errors);
    }
    std::string write(const char* name, const char* text, mode_t mode) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(0, chmod(path.c_str(), mode));
        return path;
    }
    std::string folder;
};

TEST_F(LaunchTraceFile, IsMadePrivateOrAppendedTo) {
    std::string made = folder + "/new.txt";
    EXPECT_EQ("", traceOnce(made));
    EXPECT_EQ(LAUNCH_TRACE_PREFIX "probe\n", contentOf(made));
    struct stat status;
    ASSERT_EQ(0, stat(made.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_EQ("", traceOnce(made));
    EXPECT_EQ(LAUNCH_TRACE_PREFIX "probe\n" LAUNCH_TRACE_PREFIX "probe\n", contentOf(made));
}

// A link at the trace's path (to the user's .bashrc, say) is not written
// through, nor is a file others could read the trace from and write into.
TEST_F(LaunchTraceFile, AFileThatIsNotTrustedIsLeftAloneAndTheLaunchGoesOn) {
    const char* kept = "alias ls='ls --color'\n";
    std::string bashrc = write("bashrc", kept, 0644);
    struct Row {
        const char* name;
        mode_t mode;
        uid_t owner; // 0: this user's
        bool isLink; // a link to bashrc instead
        const char* reason;
    } rows[] = {
        {"linked.txt", 0644, 0, true, "it is a link"},
        {"group-writable.txt", 0664, 0, false, "other users may change it"},
        {"world-writable.txt", 0666, 0, false, "other users may change it"},
        {"foreign.txt", 0644, 65534, false, "it belongs to another user"},
    };
    for (const Row& row : rows) {
        std::string path = folder + "/" + row.name;
        if (row.isLink) {
            ASSERT_EQ(0, symlink(bashrc.c_str(), path.c_str()));
        } else {
            write(row.name, kept, row.mode);
        }
        if (row.owner != 0 && geteuid() != 0) {
            continue; // giving a file away needs root
        }
        if (row.owner != 0) {
            ASSERT_EQ(0, chown(path.c_str(), row.owner, row.owner));
        }
        EXPECT_EQ(LAUNCH_TRACE_PREFIX "no trace is written to " + path + ": " + row.reason + "\n",
                  traceOnce(path))
            << row.name;
        EXPECT_EQ(kept, contentOf(path)) << row.name;
    }
    EXPECT_EQ(kept, contentOf(bashrc));
    // Nor is a file made where a dangling link leads.
    std::string dangling = folder + "/dangling.txt";
    ASSERT_EQ(0, symlink((folder + "/profile").c_str(), dangling.c_str()));
    EXPECT_EQ(LAUNCH_TRACE_PREFIX "no trace is written to " + dangling + ": it is a link\n",
              traceOnce(dangling));
    EXPECT_FALSE(fs::exists(folder + "/profile"));
}

} // namespace
