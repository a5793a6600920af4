// launchline check: what the launcher would do with a line, given as text
// or stored in a file, in the launcher's own words; and for a stored line
// every note on the file: a folder that would split the class path, the
// class-data cache, a single file's embedded files and where the runtime
// will come from.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapter/runtime_search/runtime_search.h"
#include "cmdline/cmdline.h"
#include "payload/payload.h"
#include "rules/rules.h"
#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/package/package.h"

namespace fs = std::filesystem;

// The first place, of either system and any machine, where an adapter
// would find the VM library under home; empty when there is none.
static std::string vmLibraryPlaceIn(const fs::path& home) {
    static const RuntimeSystem systems[] = {RUNTIME_SYSTEM_WINDOWS, RUNTIME_SYSTEM_LINUX};
    std::error_code error;
    for (RuntimeSystem system : systems) {
        VmLibraryPlaces places;
        listVmLibraryPlacesOfSystem(system, '/', &places);
        for (int index = 0; index < places.count; index++)
            if (fs::is_regular_file(home / places.places[index], error))
                return places.places[index];
    }
    return "";
}

// The options of the text, as the adapter reads the lines, in file.
static int readOptionLines(const char* path, const std::string& text, OptionsFile* file) {
    const char* bytes = text.data();
    size_t size = text.size();
    skipByteOrderMark(&bytes, &size);
    std::vector<char*> options;
    std::vector<int> lineNumbers;
    OptionsLineReader reader;
    startOptionsLines(&reader, bytes, size);
    char* option = nullptr;
    int lineNumber = 0;
    int next = 0;
    while ((next = nextOptionsLine(&reader, &option, &lineNumber)) > 0) {
        // A %*NAME% line is no option: the adapter puts the variable's
        // words, known only at each start, in its place.
        if (environmentWordsNameLength(option) > 0) {
            free(option);
            continue;
        }
        options.push_back(option);
        lineNumbers.push_back(lineNumber);
    }
    file->path = strdup(path);
    file->count = (int)options.size();
    file->options = (char**)calloc(options.size() + 1, sizeof *file->options);
    file->lineNumbers = (int*)calloc(options.size() + 1, sizeof *file->lineNumbers);
    if (file->options != nullptr && file->lineNumbers != nullptr) {
        std::copy(options.begin(), options.end(), file->options);
        std::copy(lineNumbers.begin(), lineNumbers.end(), file->lineNumbers);
        return next < 0 || file->path == nullptr ? -1 : 0;
    }
    for (char* each : options)
        free(each);
    file->count = 0;
    return -1;
}

// The text of the file at path; empty when there is none.
static std::string fileText(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

// Each %*NAME% line of the options text, as the adapter reads it.
static void explainEnvironmentWordsLines(const char* path, const std::string& text, FILE* out) {
    const char* bytes = text.data();
    size_t size = text.size();
    skipByteOrderMark(&bytes, &size);
    OptionsLineReader reader;
    startOptionsLines(&reader, bytes, size);
    char* option = nullptr;
    int lineNumber = 0;
    while (nextOptionsLine(&reader, &option, &lineNumber) > 0) {
        size_t nameLength = environmentWordsNameLength(option);
        if (nameLength > 0)
            fprintf(out,
                    "%s:%d: %s: the words of the environment variable %.*s at each start, "
                    "each one option (none when it is unset or empty); a word asking for the "
                    "options file beside a single file is left out\n",
                    path, lineNumber, option, (int)nameLength,
                    option + sizeof ENVIRONMENT_WORDS_MARK - 1);
        free(option);
    }
}

// The search settings of the options text, by the adapter's own rules; -1
// after the adapter's explanation when it would refuse them.
static int readSearchSettings(const char* path, const std::string& text,
                              RuntimeRequirements* requirements) {
    startRuntimeRequirements(requirements);
    OptionsFile file = {nullptr, 0, nullptr, nullptr};
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 0, nullptr);
    int result = readOptionLines(path, text, &file) == 0
                     ? takeRuntimeSettings(&file, requirements, &diagnostics)
                     : -1;
    releaseOptionsFile(&file);
    return result;
}

