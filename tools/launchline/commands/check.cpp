// launchline check: what the launcher would do with a line, given as text
// or stored in a file, in the launcher's own words; and for a stored line
// every note on the file: a folder that would split the class path, the
// class-data cache, a single file's embedded files and where the runtime
// will come from.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "payload/payload.h"
#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/package/package.h"

namespace fs = std::filesystem;

// Either system's places, relative to the home.
static const char* const vmPlaces[] = {
    "bin/server/jvm.dll",       "bin/client/jvm.dll",       "jre/bin/server/jvm.dll",
    "jre/bin/client/jvm.dll",   "lib/server/libjvm.so",     "lib/client/libjvm.so",
    "jre/lib/server/libjvm.so", "jre/lib/client/libjvm.so", NULL,
};

struct SearchSettings {
    std::string min, max, places;
};

static std::string trimmed(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    size_t end = line.find_last_not_of(" \t\r");
    return start == std::string::npos ? "" : line.substr(start, end - start + 1);
}

// The last of each setting in the options file; the adapter's own rules
// say what it accepts.
static SearchSettings readSettings(std::istream& input) {
    SearchSettings settings = {"", "", "app,JAVA_HOME,registry,PATH,system"};
    for (std::string line; std::getline(input, line);) {
        std::string option = trimmed(line);
        static const struct {
            const char* prefix;
            std::string SearchSettings::*value;
        } names[] = {{"-Djavalaunch.java.min=", &SearchSettings::min},
                     {"-Djavalaunch.java.max=", &SearchSettings::max},
                     {"-Djavalaunch.java.search=", &SearchSettings::places}};
        for (const auto& name : names)
            if (option.compare(0, strlen(name.prefix), name.prefix) == 0)
                settings.*name.value = option.substr(strlen(name.prefix));
    }
    return settings;
}

static std::string rangeText(const SearchSettings& settings) {
    if (!settings.min.empty() && !settings.max.empty())
        return "Java " + settings.min + " to " + settings.max;
    if (!settings.min.empty())
        return "Java " + settings.min + " or later";
    if (!settings.max.empty())
        return "Java " + settings.max + " or earlier";
    return "any Java";
}

static void explainRuntimeFinding(const char* path, FILE* out) {
    std::error_code error;
    fs::path launcher = fs::absolute(path, error);
    fs::path home = launcher.parent_path().parent_path();
    for (const char* const* place = vmPlaces; *place != NULL; place++) {
        if (fs::is_regular_file(home / *place, error)) {
            fprintf(out, "runtime: the one in %s (%s)\n", home.string().c_str(), *place);
            return;
        }
    }
    std::ifstream options(launcher.string() + ".vmoptions", std::ios::binary);
    SearchSettings settings = readSettings(options);
    fprintf(out,
            "runtime: none in %s; the adapter looks for an installed runtime of %s, in %s "
            "(the first place with one that fits, its highest version)\n",
            home.string().c_str(), rangeText(settings).c_str(), settings.places.c_str());
}

static void explainEmbeddedRuntimeFinding(const std::string& options, FILE* out) {
    std::istringstream input(options);
    SearchSettings settings = readSettings(input);
    fprintf(out,
            "runtime: none embedded; the adapter looks for an installed runtime of %s, in %s "
            "(the first place with one that fits, its highest version)\n",
            rangeText(settings).c_str(), settings.places.c_str());
}

static std::string optionsOf(const EmbeddedFiles* files) {
    for (int index = 0; index < files->table.count; index++)
        if (strcmp(files->table.files[index].path, PAYLOAD_OPTIONS_PATH) == 0)
            return std::string((const char*)files->data[(size_t)index],
                               (size_t)files->table.files[index].size);
    return "";
}

static int explainSingleFile(const char* path, FILE* out) {
    FileBytes image;
    if (readWholeFile(path, &image) != 0)
        return -1;
    EmbeddedFiles files;
    const char* why = NULL;
    // The files' bytes may point into the image's.
    int found = readEmbeddedFiles(&image, &files, &why);
    if (found <= 0) {
        releaseFileBytes(&image);
        return found < 0
                   ? refuseFile(path,
                                (std::string("the embedded files are damaged: ") + why).c_str())
                   : 0;
    }
    fprintf(out,
            "single file: %s, %d embedded files (%llu bytes), written once to a per-user folder "
            "that %s names\n",
            files.table.name, files.table.count, (unsigned long long)files.table.totalSize,
            EMBEDDED_FILES_WORD);
    explainEmbeddedRuntimeFinding(optionsOf(&files), out);
    releaseEmbeddedFiles(&files);
    releaseFileBytes(&image);
    return 1;
}

