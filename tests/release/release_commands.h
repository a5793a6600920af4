// Running the programs a release flow uses (openssl, osslsigncode, unzip,
// launchline) from the release tests.
#ifndef TESTS_RELEASE_RELEASE_COMMANDS_H
#define TESTS_RELEASE_RELEASE_COMMANDS_H

#include <sys/wait.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

inline std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the program with its arguments through the shell (each quoted);
// returns its exit status, or -1, with standard output and errors in *output.
inline int runCommand(const std::vector<std::string>& argv, std::string* output) {
    std::string command;
    for (const std::string& argument : argv) {
        if (!command.empty())
            command += ' ';
        command += shellQuoted(argument);
    }
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == NULL)
        return -1;
    *output = readStream(pipe);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh, empty directory.
inline std::string freshDirectory(const std::string& path) {
    std::string ignored;
    runCommand({"rm", "-rf", path}, &ignored);
    runCommand({"mkdir", "-p", path}, &ignored);
    return path;
}

#endif
