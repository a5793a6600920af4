// What the launchline tests share: files and directories in the scratch
// area, shell commands, and the program under test as the parameter.
#ifndef TESTS_LAUNCHLINE_STAMP_TEST_SUPPORT_H
#define TESTS_LAUNCHLINE_STAMP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/launchline/launchline_program.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

inline void writeFile(const std::string& path, const std::string& data, mode_t mode) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
    chmod(path.c_str(), mode);
}

inline std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs a shell command; returns its exit status (as the shell gives it),
// output and errors in *output.
inline int runCommand(const std::string& command, std::string* output) {
    ProcessOptions options;
    options.errorsIntoOutput = true;
    ProcessResult result = runProcess({"/bin/sh", "-c", command}, options);
    *output = result.out;
    return result.started ? result.status : -1;
}

// A fresh, empty directory for one test.
inline std::string scratchDirectory(const char* name) {
    std::string path = std::string(LAUNCHLINE_SCRATCH_DIR) + "/" + name;
    std::string ignored;
    runCommand("rm -rf " + shellQuoted(path) + " && mkdir -p " + shellQuoted(path), &ignored);
    return path;
}

inline std::set<std::string> directoryEntries(const std::string& path) {
    std::set<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (directory == NULL)
        return names;
    while (struct dirent* entry = readdir(directory))
        names.insert(entry->d_name);
    closedir(directory);
    return names;
}

inline mode_t modeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The program the running case is about.
inline const LaunchlineProgram* currentProgram;

inline int runTool(const std::vector<std::string>& arguments, std::string* output) {
    return runLaunchline(*currentProgram, arguments, output);
}

inline bool underWine() {
    return currentProgram->underWine;
}

class LaunchlineTest : public ::testing::TestWithParam<LaunchlineProgram> {
  protected:
    void SetUp() override {
        currentProgram = &GetParam();
        std::string reason = launchlineSkipReason(GetParam());
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

#endif
