#include <stdlib.h>

#include "os/os.h"
#include "os/windows/code_page.h"

void excludeCurrentDirectoryFromDllSearch(void) {
    // An empty directory takes the current directory out of the search
    // order of LoadLibrary (the standard measure against planted DLLs) for
    // whatever the runtime loads by name itself.
    SetDllDirectoryA("");
}

// A drive letter with its root, or a UNC or device path: the only forms the
// load-directory flag accepts.
static int isFullPath(const wchar_t* path) {
    if (path[0] == L'\\' && path[1] == L'\\')
        return 1;
    return path[0] != L'\0' && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

HMODULE loadLibraryConfined(const char* path) {
    wchar_t* wide = wideFromCodePage(path);
    if (wide == NULL)
        return NULL;
    // The default directories are the launcher's, those the runtime adds
    // and System32; the library's own folder only for a full path.
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (isFullPath(wide))
        search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    HMODULE library = LoadLibraryExW(wide, NULL, search);
    free(wide);
    return library;
}
