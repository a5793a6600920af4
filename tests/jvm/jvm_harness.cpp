/*
 * Builds and runs the throwaway runtime homes that the VM tests launch from. The installed JDKs
 * are scanned once and shared by the parameterized suites. A test then makes a temporary home
 * linked to one of those JDKs, stamps a command line into a copy of a built launcher placed in its
 * bin folder, and runs that copy, collecting its status and both streams. A run either blocks
 * until the program ends or is split into a start and a finish joined by a common file prefix.
 * Failures mostly come back as an empty string, a null pointer or -1, so callers have to check
 * before going on.
 */
#include "tests/jvm/jvm_harness.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "adapter/modern_vm/vm_library.h"
#include "adapter/runtime_search/runtime_search.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"

namespace fs = std::filesystem;

// Returns the first listed place that exists, as a path relative to home, so the order of the list
// decides when several match. An empty result means there is no VM here, and the JDK scan drops
// such a directory.
static std::string placeOfVmLibrary(const std::string& home) {
    VmLibraryPlaces places;
    listOwnVmLibraryPlaces(&places);
    for (int index = 0; index < places.count; index++) {
        std::error_code error;
        if (fs::exists(fs::path(home) / places.places[index], error)) {
            return places.places[index];
        }
    }
    return "";
}

// A root that is missing or unreadable sets the error and yields no entries, so the list is empty
// instead of the scan throwing.
std::vector<InstalledJdk> findInstalledJdks(void) {
    std::vector<InstalledJdk> jdks;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(JVM_TEST_JDK_ROOT, error)) {
        // Resolving links first lets duplicates be found by path: two links to one JDK directory
        // give the same real path, and only one entry is kept. A dangling link fails here and is
        // skipped.
        fs::path real = fs::canonical(entry.path(), error);
        if (error) {
            continue;
        }
        std::string place = placeOfVmLibrary(real.string());
        bool seen = std::any_of(jdks.begin(), jdks.end(),
                                [&](const InstalledJdk& jdk) { return jdk.home == real; });
        if (!place.empty() && !seen) {
            jdks.push_back({real.filename().string(), real.string(), place});
        }
    }
    // Directory iteration has no defined order; sorting by name keeps the order of the test
    // parameters stable, and also which JDK jdkOfVersion picks.
    std::sort(jdks.begin(), jdks.end(),
              [](const InstalledJdk& a, const InstalledJdk& b) { return a.name < b.name; });
    return jdks;
}

const std::vector<InstalledJdk>& installedJdks(void) {
    // Scanned at the first call and kept until the process ends, so references and pointers into
    // the list stay valid.
    static const std::vector<InstalledJdk> jdks = findInstalledJdks();
    return jdks;
}

