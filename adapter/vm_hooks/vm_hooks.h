// The hooks the adapter hands the VM where the launch sets none of its
// own. While the VM is being created they keep what it prints (the
// option it refuses is found there) and, for a GUI start, collect it for
// the adapter's box, which they show before the VM ends the process. Once
// creation is over they do what the VM does without hooks.
#ifndef ADAPTER_VM_HOOKS_H
#define ADAPTER_VM_HOOKS_H

#include "adapter/diagnostics/diagnostics.h"
#include "adapter/modern_vm/vm_option_list.h"

// The VM calls its hooks with the launch's calling convention (JNICALL).
typedef jint(JNICALL* VmPrintHook)(FILE* stream, const char* format, va_list values);
typedef void(JNICALL* VmExitHook)(jint code);
typedef void(JNICALL* VmAbortHook)(void);

// Adds "vfprintf", "exit" and "abort" with our hooks, each only where the
// record has none. They go first: the VM reads its options in order, and
// a complaint about an earlier one would miss the hook. Returns the number
// added, or -1 when out of memory.
int addCreationHooks(const JDK1_1InitArgs* args, VmOptionList* list);

// Between these the VM is being created: what it prints is kept, and goes
// to diagnostics as well when they collect for the box.
void beginVmCreation(Diagnostics* diagnostics);
void endVmCreation(void);
// The last part of what the VM printed during the latest creation.
const char* vmCreationOutput(void);

// From now on, a print that holds text (and the line end printed right
// after it) is dropped: a line the VM writes about the adapter's own work.
// The text is copied; null stops it.
void hideVmLine(const char* text);

jint JNICALL printThroughHook(FILE* stream, const char* format, va_list values);
// During creation, shows the collected box first; once the VM runs, starts
// the program again when code asks for it (adapter/restart); then exit(code).
void JNICALL exitThroughHook(jint code);
// During creation, shows the collected box (the VM then ends the process
// itself); afterwards nothing, as without a hook.
void JNICALL abortThroughHook(void);

#endif