static std::string rangeText(const RuntimeRequirements* requirements) {
    std::string min = std::to_string(requirements->minVersion);
    std::string max = std::to_string(requirements->maxVersion);
    if (requirements->minVersion != 0 && requirements->maxVersion != 0)
        return "Java " + min + " to " + max;
    if (requirements->minVersion != 0)
        return "Java " + min + " or later";
    if (requirements->maxVersion != 0)
        return "Java " + max + " or earlier";
    return "any Java";
}

static std::string placesText(const RuntimeRequirements* requirements) {
    std::string text;
    for (int index = 0; index < requirements->placeCount; index++) {
        if (index > 0)
            text += ',';
        text += searchPlaceName(requirements->places[index]);
    }
    return text;
}

// where: "in DIR" or "embedded".
static void explainSearch(const char* where, const char* path, const std::string& options,
                          FILE* out) {
    RuntimeRequirements requirements;
    if (readSearchSettings(path, options, &requirements) != 0) {
        fprintf(out, "runtime: none %s; the adapter stops the launch at the setting above\n",
                where);
        return;
    }
    fprintf(out,
            "runtime: none %s; the adapter looks for an installed runtime of %s, in %s "
            "(the first place with one that fits, its highest version)\n",
            where, rangeText(&requirements).c_str(), placesText(&requirements).c_str());
    releaseRuntimeRequirements(&requirements);
}

static void explainRuntimeFinding(const char* path, FILE* out) {
    std::error_code error;
    fs::path launcher = fs::absolute(path, error);
    fs::path home = launcher.parent_path().parent_path();
    std::string place = vmLibraryPlaceIn(home);
    if (!place.empty()) {
        fprintf(out, "runtime: the one in %s (%s)\n", home.string().c_str(), place.c_str());
        return;
    }
    std::string optionsPath = launcher.string() + OPTIONS_FILE_SUFFIX;
    std::string options = fileText(optionsPath);
    std::string where = "in " + home.string();
    explainSearch(where.c_str(), optionsPath.c_str(), options, out);
}

static void explainEmbeddedRuntimeFinding(const std::string& options, FILE* out) {
    explainEnvironmentWordsLines(PAYLOAD_OPTIONS_PATH, options, out);
    explainSearch("embedded", PAYLOAD_OPTIONS_PATH, options, out);
}

static int appendToText(const void* data, size_t size, void* context, const char**) {
    ((std::string*)context)->append((const char*)data, size);
    return 0;
}

static std::string optionsOf(const EmbeddedFiles* files) {
    std::string options;
    const char* why = nullptr;
    for (int index = 0; index < files->table.count; index++)
        if (strcmp(files->table.files[index].path, PAYLOAD_OPTIONS_PATH) == 0 &&
            unpackEmbeddedFile(files, index, appendToText, &options, &why) != 0)
            options.clear();
    return options;
}

static int explainSingleFile(const char* path, FILE* out) {
    FileBytes image;
    if (readWholeFile(path, &image) != 0)
        return -1;
    EmbeddedFiles files;
    const char* why = nullptr;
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
    static const std::string classPathOption = "-classpath ", prependOption = "-cp ";
    std::vector<fs::path> entries;
    size_t at = line.find(classPathOption);
    size_t start = at == std::string::npos ? std::string::npos : at + classPathOption.size();
    if (at == std::string::npos && (at = line.find(prependOption)) != std::string::npos)
        start = at + prependOption.size();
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

// Whether the adapter sees the cache switched on: the last switch wins,
// the line's coming before the options file's.
static int cacheSwitchedOn(const char* line, const std::string& options) {
    int on = 0;
    int count = 0;
    char** tokens = nullptr;
    splitCommandLine(line, &count, &tokens);
    for (int index = 0; index < count; index++) {
        if (settingValue(tokens[index], CLASS_DATA_CACHE_SWITCH) != nullptr)
            on = isSwitchedOn(tokens[index], CLASS_DATA_CACHE_SWITCH);
        free(tokens[index]);
    }
    free(tokens);
    OptionsLineReader reader;
    const char* bytes = options.data();
    size_t size = options.size();
    skipByteOrderMark(&bytes, &size);
    startOptionsLines(&reader, bytes, size);
    char* option = nullptr;
    int lineNumber = 0;
    while (nextOptionsLine(&reader, &option, &lineNumber) > 0) {
        if (settingValue(option, CLASS_DATA_CACHE_SWITCH) != nullptr)
            on = isSwitchedOn(option, CLASS_DATA_CACHE_SWITCH);
        free(option);
    }
    return on;
}

static void noteStoredCacheOff(const char* launcher, const char* line) {
    fs::path bin = fs::absolute(launcher).parent_path();
    std::error_code error;
    // Only a launcher in a runtime's bin, as bundle lays it out.
    if (!fs::exists(bin.parent_path() / "release", error))
        return;
    std::string options;
    FILE* file = fopen((std::string(launcher) + ".vmoptions").c_str(), "rb");
    if (file != nullptr) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            options.append(buffer, got);
        fclose(file);
    }
    if (!cacheSwitchedOn(line, options))
        return;
    int windows = fs::path(launcher).extension() == ".exe";
    printCacheNote("check", whyCacheStaysOff(bin.parent_path(), lineClassPath(line, bin), windows));
}

