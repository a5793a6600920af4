/*
 * Narrows takeSwitchOption's int to a bool for the exception box setting.
 */
#include "adapter/exception_box.h"

#include <stdlib.h>

void takeExceptionBoxSwitch(VmOptionList* options, int first, bool* on) {
    *on = takeSwitchOption(options, first, EXCEPTION_BOX_SWITCH) != 0;
}
