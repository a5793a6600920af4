// The host build of launchline, run directly: the one program of the host
// test executable.
#include "tests/launchline/launchline_program.h"
#include "tests/launchline/launchline_test_support.h"

std::vector<LaunchlineProgram> launchlinePrograms() {
    return {{"host", LAUNCHLINE_PROGRAM, false}};
}

std::string launchlineSkipReason(const LaunchlineProgram&) {
    return "";
}

int runLaunchline(const LaunchlineProgram& program, const std::vector<std::string>& arguments,
                  std::string* output) {
    std::string command = shellQuoted(program.path);
    for (const std::string& argument : arguments)
        command += " " + shellQuoted(argument);
    return runCommand(command, output);
}
