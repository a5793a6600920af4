// Running wixl for launchline installer: the source and the package are
// made in a temporary folder beside the output, and the package is renamed
// over the output only when wixl has finished it.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/os.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/installer.h"

namespace fs = std::filesystem;

static int refuse(const char* why, const std::string& what) {
    fprintf(stderr, "%s: installer: %s%s%s\n", LAUNCHLINE_TOOL_NAME, why, what.empty() ? "" : ": ",
            what.c_str());
    return -1;
}

static int writeSource(const std::string& path, const std::string& source) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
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
    char* output = nullptr;
    const char* why = nullptr;
    int status = runGatheringOutput(arguments, directory.c_str(), &output, &why);
    if (output != nullptr)
        said->append(output);
    free(output);
    if (status < 0)
        return refuse((std::string("cannot run ") + arguments[0]).c_str(), why);
    return status;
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
                               nullptr};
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

// The package's SecureCustomProperties as wixl wrote it (msiinfo reads
// it), so that the dialogs' properties are added to it.
static int readSecureProperties(const std::string& packagePath, const std::string& folder,
                                std::string* secure) {
    const char* arguments[] = {"msiinfo", "export", packagePath.c_str(), "Property", nullptr};
    std::string said;
    int status = runInDirectory(arguments, folder, &said);
    if (status < 0)
        return -1;
    if (status != 0)
        return refuse("msiinfo failed", trimmed(said));
    const std::string name = "\nSecureCustomProperties\t";
    size_t at = said.find(name);
    if (at != std::string::npos)
        *secure =
            said.substr(at + name.size(), said.find_first_of("\r\n", at + 1) - at - name.size());
    return 0;
}

// The dialogs' tables added to the package by msibuild (of msitools).
static int addDialogs(const InstallerPlan* plan, const std::string& folder,
                      const std::string& packagePath) {
    std::string secure;
    if (readSecureProperties(packagePath, folder, &secure) != 0)
        return -1;
    std::vector<std::string> words;
    if (writeDialogTables(plan, folder, packagePath, secure, &words) != 0)
        return -1;
    std::vector<const char*> arguments;
    for (const std::string& word : words)
        arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    std::string said;
    int status = runInDirectory(arguments.data(), folder, &said);
    if (status < 0)
        return -1;
    if (status != 0)
        return refuse(status == 127 ? "msibuild did not run (install the msitools package)"
                                    : "msibuild failed",
                      trimmed(said));
    return 0;
}

int buildPackage(const InstallerPlan* plan, const std::string& source, const std::string& output) {
    if (ownSystem() == OS_SYSTEM_WINDOWS)
        return refuse("the package is made with wixl, which this tool runs on Linux only", "");
    std::error_code error;
    std::string absoluteOutput = fs::absolute(output, error).string();
    std::string pattern = absoluteOutput + ".partial-XXXXXX";
    const char* why = nullptr;
    if (makeUniqueFolder(&pattern[0], &why) != 0)
        return refuse("cannot make a temporary folder beside the output", pattern + ": " + why);
    std::string sourcePath = pattern + "/installer.wxs";
    std::string packagePath = pattern + "/installer.msi";
    int result = writeSource(sourcePath, source);
    if (result == 0)
        result = runWixl(plan, sourcePath, packagePath);
    if (result == 0 && hasInstallerDialogs(plan->request))
        result = addDialogs(plan, pattern, packagePath);
    if (result == 0) {
        fs::rename(packagePath, absoluteOutput, error);
        if (error)
            result = refuse("cannot move the package into place",
                            absoluteOutput + ": " + error.message());
    }
    fs::remove_all(pattern, error);
    return result;
}
