// The header under its former name, which the VM tests still include.
#ifndef ADAPTER_VM_LIBRARY_FORWARD_H
#define ADAPTER_VM_LIBRARY_FORWARD_H

#include "adapter/modern_vm/vm_library.h"

#endif
