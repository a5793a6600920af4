/*
 * Matches an option against a setting's name by prefix, and checks the text of a download address.
 */
#include "rules/rules.h"

#include <string.h>

const char* settingValue(const char* option, const char* setting) {
    size_t length = strlen(setting);
    if (strncmp(option, setting, length) != 0) {
        return nullptr;
    }
    if (option[length] == '\0') {
        return option + length;
    }
    // A longer name that only begins alike is no match: for setting "ab", "abc=1" gives null and
    // "ab=1" gives "1".
    return option[length] == '=' ? option + length + 1 : nullptr;
}

int isSwitchedOn(const char* option, const char* setting) {
    const char* value = settingValue(option, setting);
    // A bare name's value points exactly at option + strlen(setting), so it never counts as
    // switched on.
    return value != nullptr && value > option + strlen(setting) &&
           strcmp(value, SWITCH_ON_VALUE) == 0;
}

int isJavaDownloadAddress(const char* text) {
    static const char scheme[] = "https://";
    if (strncmp(text, scheme, sizeof scheme - 1) != 0)
        return 0;
    const char* host = text + sizeof scheme - 1;
    if (*host == '\0' || *host == '/')
        return 0;
    for (const unsigned char* at = (const unsigned char*)text; *at; at++)
        if (*at <= ' ' || *at == '"' || *at == '<' || *at == '>' || *at == '\\' || *at >= 0x7f)
            return 0;
    return 1;
}
