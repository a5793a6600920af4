/*
 * Splits a command line at spaces into a null-terminated array of separately allocated tokens.
 * strtok cuts up a scratch copy twice, first to count and then to copy, so the caller's text stays
 * intact.
 */
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"

// Only a space separates: tabs and quotes stay in the token, and a run of spaces counts as one.
static const char tokenDelimiters[] = " ";

static char* copyText(const char* text) {
    size_t length = strlen(text);
    char* copy = (char*)callocOrExit(length + 1);
    memcpy(copy, text, length);
    return copy;
}

static int countTokens(char* scratch) {
    int count = 0;
    for (char* token = strtok(scratch, tokenDelimiters); token != nullptr;
         token = strtok(nullptr, tokenDelimiters))
        count++;
    return count;
}

// entries needs one slot more than there are tokens, for the closing null.
static void copyTokens(char* scratch, char** entries) {
    int index = 0;
    for (char* token = strtok(scratch, tokenDelimiters); token != nullptr;
         token = strtok(nullptr, tokenDelimiters))
        entries[index++] = copyText(token);
    entries[index] = nullptr;
}

void splitCommandLine(const char* text, int* count, char*** entries) {
    *count = 0;
    *entries = nullptr;

    size_t length = strlen(text);
    char* scratch = copyText(text);
    int tokens = countTokens(scratch);

    char** array = (char**)callocOrExit(sizeof(char*) * ((size_t)tokens + 1));
    // The counting pass cut the scratch copy up; split a fresh copy.
    memcpy(scratch, text, length + 1);
    copyTokens(scratch, array);
    free(scratch);

    *count = tokens;
    *entries = array;
}
