// Texts between UTF-16 and the process's code page (the ANSI one, or UTF-8
// where the manifest asks for it), the encoding of every byte path the
// launcher and the runtime exchange.
#ifndef PLATFORM_WINDOWS_CODE_PAGE_H
#define PLATFORM_WINDOWS_CODE_PAGE_H

#include <windows.h>

// A new text (malloc) in the code page; *exact tells whether it reads back
// as the same UTF-16 text (no character lost or replaced by a look-alike).
// Null when out of memory.
char* codePageFromWide(const wchar_t* wide, int* exact);

// A new UTF-16 text (malloc) of a code-page text; null when out of memory.
wchar_t* wideFromCodePage(const char* text);

#endif