// A line using %~dp0 in a launcher whose folder holds ';' would have its
// class path split there.
static int refuseSplitOwnDirectory(const char* path, const char* line) {
    if (strstr(line, OWN_DIRECTORY_WORD) == nullptr)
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

// What the adapter would do with the class paths of a stored line and of
// the options file beside it, on the launcher's own system: an entry
// holding that system's list separator stops the launch, and so does a
// class path left without entries, which the VM would read as the current
// directory. Each is a warning here, as the folder the launcher will sit
// in may not be this one.
struct ClassPathWarnings {
    const char* path;
    std::string folder; // the launcher's, with its separator: %~dp0
    char separator;     // the launcher's system's list separator
};

static std::string withOwnDirectory(const ClassPathWarnings& check, const std::string& text) {
    std::string result = text;
    for (size_t at = result.find(OWN_DIRECTORY_WORD); at != std::string::npos;
         at = result.find(OWN_DIRECTORY_WORD, at + check.folder.size()))
        result.replace(at, strlen(OWN_DIRECTORY_WORD), check.folder);
    return result;
}

// Whether a wildcard entry's folder, when it can be looked at from here,
// holds no jar: the entry then adds nothing.
static bool wildcardAddsNothing(const std::string& entry) {
    std::string folder = entry.substr(0, entry.size() - 1);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::error_code error;
    fs::directory_iterator files(folder, error);
    if (!fs::path(folder).is_absolute())
        return false;
    if (error)
        return error == std::errc::no_such_file_or_directory;
    for (const fs::directory_entry& file : files) {
        std::string name = file.path().filename().string();
        bool jar = name.size() > 4 && (name.compare(name.size() - 4, 4, ".jar") == 0 ||
                                       name.compare(name.size() - 4, 4, ".JAR") == 0);
        if (jar && !file.is_directory(error))
            return false;
    }
    return true;
}

// Warns of an entry of entries (split at between) that holds the
// separator once %~dp0 is replaced, and returns the entries that would be
// left, the ones left out added to dropped.
static int keptEntries(const ClassPathWarnings& check, const std::string& entries, char between,
                       const char* where, std::string* dropped) {
    int kept = 0;
    for (size_t from = 0; from <= entries.size();) {
        size_t end = std::min(entries.find(between, from), entries.size());
        std::string entry = withOwnDirectory(check, entries.substr(from, end - from));
        from = end + 1;
        char separator = separatorSplittingName(entry.data(), entry.size(), check.separator, 0);
        bool driveName = separator == ':' && isWindowsDriveName(entry.data(), entry.size());
        if (separator != 0 && !driveName) {
            fprintf(stderr,
                    "%s: %s: warning: %sthe class path entry %s holds the list separator '%c', "
                    "which would split it into other names: the launch stops\n",
                    LAUNCHLINE_TOOL_NAME, check.path, where, entry.c_str(), separator);
            continue;
        }
        bool wildcard = entry.size() >= 1 && entry.back() == '*' &&
                        (entry.size() == 1 || entry[entry.size() - 2] == '/' ||
                         entry[entry.size() - 2] == '\\');
        if (driveName || entry.empty() || (wildcard && wildcardAddsNothing(entry))) {
            if (!entry.empty())
                *dropped += (dropped->empty() ? "" : ", ") + entry;
            continue;
        }
        kept++;
    }
    return kept;
}

static void warnOfEmptyClassPath(const ClassPathWarnings& check, const char* where,
                                 const std::string& dropped) {
    fprintf(stderr,
            "%s: %s: warning: %sthe class path would be empty%s%s; the VM would read the "
            "current directory, so the launch stops\n",
            LAUNCHLINE_TOOL_NAME, check.path, where, dropped.empty() ? "" : " without ",
            dropped.c_str());
}

// The line's class path as the launcher builds it: -classpath replaces
// it, -cp goes in front; the runtime's own, never empty, stays unless
// replaced.
static void warnOfLineClassPath(const ClassPathWarnings& check, const char* line) {
    int count = 0;
    char** tokens = nullptr;
    splitCommandLine(line, &count, &tokens);
    std::string classPath;
    bool runtimeKept = true;
    for (int index = 0; index < count && tokens[index][0] == '-'; index++) {
        bool replaces = strcmp(tokens[index], "-classpath") == 0;
        if ((replaces || strcmp(tokens[index], "-cp") == 0) && index + 1 < count) {
            std::string value = tokens[index + 1];
            classPath = replaces || classPath.empty() ? value : value + ";" + classPath;
            runtimeKept = runtimeKept && !replaces;
            index++;
        }
    }
    for (int index = 0; index < count; index++)
        free(tokens[index]);
    free(tokens);
    std::string dropped;
    int kept = keptEntries(check, classPath, LINE_CLASS_PATH_SEPARATOR, "", &dropped);
    if (!runtimeKept && kept == 0)
        warnOfEmptyClassPath(check, "", dropped);
}

// The options file's lists of paths: each entry, and a class path there
// that would be left empty.
static void warnOfOptionsClassPaths(const ClassPathWarnings& check, const std::string& file) {
    OptionsFile options = {nullptr, 0, nullptr, nullptr};
    if (readOptionLines(file.c_str(), fileText(file), &options) != 0) {
        releaseOptionsFile(&options);
        return;
    }
    for (int index = 0; index < options.count; index++) {
        const char* option = options.options[index];
        size_t nameLength = pathListOptionLength(option);
        if (nameLength == 0)
            continue;
        std::string where = file + ":" + std::to_string(options.lineNumbers[index]) + ": ";
        std::string dropped;
        int kept =
            keptEntries(check, option + nameLength, check.separator, where.c_str(), &dropped);
        if (kept == 0 && strncmp(option, "-Djava.class.path=", nameLength) == 0)
            warnOfEmptyClassPath(check, where.c_str(), dropped);
    }
    releaseOptionsFile(&options);
}

static bool isWindowsImage(const FileBytes* file) {
    return file->size >= 2 && file->data[0] == 'M' && file->data[1] == 'Z';
}

static void warnOfClassPaths(const char* path, const char* line, bool windows) {
    std::error_code error;
    fs::path launcher = fs::absolute(path, error);
    if (error)
        return;
    std::string folder = launcher.parent_path().string();
    if (!windows) {
        // Where the tool runs on Windows, the Linux launcher's folder is
        // the one after the drive.
        folder.erase(0, driveLength(folder.c_str()));
        std::replace(folder.begin(), folder.end(), '\\', '/');
    }
    ClassPathWarnings check = {path, folder + (windows ? "\\" : "/"), windows ? ';' : ':'};
    warnOfLineClassPath(check, line);
    warnOfOptionsClassPaths(check, launcher.string() + OPTIONS_FILE_SUFFIX);
}

static int checkStoredLine(const char* path) {
    FileBytes file;
    unsigned char* field = nullptr;
    if (readLauncher(path, &file, &field) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    if (!isWellFormedField(field)) {
        refuseFile(path, "the embedded command line is not a terminated, zero-padded text");
        return LAUNCHLINE_STATUS_REFUSED;
    }
    int result = explainLine((const char*)field, stdout) == 0 ? 0 : LAUNCHLINE_STATUS_REFUSED;
    if (result == 0 && refuseSplitOwnDirectory(path, (const char*)field) != 0)
        result = LAUNCHLINE_STATUS_REFUSED;
    if (result == 0) {
        std::string options = std::string(path) + OPTIONS_FILE_SUFFIX;
        explainEnvironmentWordsLines(options.c_str(), fileText(options), stdout);
        warnOfClassPaths(path, (const char*)field, isWindowsImage(&file));
    }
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