// The directory name, with every character but letters and digits as '_'.
std::string jdkTestName(const testing::TestParamInfo<InstalledJdk>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // The cast matters: isalnum is undefined for a negative char. As an example, "jdk-17.0.2"
        // becomes "jdk_17_0_2".
        if (!isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

void PrintTo(const InstalledJdk& jdk, std::ostream* out) {
    *out << jdk.home;
}

// With a null jdk the home gets no VM link. The result is empty only when the temporary directory
// cannot be made; the copies and links after that throw on failure. The caller deletes the home
// with removeRuntimeHome.
std::string makeRuntimeHome(const InstalledJdk* jdk) {
    std::string pattern = std::string(JVM_TEST_WORK_DIR) + "/home-XXXXXX";
    fs::create_directories(JVM_TEST_WORK_DIR);
    // mkdtemp replaces the X's in place, so from here on pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    fs::path home = pattern;
    fs::create_directories(home / "bin");
    fs::create_directories(home / "lib");
    fs::copy_file(JVM_TEST_ADAPTER, home / "bin" / "libjavai.so");
    fs::copy(JVM_TEST_CLASSES, home / "classes", fs::copy_options::recursive);
    if (jdk != nullptr) {
        // The VM resolves the link to find its own home, the JDK.
        fs::path vmDirectory = fs::path(jdk->vmPlace).parent_path();
        // For a vmPlace of "lib/server/libjvm.so" this makes sure home/lib exists, then links
        // home/lib/server to the same folder in the JDK.
        fs::create_directories((home / vmDirectory).parent_path());
        fs::create_directory_symlink(fs::path(jdk->home) / vmDirectory, home / vmDirectory);
    }
    return home.string();
}

void removeRuntimeHome(const std::string& home) {
    std::error_code error;
    // remove_all deletes links without following them, so the JDK behind the VM link is untouched.
    // A home that is already gone is no error.
    fs::remove_all(home, error);
}

// The field is written with the stamping tool's own code.
static bool writeEmbeddedLine(std::string* image, const char* line) {
    unsigned char* data = reinterpret_cast<unsigned char*>(image->data());
    size_t fieldOffset = 0;
    size_t length = strlen(line);
    // The image must hold exactly one field, or it would be unclear which one to stamp. Both
    // checks come before the write, so a refused line leaves the image unchanged.
    if (countLineFields(data, image->size(), &fieldOffset) != 1 ||
        checkLineFits(line, length) != LINE_FITS) {
        return false;
    }
    writeFieldLine(data + fieldOffset, line, length);
    return true;
}

static std::string placeBuiltLauncher(const char* built, const std::string& home, const char* name,
                                      const char* line) {
    std::ifstream input(built, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // A built launcher that cannot be read shows up as an empty image. A null line keeps whatever
    // the field already holds.
    if (image.empty() || (line != nullptr && !writeEmbeddedLine(&image, line))) {
        return "";
    }
    // Written beside and renamed into place: a process still running the
    // old file (one the launch left behind) keeps it busy for writing, and
    // the next case would start the old line.
    fs::path path = fs::path(home) / "bin" / name;
    fs::path written = path.string() + ".new";
    std::ofstream output(written, std::ios::binary);
    output.write(image.data(), static_cast<std::streamsize>(image.size()));
    // Closing before the check flushes the last bytes, so a failed write shows in the stream's
    // state. It also ends our write access, which would keep the file from being executed.
    output.close();
    std::error_code error;
    fs::permissions(written, fs::perms::owner_all, error);
    if (!output || error || rename(written.c_str(), path.c_str()) != 0) {
        return "";
    }
    return path.string();
}

std::string placeLauncher(const std::string& home, const char* name, const char* line) {
    return placeBuiltLauncher(JVM_TEST_LAUNCHER, home, name, line);
}

std::string placeConsoleLauncher(const std::string& home, const char* name, const char* line) {
    return placeBuiltLauncher(JVM_TEST_CONSOLE_LAUNCHER, home, name, line);
}

LaunchResult runProgram(const std::string& path, const char* locale) {
    return runProgramWith(path, {}, "", locale);
}

// The locale asked for; the launcher reads no variable, but the VM reads
// JAVA_TOOL_OPTIONS, which goes.
static std::map<std::string, std::string> programEnvironment(const char* locale) {
    return {{"LC_ALL", locale}, {"JAVA_TOOL_OPTIONS", ""}};
}

LaunchResult runProgramWith(const std::string& path, const std::vector<std::string>& arguments,
                            const std::string& directory, const char* locale) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.environment = programEnvironment(locale);
    options.directory = directory;
    ProcessResult run = runProcess(argv, options);
    return {run.status, run.out, run.err};
}

// When several JDKs share a version, the first by name is returned; null means none has it. The
// pointer is into the shared list and must not be freed.
const InstalledJdk* jdkOfVersion(int version) {
    for (const InstalledJdk& jdk : installedJdks()) {
        if (findRuntimeVersion(jdk.home.c_str(), jdk.name.c_str()) == version) {
            return &jdk;
        }
    }
    return nullptr;
}

// Output goes to files instead of pipes, so several programs can run at once with nobody reading
// them. Each running program needs its own base, and finishProgram must get the same one. Returns
// -1 when either file cannot be opened.
pid_t startProgram(const std::string& path, const std::vector<std::string>& arguments,
                   const std::string& base) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProcessStreams streams;
    streams.outputFd = out;
    streams.errorsFd = err;
    pid_t child =
        out >= 0 && err >= 0 ? spawnProcess(argv, programEnvironment("C.UTF-8"), streams) : -1;
    if (out >= 0)
        close(out);
    if (err >= 0)
        close(err);
    return child;
}

LaunchResult finishProgram(pid_t child, const std::string& base) {
    // The wait comes before the reads, so the files hold all that the child itself wrote.
    LaunchResult result = {waitForProcess(child, 0), "", ""};
    result.out = readFile(base + ".out");
    result.err = readFile(base + ".err");
    return result;
}

XServer startXServer(const char* xvfb) {
    XServer server;
    // Starting from a number based on the process id spreads parallel tests over displays 90 to
    // 129: process 1234 starts at 90 + 34 = 124. A display whose lock file exists is taken and
    // passed over.
    for (int number = 90 + (getpid() % 40); number < 200; number++) {
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(lock.c_str(), F_OK) == 0)
            continue;
        server.display = ":" + std::to_string(number);
        server.pid =
            spawnProcess({xvfb, server.display, "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                         {}, ProcessStreams());
        // The server creates the lock file as it starts; this polls for it for at most about 5
        // seconds (100 times 50 ms).
        for (int wait = 0; wait < 100 && access(lock.c_str(), F_OK) != 0; wait++)
            usleep(50000);
        return server;
    }
    return server;
}

// A runtime image of the JDK with the modules the test programs use, made
// once and kept in the work directory. The cases run as parallel processes,
// so each makes its image under a name of its own and renames it into place:
// a half-written image is never seen, and the first rename wins.
std::string runtimeImage(const InstalledJdk& jdk, const std::string& workDirectory,
                         bool baseArchive) {
    // Images with and without the base archive have separate names, so one is never returned for
    // the other. The release file is the sign of a finished image.
    fs::path image = fs::path(workDirectory) / ((baseArchive ? "cds-image-" : "image-") + jdk.name);
    std::error_code error;
    if (fs::exists(image / "release", error))
        return image.string();
    fs::remove_all(image, error); // a leftover without its release file
    fs::create_directories(workDirectory, error);
    fs::path partial = image.string() + ".partial-" + std::to_string(getpid());
    // jlink refuses an output directory that already exists, so a leftover under the same process
    // id has to go first.
    fs::remove_all(partial, error);
    std::vector<std::string> jlink = {jdk.home + "/bin/jlink", "--add-modules",
                                      "java.base,java.desktop,java.management,jdk.management",
                                      "--output", partial.string()};
    if (baseArchive)
        jlink.push_back("--generate-cds-archive");
    ProcessResult made = runProcess(jlink);
    if (made.status != 0) {
        fprintf(stderr, "%s%s", made.out.c_str(), made.err.c_str());
        return "";
    }
    // Renaming onto a non-empty directory fails, which is how a slower process learns that another
    // was first. It drops its own copy, and the check below then returns the winner's image.
    if (rename(partial.c_str(), image.c_str()) != 0)
        fs::remove_all(partial, error);
    return fs::exists(image / "release", error) ? image.string() : "";
}
