// Lays out runtime homes that point at an installed JDK and runs the built
// launcher from their bin directory with a command line of the test's own.
#ifndef TESTS_JVM_JVM_HARNESS_H
#define TESTS_JVM_JVM_HARNESS_H

#include <gtest/gtest.h>

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

struct InstalledJdk {
    std::string name;
    std::string home;
    // Where the JDK keeps its VM library, relative to its home.
    std::string vmPlace;
};

struct LaunchResult {
    int status;
    std::string out;
    std::string err;
};

// Every JDK under the usual directory whose VM library the adapter finds,
// each real directory once, sorted by name.
std::vector<InstalledJdk> findInstalledJdks(void);

// Those JDKs, looked for once a test program; the parameters of its
// JDK-wide cases, named by jdkTestName and printed as their home.
const std::vector<InstalledJdk>& installedJdks(void);
std::string jdkTestName(const testing::TestParamInfo<InstalledJdk>& info);
void PrintTo(const InstalledJdk& jdk, std::ostream* out);

// A fresh home: bin/ holds the adapter, classes/ the test programs, and,
// when jdk is given, the VM library's directory is a link into the JDK.
std::string makeRuntimeHome(const InstalledJdk* jdk);
void removeRuntimeHome(const std::string& home);

// Writes home/bin/<name>: the built launcher with line in its embedded
// field, or unchanged when line is null. Returns the path.
std::string placeLauncher(const std::string& home, const char* name, const char* line);
// The same with the console launcher.
std::string placeConsoleLauncher(const std::string& home, const char* name, const char* line);

// Runs the program with LC_ALL set to locale and waits for it.
LaunchResult runProgram(const std::string& path, const char* locale);
// The same with arguments, from another current directory when one is
// given.
LaunchResult runProgramWith(const std::string& path, const std::vector<std::string>& arguments,
                            const std::string& directory, const char* locale);

// The installed JDK of a feature version, or null.
const InstalledJdk* jdkOfVersion(int version);

// Starts the program with the arguments and its streams in base.out and
// base.err, without waiting; finishProgram waits and reads them back.
pid_t startProgram(const std::string& path, const std::vector<std::string>& arguments,
                   const std::string& base);
LaunchResult finishProgram(pid_t child, const std::string& base);

// An X server of the test's own, on a display nobody else uses.
struct XServer {
    pid_t pid = -1;
    std::string display;
};

// Starts the Xvfb program with one 800x600 screen of 24 bits and waits
// until it is up; pid -1 when no display was free.
XServer startXServer(const char* xvfb);

// A runtime image of the JDK with the modules the test programs use, made
// once in the work directory and kept; empty when jlink fails. baseArchive:
// with the base class-data archive the archives of 13 to 24 extend.
std::string runtimeImage(const InstalledJdk& jdk, const std::string& workDirectory,
                         bool baseArchive = false);

#endif
