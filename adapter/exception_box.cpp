#include "adapter/exception_box.h"

#include <stdlib.h>

void takeExceptionBoxSwitch(VmOptionList* options, int first, bool* on) {
    *on = false;
    int kept = first;
    for (int index = first; index < options->count; index++) {
        JavaVMOption option = options->items[index];
        if (settingValue(option.optionString, EXCEPTION_BOX_SWITCH) == nullptr) {
            options->items[kept++] = option;
            continue;
        }
        *on = isSwitchedOn(option.optionString, EXCEPTION_BOX_SWITCH) != 0;
        free(option.optionString);
    }
    options->count = kept;
}
