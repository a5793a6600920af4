/*
 * Turns the text of an options file, held in memory, into one allocated option per call. The
 * reader keeps a position in the caller's bytes, which must stay alive until the last call. Each
 * line is copied and tidied before it is judged empty or a comment.
 */
#include "rules/rules.h"

#include <stdlib.h>
#include <string.h>

void skipByteOrderMark(const char** bytes, size_t* size) {
    static const char byteOrderMark[] = "\xEF\xBB\xBF";
    if (*size >= 3 && memcmp(*bytes, byteOrderMark, 3) == 0) {
        *bytes += 3;
        *size -= 3;
    }
}

static bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A copy of the line with spaces, tabs and the CR of a CRLF trimmed, and a
// long option's separate value joined to it with '='.
static char* tidyLine(const char* line, size_t length) {
    while (length > 0 && isBlank(*line)) {
        line++, length--;
    }
    while (length > 0 && (isBlank(line[length - 1]) || line[length - 1] == '\r')) {
        length--;
    }
    char* tidy = (char*)(malloc(length + 1));
    if (tidy == nullptr) {
        return nullptr;
    }
    memcpy(tidy, line, length);
    tidy[length] = '\0';
    size_t name = strcspn(tidy, " \t");
    // Only the name is searched for '=', so a value holding one is still joined: "--add-opens
    // a/b=c" becomes "--add-opens=a/b=c".
    if (strncmp(tidy, "--", 2) == 0 && tidy[name] != '\0' && memchr(tidy, '=', name) == nullptr) {
        size_t value = name + strspn(tidy + name, " \t");
        tidy[name] = '=';
        // The ranges may overlap, and the extra byte carries the terminator.
        memmove(tidy + name + 1, tidy + value, length - value + 1);
    }
    return tidy;
}

void startOptionsLines(OptionsLineReader* reader, const char* bytes, size_t size) {
    *reader = {bytes, size, 0, 0, 0};
}

int nextOptionsLine(OptionsLineReader* reader, char** option, int* lineNumber) {
    while (!reader->finished) {
        const char* start = reader->bytes + reader->at;
        size_t rest = reader->size - reader->at;
        const char* end = (const char*)(memchr(start, '\n', rest));
        size_t length = end != nullptr ? (size_t)(end - start) : rest;
        reader->lineNumber++;
        // Text after the last LF is still a line; when the text ends in LF, that line is empty and
        // skipped below.
        reader->finished = end == nullptr;
        reader->at += end != nullptr ? length + 1 : length;
        char* tidy = tidyLine(start, length);
        if (tidy == nullptr) {
            return -1;
        }
        if (tidy[0] != '\0' && tidy[0] != '#') {
            *option = tidy;
            *lineNumber = reader->lineNumber;
            return 1;
        }
        free(tidy);
    }
    return 0;
}
