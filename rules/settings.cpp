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
    return option[length] == '=' ? option + length + 1 : nullptr;
}

int isSwitchedOn(const char* option, const char* setting) {
    const char* value = settingValue(option, setting);
    return value != nullptr && value > option + strlen(setting) &&
           strcmp(value, SWITCH_ON_VALUE) == 0;
}
