#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "os/windows/code_page.h"

// The longest path the system hands out, in UTF-16 units.
#define LONGEST_PATH 32768

static wchar_t* ownWidePath(void) {
    for (DWORD size = MAX_PATH; size <= LONGEST_PATH; size *= 2) {
        wchar_t* buffer = (wchar_t*)calloc(size, sizeof *buffer);
        if (buffer == NULL)
            return NULL;
        DWORD length = GetModuleFileNameW(NULL, buffer, size);
        // A path that fills the buffer was cut: try a larger one.
        if (length > 0 && length < size)
            return buffer;
        free(buffer);
        if (length == 0)
            return NULL;
    }
    return NULL;
}

int getOwnPath(char** path) {
    *path = NULL;
    wchar_t* wide = ownWidePath();
    if (wide == NULL)
        return OWN_PATH_UNKNOWN;
    int exact = 0;
    *path = codePageFromWide(wide, &exact);
    free(wide);
    if (*path == NULL)
        return OWN_PATH_UNKNOWN;
    return exact ? OWN_PATH_FOUND : OWN_PATH_NOT_IN_CODE_PAGE;
}
