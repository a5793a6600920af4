#include "platform/platform.h"

void excludeCurrentDirectoryFromDllSearch(void) {
    // An empty directory takes the current directory out of the search
    // order of LoadLibrary (the standard measure against planted DLLs);
    // loading the runtime library by its full path is not affected.
    SetDllDirectoryA("");
}
