// Running wixl (and msitools) for launchline installer: the source and the
// package are made in a temporary folder beside the output, and the
// package is renamed over the output only when it is finished.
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

// Runs a program of msitools in folder, its output into *said; -1 (saying
// why) when it did not succeed.
static int runMsitool(const std::vector<std::string>& words, const std::string& folder,
                      std::string* said) {
    std::vector<const char*> arguments;
    for (const std::string& word : words)
        arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    int status = runInDirectory(arguments.data(), folder, said);
    if (status < 0)
        return -1;
    if (status != 0)
        return refuse(
            (words[0] + (status == 127 ? " did not run (install the msitools package)" : " failed"))
                .c_str(),
            trimmed(*said));
    return 0;
}

// The package's SecureCustomProperties as wixl wrote it (msiinfo reads
// it), so that the dialogs' properties are added to it.
static int readSecureProperties(const std::string& packagePath, const std::string& folder,
                                std::string* secure) {
    std::string said;
    if (runMsitool({"msiinfo", "export", packagePath, "Property"}, folder, &said) != 0)
        return -1;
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
    std::string said;
    return runMsitool(words, folder, &said);
}

// ---- Another code page than wixl's ----
// wixl made the package of the source with stand-ins; the database gets
// the plan's code page, then every table holding a stand-in is imported
// again with the texts put back (msitools' tables are UTF-8, written in
// the database's code page), and the summary's texts and code page are
// set last, after anything else msibuild writes.

static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The folder's file of a table for msibuild -i.
static int writeTable(const std::string& folder, const std::string& table, const std::string& text,
                      std::vector<std::string>* words) {
    std::string path = folder + "/" + table + ".idt";
    if (writeSource(path, text) != 0)
        return -1;
    words->insert(words->end(), {"-i", path});
    return 0;
}

static int putTextsBack(const InstallerPlan* plan, const std::string& folder,
                        const std::string& packagePath, const InstallerStandIns* standIns) {
    std::vector<std::string> words = {"msibuild", packagePath};
    if (writeTable(folder, "_ForceCodepage",
                   "\r\n\r\n" + std::to_string(plan->codePage) + "\t_ForceCodepage\r\n",
                   &words) != 0)
        return -1;
    std::string said, tables;
    if (runMsitool(words, folder, &said) != 0 ||
        runMsitool({"msiinfo", "tables", packagePath}, folder, &tables) != 0)
        return -1;
    words = {"msibuild", packagePath};
    for (const std::string& table : linesOf(tables)) {
        std::string text, restored;
        if (table[0] == '_')
            continue; // the summary and the code page, set apart
        if (runMsitool({"msiinfo", "export", packagePath, table}, folder, &text) != 0)
            return -1;
        if (text.find(standIns->prefix) == std::string::npos)
            continue;
        if (withoutStandIns(text, standIns, &restored) != 0)
            return refuse("a table holds a text it was not given", table);
        if (writeTable(folder, table, restored, &words) != 0)
            return -1;
    }
    said.clear();
    return words.size() > 2 ? runMsitool(words, folder, &said) : 0;
}

// The summary's line "field: value" as msiinfo shows it.
static std::string summaryField(const std::string& summary, const std::string& field) {
    for (const std::string& line : linesOf(summary))
        if (line.compare(0, field.size() + 2, field + ": ") == 0)
            return line.substr(field.size() + 2);
    return "";
}

static std::string inCodePage(const std::string& text, unsigned codePage) {
    size_t size = 0;
    char* encoded = exactTextInWindowsCodePage(text.c_str(), codePage, &size);
    std::string result = encoded != nullptr ? std::string(encoded, size) : std::string();
    free(encoded);
    return result;
}

// The summary's subject (the product's name) and author (the publisher)
// in the code page, which msibuild writes as given, and then its code page.
static int writeSummary(const InstallerPlan* plan, const std::string& folder,
                        const std::string& packagePath) {
    std::string summary;
    if (runMsitool({"msiinfo", "suminfo", packagePath}, folder, &summary) != 0)
        return -1;
    std::string said;
    if (runMsitool({"msibuild", packagePath, "-s", inCodePage(plan->displayName, plan->codePage),
                    inCodePage(plan->request->publisher, plan->codePage),
                    summaryField(summary, "Template"),
                    summaryField(summary, "Revision number (UUID)")},
                   folder, &said) != 0)
        return -1;
    const char* why = nullptr;
    if (setSummaryCodePage(packagePath, plan->codePage, &why) != 0)
        return refuse(why, packagePath);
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
    InstallerStandIns standIns;
    int otherCodePage = plan->codePage != 1252;
    int result = writeSource(sourcePath, otherCodePage ? withStandIns(source, &standIns) : source);
    if (result == 0)
        result = runWixl(plan, sourcePath, packagePath);
    if (result == 0 && otherCodePage)
        result = putTextsBack(plan, pattern, packagePath, &standIns);
    if (result == 0 && hasInstallerDialogs(plan->request))
        result = addDialogs(plan, pattern, packagePath);
    if (result == 0 && otherCodePage)
        result = writeSummary(plan, pattern, packagePath);
    if (result == 0) {
        fs::rename(packagePath, absoluteOutput, error);
        if (error)
            result = refuse("cannot move the package into place",
                            absoluteOutput + ": " + error.message());
    }
    fs::remove_all(pattern, error);
    return result;
}
