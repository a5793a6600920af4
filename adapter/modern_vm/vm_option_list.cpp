#include "adapter/modern_vm/vm_option_list.h"

#include <stdlib.h>
#include <string.h>

static int growVmOptions(VmOptionList* list) {
    int capacity = list->capacity == 0 ? 16 : list->capacity * 2;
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
