#include "os/windows/code_page.h"

#include <stdlib.h>
#include <string.h>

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
