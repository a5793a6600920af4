#include "adapter/exception_box.h"

#include <stdlib.h>
#include <string.h>

static bool isSwitch(const char* text) {
    static const size_t length = sizeof EXCEPTION_BOX_SWITCH - 1;
    return strncmp(text, EXCEPTION_BOX_SWITCH, length) == 0 &&
           (text[length] == '\0' || text[length] == '=');
}

void takeExceptionBoxSwitch(VmOptionList* options, int first, bool* on) {
    *on = false;
    int kept = first;
    for (int index = first; index < options->count; index++) {
        JavaVMOption option = options->items[index];
        if (!isSwitch(option.optionString)) {
            options->items[kept++] = option;
            continue;
        }
        *on = strcmp(option.optionString + sizeof EXCEPTION_BOX_SWITCH - 1, "=on") == 0;
        free(option.optionString);
    }
    options->count = kept;
}
