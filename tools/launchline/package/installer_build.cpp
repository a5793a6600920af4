// Running wixl for launchline installer: the source and the package are
// made in a temporary folder beside the output, and the package is renamed
// over the output only when wixl has finished it.
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "tools/launchline/io/io.h"
#include "tools/launchline/package/package.h"

#ifndef _WIN32
#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

static int refuse(const char* why, const std::string& what) {
    fprintf(stderr, "%s: installer: %s%s%s\n", LAUNCHLINE_TOOL_NAME, why, what.empty() ? "" : ": ",
            what.c_str());
    return -1;
}

#ifdef _WIN32

int buildPackage(const InstallerPlan*, const std::string&, const std::string&) {
    return refuse("the package is made with wixl, which this tool runs on Linux only", "");
}

#else

static int writeSource(const std::string& path, const std::string& source) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == NULL)
        return refuse("cannot write", path + ": " + strerror(errno));
    int written = fwrite(source.data(), 1, source.size(), file) == source.size();
    if (fclose(file) != 0 || !written)
        return refuse("cannot write", path);
    return 0;
}

// Runs the program found on PATH in directory, its output and errors into
// *said; its exit status, or -1 when it could not be run (saying why).
static int runInDirectory(const char* const* arguments, const std::string& directory,
                          std::string* said) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return refuse("cannot run wixl", strerror(errno));
    pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return refuse("cannot run wixl", strerror(errno));
    }
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(directory.c_str()) == 0)
            execvp(arguments[0], (char* const*)arguments);
        fprintf(stderr, "cannot run %s: %s\n", arguments[0], strerror(errno));
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        said->append(buffer, (size_t)got);
    }
    close(pipeEnds[0]);
    int status;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return refuse("cannot run wixl", strerror(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

static int runWixl(const InstallerPlan* plan, const std::string& sourcePath,
                   const std::string& packagePath) {
    const char* arguments[] = {"wixl",
                               "--arch",
                               plan->is64 ? "x64" : "x86",
                               "--output",
                               packagePath.c_str(),
                               sourcePath.c_str(),
                               NULL};
    std::string said;
    int status = runInDirectory(arguments, plan->folder, &said);
    if (status < 0)
        return -1;
    std::error_code error;
    if (status != 0 || !fs::is_regular_file(packagePath, error))
        return refuse(status == 127 ? "wixl did not run (install the wixl package)" : "wixl failed",
                      trimmed(said));
    return 0;
}

int buildPackage(const InstallerPlan* plan, const std::string& source, const std::string& output) {
    std::error_code error;
    std::string absoluteOutput = fs::absolute(output, error).string();
    std::string pattern = absoluteOutput + ".partial-XXXXXX";
    if (mkdtemp(&pattern[0]) == NULL)
        return refuse("cannot make a temporary folder beside the output",
                      pattern + ": " + strerror(errno));
    std::string sourcePath = pattern + "/installer.wxs";
    std::string packagePath = pattern + "/installer.msi";
    int result = writeSource(sourcePath, source);
    if (result == 0)
        result = runWixl(plan, sourcePath, packagePath);
    if (result == 0) {
        fs::rename(packagePath, absoluteOutput, error);
        if (error)
            result = refuse("cannot rename", packagePath + ": " + error.message());
    }
    fs::remove_all(pattern, error);
    return result;
}

#endif
