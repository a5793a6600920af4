// The Windows backend of os/os.h: what the system needs beyond the Win32
// API's own declarations.
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

wchar_t* wideFromCodePage(const char* text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (length <= 0)
        length = 1;
    wchar_t* wide = (wchar_t*)calloc((size_t)length, sizeof *wide);
    if (wide != NULL)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
    return wide;
}

char* codePageFromWide(const wchar_t* wide, int* exact) {
    // Without best fit a character the code page lacks becomes its default
    // character instead of a look-alike (Ā as A), which the check below
    // then sees; UTF-8 takes no flags.
    UINT page = GetACP();
    DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(page, flags, wide, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        size = 1;
    char* text = (char*)calloc((size_t)size, 1);
    if (text == NULL)
        return NULL;
    WideCharToMultiByte(page, flags, wide, -1, text, size, NULL, NULL);
    wchar_t* back = wideFromCodePage(text);
    if (back == NULL) {
        free(text);
        return NULL;
    }
    *exact = wcscmp(back, wide) == 0;
    free(back);
    return text;
}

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

// The ANSI form of a UTF-16 argument, for the launch options; characters
// the code page lacks become its default character.
static char* toCodePage(const uint16_t* wide) {
    const wchar_t* text = (const wchar_t*)wide;
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        return (char*)calloc(1, 1);
    char* narrow = (char*)calloc((size_t)size, 1);
    if (narrow != NULL)
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, size, NULL, NULL);
    return narrow;
}

int getProcessArguments(ProcessArguments* arguments) {
    arguments->count = 0;
    arguments->texts = NULL;
    arguments->wideTexts = NULL;
    int count;
    uint16_t** wide;
    if (splitWindowsCommandLine((const uint16_t*)GetCommandLineW(), &count, &wide) != 0)
        return -1;
    char** texts = (char**)calloc((size_t)count + 1, sizeof *texts);
    if (texts == NULL)
        return -1;
    for (int index = 0; index < count; index++) {
        texts[index] = toCodePage(wide[index]);
        if (texts[index] == NULL)
            return -1;
    }
    arguments->count = count;
    arguments->texts = texts;
    arguments->wideTexts = wide;
    return 0;
}
