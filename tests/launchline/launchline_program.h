// The launchline program under test: the host build run directly, or a
// Windows build run under Wine. Tests over every program take one of these
// as their parameter.
#ifndef TESTS_LAUNCHLINE_LAUNCHLINE_PROGRAM_H
#define TESTS_LAUNCHLINE_LAUNCHLINE_PROGRAM_H

#include <ostream>
#include <string>
#include <vector>

struct LaunchlineProgram {
    std::string name; // "host", "win64", "win32"
    std::string path;
    bool underWine;
};

inline void PrintTo(const LaunchlineProgram& program, std::ostream* out) {
    *out << program.name;
}

// The programs this test executable runs its cases against.
std::vector<LaunchlineProgram> launchlinePrograms();

// Why the program cannot run here; empty when it can.
std::string launchlineSkipReason(const LaunchlineProgram& program);

// Runs the program with the arguments (file paths as the host has them);
// returns its exit status with its output and errors in *output, line ends
// as "\n".
int runLaunchline(const LaunchlineProgram& program, const std::vector<std::string>& arguments,
                  std::string* output);

#endif
