// launchline check --file: where the launcher's runtime will come from, a
// runtime in the folder above the launcher's own or, without one, the
// adapter's search with the range of the options file beside it.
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
#include "payload/payload.h"
#include "rules/rules.h"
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
    char* option = NULL;
    int lineNumber = 0;
    int next = 0;
    while ((next = nextOptionsLine(&reader, &option, &lineNumber)) > 0) {
        options.push_back(option);
        lineNumbers.push_back(lineNumber);
    }
    file->path = strdup(path);
    file->count = (int)options.size();
    file->options = (char**)calloc(options.size() + 1, sizeof *file->options);
    file->lineNumbers = (int*)calloc(options.size() + 1, sizeof *file->lineNumbers);
    if (file->options != NULL && file->lineNumbers != NULL) {
        std::copy(options.begin(), options.end(), file->options);
        std::copy(lineNumbers.begin(), lineNumbers.end(), file->lineNumbers);
        return next < 0 || file->path == NULL ? -1 : 0;
    }
    for (char* each : options)
        free(each);
    file->count = 0;
    return -1;
}

// The search settings of the options text, by the adapter's own rules; -1
// after the adapter's explanation when it would refuse them.
static int readSearchSettings(const char* path, const std::string& text,
                              RuntimeRequirements* requirements) {
    startRuntimeRequirements(requirements);
    OptionsFile file = {NULL, 0, NULL, NULL};
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 0, NULL);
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
    for (int index = 0; index < requirements->placeCount; index++)
        text += (index == 0 ? "" : ",") + std::string(searchPlaceName(requirements->places[index]));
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

void explainRuntimeFinding(const char* path, FILE* out) {
    std::error_code error;
    fs::path launcher = fs::absolute(path, error);
    fs::path home = launcher.parent_path().parent_path();
    std::string place = vmLibraryPlaceIn(home);
    if (!place.empty()) {
        fprintf(out, "runtime: the one in %s (%s)\n", home.string().c_str(), place.c_str());
        return;
    }
    std::string optionsPath = launcher.string() + OPTIONS_FILE_SUFFIX;
    std::ifstream input(optionsPath, std::ios::binary);
    std::string options((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string where = "in " + home.string();
    explainSearch(where.c_str(), optionsPath.c_str(), options, out);
}

void explainEmbeddedRuntimeFinding(const std::string& options, FILE* out) {
    explainSearch("embedded", PAYLOAD_OPTIONS_PATH, options, out);
}
