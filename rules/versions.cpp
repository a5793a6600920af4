/*
 * Extracts a Java feature number from a plain number, from version text or from a release file.
 * The last two find where the version starts and share one parser for the old and new numbering;
 * failures return -1 and leave *version unset.
 */
#include "rules/rules.h"

#include <ctype.h>
#include <string.h>

static bool isDigit(char c) {
    // isdigit is undefined for negative values, which a plain char may hold.
    return isdigit((unsigned char)(c)) != 0;
}

// The number at *text, moving past it; -1 for no digit or one above the
// limit.
static int readVersionNumber(const char** text, int* number) {
    if (!isDigit(**text)) {
        return -1;
    }
    long value = 0;
    while (isDigit(**text)) {
        // Past the limit the value stops growing, yet the remaining digits are still consumed.
        if (value <= RUNTIME_VERSION_LIMIT) {
            value = value * 10 + (**text - '0');
        }
        (*text)++;
    }
    if (value > RUNTIME_VERSION_LIMIT) {
        return -1;
    }
    *number = (int)(value);
    return 0;
}

int parseFeatureVersion(const char* text, int* version) {
    const char* at = text;
    int value = 0;
    // The number must be the whole text: "17" passes, while "17.0" and "0" are refused.
    if (readVersionNumber(&at, &value) != 0 || *at != '\0' || value < 1) {
        return -1;
    }
    *version = value;
    return 0;
}

// The version whose first number stands at text.
static int parseVersionAt(const char* text, int* version) {
    const char* at = text;
    int first = 0;
    if (readVersionNumber(&at, &first) != 0) {
        return -1;
    }
    // Up to 8 the feature release followed "1.".
    if (first == 1 && at[0] == '.' && isDigit(at[1])) {
        // "1.8.0_292" gives 8 and "17.0.2" gives 17; whatever follows the deciding number is
        // ignored.
        at++;
        int feature = 0;
        if (readVersionNumber(&at, &feature) != 0 || feature < 2) {
            return -1;
        }
        *version = feature;
        return 0;
    }
    if (first < 2) {
        return -1;
    }
    *version = first;
    return 0;
}

int parseJavaVersionText(const char* text, int* version) {
    const char* at = text;
    while (*at != '\0' && !isDigit(*at)) {
        at++;
    }
    // Text without a digit leaves at on the terminator, which the parser refuses.
    return parseVersionAt(at, version);
}

// The value of the release file's JAVA_VERSION line, its quote dropped.
static const char* releaseVersionValue(const char* text) {
    static const char name[] = "JAVA_VERSION=";
    for (const char* line = text; line != nullptr && *line != '\0';) {
        // Compared only at line starts, so the name inside another line's value is not taken.
        if (strncmp(line, name, sizeof name - 1) == 0) {
            const char* value = line + sizeof name - 1;
            return *value == '"' ? value + 1 : value;
        }
        line = strchr(line, '\n');
        line = line != nullptr ? line + 1 : nullptr;
    }
    return nullptr;
}

int parseReleaseVersion(const char* releaseText, int* version) {
    const char* value = releaseVersionValue(releaseText);
    return value != nullptr ? parseVersionAt(value, version) : -1;
}
