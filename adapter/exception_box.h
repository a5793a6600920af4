// The box for an exception that ends main, asked for by the property
// javalaunch.exceptionbox=on among the VM options (a line of the options
// file, as launchline bundle writes it); the launcher shows the box.
#ifndef ADAPTER_EXCEPTION_BOX_H
#define ADAPTER_EXCEPTION_BOX_H

#include "adapter/vm_options.h"
#include "rules/rules.h"

// Removes every javalaunch.exceptionbox property from the options, from
// index first on, so the VM never sees it; on is whether the last one
// says "on".
void takeExceptionBoxSwitch(VmOptionList* options, int first, bool* on);

#endif
