/*
 * Replaces the placeholder words of a split command line with real values, in two passes over an
 * ArgumentVector. expandEmbeddedFilesWord swaps tokens in place, since their number does not
 * change. expandLaunchWords builds new arrays, because one %* token can become many entries or
 * none. Texts without a word are carried over by pointer, so the old tokens and the process's
 * arguments must outlive the vector.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"

int lineUsesWords(int count, char** entries) {
    for (int index = 0; index < count; index++)
        if (isLaunchArgumentsWord(entries[index]) || holdsOwnDirectoryWord(entries[index]))
            return 1;
    return 0;
}

int lineUsesEmbeddedFiles(int count, char** entries) {
    for (int index = 0; index < count; index++)
        if (holdsEmbeddedFilesWord(entries[index]))
            return 1;
    return 0;
}

void expandEmbeddedFilesWord(ArgumentVector* vector, const char* folder) {
    for (int index = 0; index < vector->count; index++) {
        if (!holdsEmbeddedFilesWord(vector->entries[index]))
            continue;
        char* expanded = replaceEmbeddedFilesWord(vector->entries[index], folder);
        if (expanded == nullptr) {
            perror("malloc");
            exit(1);
        }
        vector->entries[index] = expanded;
    }
}

// Each %* counts as the number of process arguments and other tokens as one. For "-cp",
// "%~dp0a.jar", "Main", "%*" and three arguments that is 6; with no arguments it is 3, and the %*
// token disappears.
static int expandedCount(const ArgumentVector* vector, const ProcessArguments* process) {
    int count = 0;
    for (int index = 0; index < vector->count; index++)
        count += isLaunchArgumentsWord(vector->entries[index]) ? process->count : 1;
    return count;
}

// Returns either the very pointer it was given or a new text, so the result alone does not tell
// who owns it.
static char* withOwnDirectory(char* entry, const char* ownDirectory) {
    if (!holdsOwnDirectoryWord(entry))
        return entry;
    char* expanded = replaceOwnDirectoryWord(entry, ownDirectory);
    if (expanded == nullptr) {
        perror("malloc");
        exit(1);
    }
    return expanded;
}

// An unknown directory matters only if a token uses it; a line with just %* still expands without
// one.
static int needsUnknownDirectory(const ArgumentVector* vector, const char* ownDirectory) {
    if (ownDirectory != nullptr)
        return 0;
    for (int index = 0; index < vector->count; index++)
        if (holdsOwnDirectoryWord(vector->entries[index]))
            return 1;
    return 0;
}

int expandLaunchWords(ArgumentVector* vector, const ProcessArguments* process,
                      const char* ownDirectory) {
    if (!lineUsesWords(vector->count, vector->entries))
        return 0;
    int count = expandedCount(vector, process);
    // Checked before anything is allocated or stored, so the vector is unchanged when -1 is
    // returned.
    if (needsUnknownDirectory(vector, ownDirectory)) {
        reportLaunchError(UNKNOWN_OWN_DIRECTORY_MESSAGE);
        return -1;
    }
    // The extra slot is for the closing null. Neither that null nor the null wide entries of the
    // line's own tokens are written below, so both depend on zero-filled memory.
    char** entries = (char**)callocOrExit(sizeof(char*) * ((size_t)count + 1));
    uint16_t** wideEntries = nullptr;
    if (process->wideTexts != nullptr)
        wideEntries = (uint16_t**)callocOrExit(sizeof(uint16_t*) * ((size_t)count + 1));
    int out = 0;
    for (int index = 0; index < vector->count; index++) {
        char* entry = vector->entries[index];
        if (!isLaunchArgumentsWord(entry)) {
            entries[out++] = withOwnDirectory(entry, ownDirectory);
            continue;
        }
        // The process's own arguments are taken as they are: a %~dp0 in
        // them is the user's text, not a word of the line.
        for (int argument = 0; argument < process->count; argument++) {
            // Both arrays use the same out index, so the wide form must be stored before out
            // advances.
            if (wideEntries != nullptr)
                wideEntries[out] = process->wideTexts[argument];
            entries[out++] = process->texts[argument];
        }
    }
    // This loop has to fill exactly the number of entries expandedCount worked out, so a change to
    // how a token expands must be made in both places.
    vector->count = count;
    vector->entries = entries;
    vector->wideEntries = wideEntries;
    return 0;
}