// The class path entries of a line -classpath ENTRY;ENTRY..., with %~dp0
// as the launcher's folder and a wildcard standing for its folder of jars.
static std::vector<fs::path> lineClassPath(const std::string& line, const fs::path& bin) {
    std::vector<fs::path> entries;
    size_t at = line.find("-classpath ");
    size_t start = at == std::string::npos ? std::string::npos : at + 11;
    if (at == std::string::npos && (at = line.find("-cp ")) != std::string::npos)
        start = at + 4;
    if (start == std::string::npos)
        return entries;
    std::string value = line.substr(start, line.find(' ', start) - start);
    for (size_t from = 0; from <= value.size();) {
        size_t end = std::min(value.find(';', from), value.size());
        std::string entry = value.substr(from, end - from);
        if (entry.compare(0, strlen(OWN_DIRECTORY_WORD), OWN_DIRECTORY_WORD) == 0)
            entry = bin.string() + "/" + entry.substr(strlen(OWN_DIRECTORY_WORD));
        for (char& c : entry)
            if (c == '\\')
                c = '/';
        if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "/*") == 0)
            entry.resize(entry.size() - 2);
        if (!entry.empty())
            entries.push_back(fs::path(entry).lexically_normal());
        from = end + 1;
    }
    return entries;
}

static void noteStoredCacheOff(const char* launcher, const char* line) {
    fs::path bin = fs::absolute(launcher).parent_path();
    std::error_code error;
    // Only a launcher in a runtime's bin, as bundle lays it out.
    if (!fs::exists(bin.parent_path() / "release", error))
        return;
    std::string options;
    FILE* file = fopen((std::string(launcher) + ".vmoptions").c_str(), "rb");
    if (file != NULL) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            options.append(buffer, got);
        fclose(file);
    }
    std::string all = std::string(line) + "\n" + options;
    size_t last = all.rfind("-Djavalaunch.cache=");
    if (last == std::string::npos || all.compare(last, 21, "-Djavalaunch.cache=on") != 0)
        return;
    int windows = fs::path(launcher).extension() == ".exe";
    printCacheNote("check", whyCacheStaysOff(bin.parent_path(), lineClassPath(line, bin), windows));
}

// A line using %~dp0 in a launcher whose folder holds ';' would have its
// class path split there.
static int refuseSplitOwnDirectory(const char* path, const char* line) {
    if (strstr(line, OWN_DIRECTORY_WORD) == NULL)
        return 0;
    std::error_code error;
    std::string folder = std::filesystem::absolute(path, error).parent_path().string();
    if (error || folder.find(';') == std::string::npos)
        return 0;
    fprintf(stderr,
            "%s: %s: the launcher's folder holds the class path separator ';', which would "
            "split the class path at %s\n",
            LAUNCHLINE_TOOL_NAME, path, OWN_DIRECTORY_WORD);
    return -1;
}

static int checkStoredLine(const char* path) {
    FileBytes file;
    unsigned char* field = NULL;
    if (readLauncher(path, &file, &field) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    if (!isWellFormedField(field)) {
        refuseFile(path, "the embedded command line is not a terminated, zero-padded text");
        return LAUNCHLINE_STATUS_REFUSED;
    }
    int result = explainLine((const char*)field, stdout) == 0 ? 0 : LAUNCHLINE_STATUS_REFUSED;
    if (result == 0 && refuseSplitOwnDirectory(path, (const char*)field) != 0)
        result = LAUNCHLINE_STATUS_REFUSED;
    if (result == 0)
        noteStoredCacheOff(path, (const char*)field);
    releaseFileBytes(&file);
    return result;
}

int runCheckCommand(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[0], "--file") == 0) {
        int status = checkStoredLine(argv[1]);
        int single = status == 0 ? explainSingleFile(argv[1], stdout) : 0;
        if (single < 0)
            return LAUNCHLINE_STATUS_REFUSED;
        if (status == 0 && single == 0)
            explainRuntimeFinding(argv[1], stdout);
        return status;
    }
    LineText line;
    int taken = takeLine(argc, argv, &line);
    if (taken != LINE_TAKEN)
        return statusOfTaking(taken);
    return explainLine(line.text, stdout) == 0 ? 0 : LAUNCHLINE_STATUS_REFUSED;
}
