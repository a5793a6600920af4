/*
 * Swaps the launcher's signal switch for the VM's own option, passing on addVmOption's result.
 */
#include "adapter/reduced_signals/reduced_signals.h"

#include "rules/rules.h"

int takeReducedSignalsSwitch(VmOptionList* options, int first) {
    if (!takeSwitchOption(options, first, REDUCED_SIGNALS_SWITCH))
        return 0;
    return addVmOption(options, REDUCED_SIGNALS_OPTION, nullptr);
}
