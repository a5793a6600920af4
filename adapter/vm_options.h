// Translation of a JNI 1.1 launch (the JDK1_1InitArgs record, its
// properties and the heap record) into the option strings of a modern VM.
#ifndef ADAPTER_VM_OPTIONS_H
#define ADAPTER_VM_OPTIONS_H

#include "adapter/modern_vm/vm_option_list.h"

// A heap fraction nobody has set: the VM keeps its own default.
#define UNSET_HEAP_FRACTION (-1.0f)

// Fills the defaults of a launch that leaves every setting to the VM.
void fillDefaultInitArgs(JDK1_1InitArgs* args);
// The heap record as reported before the launch options change it.
void fillDefaultHeapOptions(HeapOptions* heap);

// The value of the last name=value text for name in a null-terminated
// array, "" for a bare name, or null when the name is absent.
const char* findPropertyValue(char** properties, const char* name);

// ";"-separated class path in the host's form, entries in order. Entries
// that hold the host's separator cannot be expressed and are left out.
// Null when out of memory.
char* translateClassPath(const char* classPath, char separator);

// Appends the options for args to list. Heap fields are passed on only
// where adopted differs from what was reported. Returns -1 when out of
// memory.
int translateInitArgs(const JDK1_1InitArgs* args, const HeapOptions* reported,
                      const HeapOptions* adopted, char separator, VmOptionList* list);

#endif
