// The Windows builds of launchline, run under Wine: the programs of the
// Wine test executable, each width in a Wine prefix of its own with its
// wineserver and display for the whole run.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/launchline/launchline_program.h"
#include "tests/launchline/wine_programs.h"
#include "tests/support/other_builds.h"

// Index 0 runs the 64-bit build in the host's 64-bit Wine, index 1 the
// 32-bit build in 32-bit Wine from its sysroot under qemu's i386 emulator.
static wine::WidthSession widths[2];

static int widthIndex(const std::string& width) {
    return width == "win32" ? 1 : 0;
}

std::vector<LaunchlineProgram> launchlinePrograms() {
    return {{"win64", WIN64_BUILD_LAUNCHLINE, true}, {"win32", WIN32_BUILD_LAUNCHLINE, true}};
}

std::string launchlineSkipReason(const LaunchlineProgram& program) {
    const wine::WidthSession& width = widths[widthIndex(program.name)];
    if (!width.skipped.empty())
        return width.skipped;
    if (!width.failure.empty()) {
        ADD_FAILURE() << width.failure;
        return "no Wine session";
    }
    return "";
}

const wine::WineSession& wineSessionOf(const std::string& width) {
    return widths[widthIndex(width)].session;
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
    wine::ProcessResult result = wine::runWine(wineSessionOf(width), command, {}, 120);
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

static const wine::WineHost host = {WINE_TEST_LOADER, WINE_TEST_SERVER, WINE_TEST_XVFB,
                                    WINE_TEST_WINE32_SYSROOT, WINE_TEST_WORK_DIRECTORY};

static void startWidth(int index) {
    bool is64 = index == 0;
    const char* launchline = is64 ? WIN64_BUILD_LAUNCHLINE : WIN32_BUILD_LAUNCHLINE;
    const char* reader = is64 ? WIN64_BUILD_MSGBOX_READER : WIN32_BUILD_MSGBOX_READER;
    wine::startBuildSession(&widths[index], "launchline under Wine", is64 ? "win64" : "win32", host,
                            reader, {launchline, reader});
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new wine::WidthsEnvironment(widths, startWidth));
    return statusOfAllTests();
}
