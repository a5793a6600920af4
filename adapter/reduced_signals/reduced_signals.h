// The VM's use of the system's signals reduced (-Xrs), asked for by the
// property javalaunch.reducesignals=on, which the service launcher passes:
// a service's VM must not end on a console's signals behind the service
// manager's back, nor take the stop signal from the launch.
#ifndef ADAPTER_REDUCED_SIGNALS_REDUCED_SIGNALS_H
#define ADAPTER_REDUCED_SIGNALS_REDUCED_SIGNALS_H

#include "adapter/modern_vm/vm_option_list.h"

#define REDUCED_SIGNALS_OPTION "-Xrs"

// Removes every javalaunch.reducesignals property from the options, from
// index first on, so the VM never sees it, and adds -Xrs when the last one
// says "on". -1 when out of memory.
int takeReducedSignalsSwitch(VmOptionList* options, int first);

#endif
