// launchline check --file: where the launcher's runtime will come from, a
// runtime in the folder above the launcher's own or, without one, the
// adapter's search with the range of the options file beside it.
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>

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

void explainRuntimeFinding(const char* path, FILE* out) {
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

void explainEmbeddedRuntimeFinding(const std::string& options, FILE* out) {
    std::istringstream input(options);
    SearchSettings settings = readSettings(input);
    fprintf(out,
            "runtime: none embedded; the adapter looks for an installed runtime of %s, in %s "
            "(the first place with one that fits, its highest version)\n",
            rangeText(settings).c_str(), settings.places.c_str());
}
