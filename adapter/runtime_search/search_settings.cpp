/*
 * Turns the Java search settings of an options file into the version bounds, place order and
 * download address that a runtime search works from. Each settings line is applied to the
 * requirements and then taken out of the file, and the bounds are compared once the whole file has
 * been walked. A refused value frees what was gathered and puts the defaults back.
 */
#include "adapter/runtime_search/runtime_search.h"

#include <stdlib.h>
#include <string.h>

// Indexed by SearchPlace, so the order must follow the enum: the parser turns a matching index
// straight into a place.
static const char* const placeNames[SEARCH_PLACE_COUNT] = {"app", "JAVA_HOME", "registry", "PATH",
                                                           "system"};

const char* searchPlaceName(SearchPlace place) {
    return placeNames[place];
}

// Replaces the earlier list, so of two search settings the last one counts. Names match whole and
// by case, with no space trimmed: "app, PATH" fails at " PATH". An empty text gives no places.
int parseSearchPlaces(const char* text, RuntimeRequirements* requirements, const char** unknown) {
    requirements->placeCount = 0;
    for (const char* at = text; *at != '\0';) {
        size_t length = strcspn(at, ",");
        int found = -1;
        for (int place = 0; place < SEARCH_PLACE_COUNT; place++) {
            if (strlen(placeNames[place]) == length &&
                strncmp(at, placeNames[place], length) == 0) {
                found = place;
            }
        }
        // An empty entry, as in "app,,PATH", ends here too, since no name has length 0.
        if (found < 0) {
            *unknown = at;
            return -1;
        }
        bool listed = false;
        for (int index = 0; index < requirements->placeCount; index++) {
            listed = listed || requirements->places[index] == found;
        }
        // A repeated name keeps its first position: "PATH,app,PATH" gives PATH, app. This also
        // keeps placeCount within the array, which has one slot for each place.
        if (!listed) {
            requirements->places[requirements->placeCount++] = (SearchPlace)(found);
        }
        at += length;
        // Steps over a comma but not the ending null, so a single comma after the last name is
        // accepted.
        at += *at == ',';
    }
    return 0;
}

// Overwrites the address without freeing it, so a struct that already holds one must go through
// releaseRuntimeRequirements.
void startRuntimeRequirements(RuntimeRequirements* requirements) {
    const char* unknown = nullptr;
    requirements->minVersion = 0;
    requirements->maxVersion = 0;
    requirements->downloadAddress = nullptr;
    parseSearchPlaces(RUNTIME_DEFAULT_SEARCH, requirements, &unknown);
}

void releaseRuntimeRequirements(RuntimeRequirements* requirements) {
    free(requirements->downloadAddress);
    startRuntimeRequirements(requirements);
}

// Applies one setting; -1 after naming its line.
static int applySetting(const OptionsFile* file, int index, RuntimeRequirements* requirements,
                        Diagnostics* diagnostics) {
    const char* option = file->options[index];
    int line = file->lineNumbers[index];
    const char* value = nullptr;
    if ((value = settingValue(option, RUNTIME_MIN_SETTING)) != nullptr ||
        (value = settingValue(option, RUNTIME_MAX_SETTING)) != nullptr) {
        bool isMin = settingValue(option, RUNTIME_MIN_SETTING) != nullptr;
        if (parseFeatureVersion(value, isMin ? &requirements->minVersion
                                             : &requirements->maxVersion) != 0) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: %s takes a Java feature version such as 17, "
                                          "not \"%s\"\n",
                             file->path, line, isMin ? RUNTIME_MIN_SETTING : RUNTIME_MAX_SETTING,
                             value);
            return -1;
        }
        return 0;
    }
    if ((value = settingValue(option, RUNTIME_SEARCH_SETTING)) != nullptr) {
        const char* unknown = nullptr;
        if (parseSearchPlaces(value, requirements, &unknown) != 0) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: %s names an unknown place at \"%s\" (the "
                                          "places are " RUNTIME_DEFAULT_SEARCH ")\n",
                             file->path, line, RUNTIME_SEARCH_SETTING, unknown);
            return -1;
        }
        return 0;
    }
    // The caller passes only options isRuntimeSetting accepts; with the other three names ruled
    // out, value is the address and not null.
    value = settingValue(option, RUNTIME_DOWNLOAD_SETTING);
    if (!isJavaDownloadAddress(value)) {
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": %s:%d: the Java download address must be an https "
                                      "address: %s\n",
                         file->path, line, value);
        return -1;
    }
    free(requirements->downloadAddress);
    requirements->downloadAddress = strdup(value);
    return requirements->downloadAddress != nullptr ? 0 : -1;
}

static bool isRuntimeSetting(const char* option) {
    return settingValue(option, RUNTIME_MIN_SETTING) != nullptr ||
           settingValue(option, RUNTIME_MAX_SETTING) != nullptr ||
           settingValue(option, RUNTIME_SEARCH_SETTING) != nullptr ||
           settingValue(option, RUNTIME_DOWNLOAD_SETTING) != nullptr;
}

int takeRuntimeSettings(OptionsFile* file, RuntimeRequirements* requirements,
                        Diagnostics* diagnostics) {
    for (int index = 0; index < file->count;) {
        if (!isRuntimeSetting(file->options[index])) {
            index++;
            continue;
        }
        if (applySetting(file, index, requirements, diagnostics) != 0) {
            releaseRuntimeRequirements(requirements);
            return -1;
        }
        // The next option moves into this index, so index stays as it is; advancing would skip
        // that option.
        removeOptionsFileLine(file, index);
    }
    // Checked after the walk because the two bounds may come in either order. 0 means no bound; 17
    // with 17 passes, a minimum of 17 with a maximum of 11 is refused.
    if (requirements->minVersion != 0 && requirements->maxVersion != 0 &&
        requirements->maxVersion < requirements->minVersion) {
        reportDiagnostic(diagnostics, ADAPTER_NAME ": %s: %s=%d is below %s=%d\n", file->path,
                         RUNTIME_MAX_SETTING, requirements->maxVersion, RUNTIME_MIN_SETTING,
                         requirements->minVersion);
        releaseRuntimeRequirements(requirements);
        return -1;
    }
    return 0;
}
