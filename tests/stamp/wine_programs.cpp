// The Windows builds of launchline, run under Wine: the programs of the
// Wine test executable, in a Wine prefix of its own with its wineserver
// and display for the whole run.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/stamp/launchline_program.h"
#include "tests/stamp/wine_programs.h"

// Runs Windows programs under one shared Wine session for the tests. main registers a gtest
// environment whose SetUp starts the session and leaves the outcome in two strings, both empty
// when all went well. launchlineSkipReason turns those strings into a failure or a skip reason,
// and the run functions need the session already started.
wine::WineSession launchlineWineSession;
static std::string sessionFailure;
static std::string skip32Reason;

std::vector<LaunchlineProgram> launchlinePrograms() {
    return {{"win64", WIN64_BUILD_LAUNCHLINE, true}, {"win32", WIN32_BUILD_LAUNCHLINE, true}};
}

// A failed session counts as a test failure at each call, while a host without 32-bit support only
// yields a reason to skip. Empty means the program can run.
std::string launchlineSkipReason(const LaunchlineProgram& program) {
    if (!sessionFailure.empty()) {
        ADD_FAILURE() << sessionFailure;
        return "no Wine session";
    }
    if (program.name == "win32")
        return skip32Reason;
    return "";
}

const std::string& wineSessionFailure() {
    return sessionFailure;
}

// A host path as Windows programs under Wine name it: on drive Z:.
static std::string windowsPathOf(const std::string& argument) {
    // Anything starting with a slash is taken for a path: "/tmp/a.exe" becomes "Z:\tmp\a.exe",
    // while "-o" or a relative name stays as it is.
    if (argument.empty() || argument[0] != '/')
        return argument;
    std::string path = "Z:" + argument;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

int runLaunchline(const LaunchlineProgram& program, const std::vector<std::string>& arguments,
                  std::string* output) {
    std::vector<std::string> command = {program.path};
    for (const std::string& argument : arguments)
        command.push_back(windowsPathOf(argument));
    wine::ProcessResult result = wine::runWine(launchlineWineSession, command, {}, 120);
    output->clear();
    // Errors follow the whole of the output, not interleaved; dropping carriage returns lets tests
    // compare with plain "\n" line ends.
    for (char c : result.out + result.err)
        if (c != '\r')
            output->push_back(c);
    // -1 marks a timeout.
    return result.timedOut ? -1 : result.status;
}

int runWineProgram(const std::string& program, const std::vector<std::string>& arguments,
                   std::string* output) {
    // The name can stay empty because runLaunchline reads only the path.
    return runLaunchline({"", program, true}, arguments, output);
}

// Whether Wine runs the 32-bit build here: launchline.exe without
// arguments ends with its usage status, 2.
static std::string probe32() {
    if (access(WIN32_BUILD_LAUNCHLINE, R_OK) != 0)
        return std::string("the 32-bit build is missing (") + WIN32_BUILD_LAUNCHLINE + ")";
    std::string output;
    int status = runWineProgram(WIN32_BUILD_LAUNCHLINE, {}, &output);
    if (status == 2)
        return "";
    // Keeps the skip reason on one line.
    for (char& c : output)
        if (c == '\n')
            c = ' ';
    return "this host cannot run 32-bit Windows programs: Wine could not start the 32-bit "
           "launchline.exe (status " +
           std::to_string(status) + ": " + output + ")";
}

class LaunchlineWineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The 32-bit build is left to probe32, so its absence doesn't fail the session.
        for (const char* file : {WIN64_BUILD_LAUNCHLINE, WIN64_BUILD_READER})
            if (access(file, R_OK) != 0) {
                sessionFailure = std::string("missing ") + file +
                                 " (build the Windows presets first: make windows)";
                return;
            }
        wine::WineTools tools = {WINE_LOADER, WINESERVER_PROGRAM, XVFB_PROGRAM,
                                 WIN64_BUILD_MSGBOX_READER, ""};
        sessionFailure = wine::startWineSession(&launchlineWineSession, WINE_WORK_DIRECTORY, tools);
        if (!sessionFailure.empty())
            return;
        // Must follow the session start, since the probe runs through it.
        skip32Reason = probe32();
        if (!skip32Reason.empty())
            fprintf(stderr, "launchline under Wine: 32-bit runs skipped: %s\n",
                    skip32Reason.c_str());
    }

    void TearDown() override {
        // gtest calls this even after SetUp returned early.
        wine::stopWineSession(&launchlineWineSession);
    }
};

// gtest owns the environment and deletes it; SetUp runs only inside RUN_ALL_TESTS.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new LaunchlineWineEnvironment);
    return RUN_ALL_TESTS();
}
