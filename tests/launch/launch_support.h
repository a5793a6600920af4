// Shared by the launch tests: a scratch directory, launches in a child
// process with the recording runtime's report, and reading files back.
#ifndef TESTS_LAUNCH_LAUNCH_SUPPORT_H
#define TESTS_LAUNCH_LAUNCH_SUPPORT_H

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/text.h"

// The lines of a report that start with prefix, in order.
inline std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                                  const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

inline std::string makeScratchDirectory() {
    std::string pattern = testing::TempDir() + "launch-test-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : "";
}

// What a launch in a child process left behind.
struct ChildResult {
    int status; // the exit status, or minus the signal that ended it
    std::string errors;
    std::vector<std::string> report;
};

// Runs body in a child process whose standard error goes to a file and
// whose recording runtime reports to another; body must not return.
template <typename Body> ChildResult runInChild(const char* emulate, Body body) {
    std::string directory = makeScratchDirectory();
    std::string errorsPath = directory + "/stderr", reportPath = directory + "/report";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, 2);
        setenv("RECORDING_RUNTIME_REPORT", reportPath.c_str(), 1);
        setenv("RECORDING_RUNTIME_EMULATE", emulate, 1);
        body();
        _exit(127);
    }
    int wait = 0;
    waitpid(child, &wait, 0);
    ChildResult result;
    result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -WTERMSIG(wait);
    result.errors = readFile(errorsPath);
    result.report = linesOf(readFile(reportPath));
    unlink(errorsPath.c_str());
    unlink(reportPath.c_str());
    rmdir(directory.c_str());
    return result;
}

// Runs a program (argv[0] a path) with the environment changed as
// runProcess takes it; what it left behind as runInChild gives it.
inline ChildResult runProgramInChild(const std::vector<std::string>& argv,
                                     std::map<std::string, std::string> environment = {}) {
    std::string directory = makeScratchDirectory();
    std::string reportPath = directory + "/report";
    environment["RECORDING_RUNTIME_REPORT"] = reportPath;
    environment["RECORDING_RUNTIME_EMULATE"] = "";
    ProcessOptions options;
    options.environment = environment;
    ProcessResult run = runProcess(argv, options);
    ChildResult result;
    result.status = run.signal != 0 ? -run.signal : run.status;
    result.errors = run.err;
    result.report = linesOf(readFile(reportPath));
    unlink(reportPath.c_str());
    rmdir(directory.c_str());
    return result;
}

#endif
