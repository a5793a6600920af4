// Running the programs a release flow uses (openssl, osslsigncode, unzip,
// launchline) from the release tests.
#ifndef TESTS_RELEASE_RELEASE_COMMANDS_H
#define TESTS_RELEASE_RELEASE_COMMANDS_H

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

// Runs the program (argv[0] a path, or a name looked for on PATH) with its
// arguments; returns its exit status (128 + the signal that ended it), or
// -1 when it could not be run, with standard output and errors in *output.
inline int runCommand(const std::vector<std::string>& argv, std::string* output) {
    std::vector<std::string> command = {"/usr/bin/env", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    ProcessOptions options;
    options.errorsIntoOutput = true;
    ProcessResult result = runProcess(command, options);
    *output = result.out;
    return result.started ? result.status : -1;
}

// A fresh, empty directory.
inline std::string freshDirectory(const std::string& path) {
    std::string ignored;
    runCommand({"rm", "-rf", path}, &ignored);
    runCommand({"mkdir", "-p", path}, &ignored);
    return path;
}

#endif
