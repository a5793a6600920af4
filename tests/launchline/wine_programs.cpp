// The Windows builds of launchline, run under Wine: the programs of the
// Wine test executable, each width in a Wine prefix of its own with its
// wineserver and display for the whole run.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/launchline/launchline_program.h"
#include "tests/launchline/wine_programs.h"
#include "tests/support/wine_fixture.h"

std::vector<LaunchlineProgram> launchlinePrograms() {
    return {{"win64", WIN64_BUILD_LAUNCHLINE, true}, {"win32", WIN32_BUILD_LAUNCHLINE, true}};
}

std::string launchlineSkipReason(const LaunchlineProgram& program) {
    const wine::WidthSession& width = wine::suiteWidth(wine::widthOfBuild(program.name));
    if (!width.skipped.empty())
        return width.skipped;
    if (!width.failure.empty()) {
        ADD_FAILURE() << width.failure;
        return "no Wine session";
    }
    return "";
}

const wine::WineSession& wineSessionOf(const std::string& width) {
    return wine::suiteSession(wine::widthOfBuild(width));
}

// A host path as Windows programs under Wine name it: on drive Z:.
static std::string windowsPathOf(const std::string& argument) {
    if (argument.empty() || argument[0] != '/')
        return argument;
    std::string path = "Z:" + argument;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

int runWineProgram(const std::string& width, const std::string& program,
                   const std::vector<std::string>& arguments, std::string* output) {
    std::vector<std::string> command = {program};
    for (const std::string& argument : arguments)
        command.push_back(windowsPathOf(argument));
    ProcessResult result = wine::runWine(wineSessionOf(width), command, {}, 120);
    output->clear();
    for (char c : result.out + result.err)
        if (c != '\r')
            output->push_back(c);
    return result.timedOut ? -1 : result.status;
}

int runLaunchline(const LaunchlineProgram& program, const std::vector<std::string>& arguments,
                  std::string* output) {
    return runWineProgram(program.name, program.path, arguments, output);
}

static std::vector<std::string> neededFiles(int width) {
    bool is64 = width == 0;
    const char* launchline = is64 ? WIN64_BUILD_LAUNCHLINE : WIN32_BUILD_LAUNCHLINE;
    const char* reader = is64 ? WIN64_BUILD_MSGBOX_READER : WIN32_BUILD_MSGBOX_READER;
    return {launchline, reader};
}

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"launchline under Wine", neededFiles, nullptr});
}
