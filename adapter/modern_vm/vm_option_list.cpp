/*
 * Grows an array of options by doubling it and filters switches out of it in place. The list owns
 * its option strings: addVmOption stores a copy, and takeSwitchOption frees the ones it drops.
 * extraInfo is only carried along.
 */
#include "adapter/modern_vm/vm_option_list.h"

#include <stdlib.h>
#include <string.h>

#include "rules/rules.h"

static int growVmOptions(VmOptionList* list) {
    int capacity = list->capacity == 0 ? 16 : list->capacity * 2;
    // The old array stays in the list until this succeeds, so a failed growth loses nothing.
    void* items = realloc(list->items, sizeof(JavaVMOption) * capacity);
    if (items == nullptr) {
        return -1;
    }
    list->items = (JavaVMOption*)(items);
    list->capacity = capacity;
    return 0;
}

int addVmOption(VmOptionList* list, const char* text, void* extraInfo) {
    if (list->count == list->capacity && growVmOptions(list) != 0) {
        return -1;
    }
    char* copy = strdup(text);
    if (copy == nullptr) {
        return -1;
    }
    list->items[list->count].optionString = copy;
    list->items[list->count].extraInfo = extraInfo;
    list->count++;
    return 0;
}

int takeSwitchOption(VmOptionList* options, int first, const char* setting) {
    int on = 0;
    int kept = first;
    for (int index = first; index < options->count; index++) {
        JavaVMOption option = options->items[index];
        if (settingValue(option.optionString, setting) == nullptr) {
            // kept never passes index, so this overwrites only entries already read.
            options->items[kept++] = option;
            continue;
        }
        on = isSwitchedOn(option.optionString, setting) != 0;
        free(option.optionString);
    }
    options->count = kept;
    return on;
}
