/*
 * Splits the process's UTF-16 command line and hands out each argument twice, unchanged in
 * wideTexts and converted to the ANSI code page in texts, under the same index.
 */
#include <stdlib.h>

#include "os/os.h"

// The ANSI form of a UTF-16 argument, for the launch options; characters
// the code page lacks become its default character.
static char* toCodePage(const uint16_t* wide) {
    const wchar_t* text = (const wchar_t*)wide;
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    // A failed conversion gives an empty text, so null means out of memory.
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
    // Filled in only once all arguments are converted; after a failure the count is 0 and both
    // arrays are null.
    arguments->count = count;
    arguments->texts = texts;
    arguments->wideTexts = wide;
    return 0;
}
