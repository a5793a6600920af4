// The option strings a modern VM is created with, as a growable list.
#ifndef ADAPTER_MODERN_VM_VM_OPTION_LIST_H
#define ADAPTER_MODERN_VM_VM_OPTION_LIST_H

#include "adapter/modern_vm/modern_jni.h"
#include "os/os.h"

// Growable array of options; every option string is a copy of its own.
struct VmOptionList {
    int count;
    int capacity;
    JavaVMOption* items;
};

// Copies text; extraInfo is passed on as it is. Returns -1 when out of
// memory.
int addVmOption(VmOptionList* list, const char* text, void* extraInfo);

// Removes every option that is the setting (rules' settingValue) from
// index first on, so the VM never sees it; 1 when the last one is switched
// on, 0 otherwise.
int takeSwitchOption(VmOptionList* options, int first, const char* setting);

#endif
