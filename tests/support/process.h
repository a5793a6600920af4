// Running a program from a test: its arguments, changes to the
// environment, standard input, a current directory and a time limit; its
// standard output, standard error and status come back. Every suite runs
// its child programs through here.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <stdio.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct ProcessOptions {
    // Changes to the caller's environment; an empty value removes the variable.
    std::map<std::string, std::string> environment;
    // Standard input; the program reads end-of-file after it.
    std::string input;
    // The current directory; the caller's when empty.
    std::string directory;
    // After this long the program's process group is killed; 0: no limit.
    double timeoutSeconds = 0;
    // Standard error into the standard output's capture, in the order
    // written (out holds both, err stays empty).
    bool errorsIntoOutput = false;
};

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int status = -1; // the exit status, or 128 + the signal that ended it
    int signal = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a path) and waits for it, as options say.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
// The same with only environment changes, a time limit and a directory.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         double timeoutSeconds, const std::string& directory = "");

// A program started in the background; finishProcess waits for it.
struct RunningProcess {
    pid_t pid = -1;
    FILE* out = nullptr; // the captures
    FILE* err = nullptr;
    double deadline = 0;
};

// Starts argv without waiting: several may run side by side.
RunningProcess startProcess(const std::vector<std::string>& argv,
                            const ProcessOptions& options = {});
// Waits for it (at most until its deadline, then kills its process group)
// and collects its output.
ProcessResult finishProcess(RunningProcess* process);

// Where a started program's standard streams go: descriptors of the
// caller's (-1: input /dev/null, output and errors the caller's own);
// keepFd stays open in the program too (Xvfb's -displayfd).
struct ProcessStreams {
    int inputFd = -1;
    int outputFd = -1;
    int errorsFd = -1;
    int keepFd = -1;
};

// Starts argv in a process group of its own with environment changes and
// streams as given; returns its pid, or -1. Servers the tests keep beside
// their runs (Xvfb, a watcher) are started so; the caller waits for it.
pid_t spawnProcess(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& environment,
                   const ProcessStreams& streams, const std::string& directory = "");

// Waits for pid until `seconds` have passed (0: as long as it takes), then
// kills its process group. Returns the status as ProcessResult has it;
// *timedOut says whether it was killed.
int waitForProcess(pid_t pid, double seconds, bool* timedOut = nullptr);
// The same, with the signal that ended it (or 0) in *signal.
int waitForProcessAndSignal(pid_t pid, double seconds, bool* timedOut, int* signal);

#endif
