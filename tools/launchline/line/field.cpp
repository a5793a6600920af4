#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "tools/launchline/line/line.h"

// The marker as it stands in the record: its text, zero-padded.
static void fillMarker(unsigned char* marker) {
    memset(marker, 0, EMBEDDED_MARKER_SIZE);
    memcpy(marker, EMBEDDED_MARKER_TEXT, strlen(EMBEDDED_MARKER_TEXT));
}

int countLineFields(const unsigned char* data, size_t size, size_t* fieldOffset) {
    unsigned char marker[EMBEDDED_MARKER_SIZE];
    fillMarker(marker);
    const size_t recordSize = EMBEDDED_MARKER_SIZE + EMBEDDED_COMMAND_LINE_SIZE;
    int count = 0;
    for (size_t at = 0; at + recordSize <= size; at++) {
        // The marker's first byte is rare in an image: memchr skips to it.
        const unsigned char* hit =
            (const unsigned char*)memchr(data + at, marker[0], size - recordSize - at + 1);
        if (hit == NULL)
            break;
        at = (size_t)(hit - data);
        if (memcmp(hit, marker, EMBEDDED_MARKER_SIZE) != 0)
            continue;
        if (count == 0)
            *fieldOffset = at + EMBEDDED_MARKER_SIZE;
        count++;
    }
    return count;
}

int isWellFormedField(const unsigned char* field) {
    const unsigned char* end =
        (const unsigned char*)memchr(field, '\0', EMBEDDED_COMMAND_LINE_SIZE);
    if (end == NULL)
        return 0;
    for (const unsigned char* at = end; at < field + EMBEDDED_COMMAND_LINE_SIZE; at++)
        if (*at != 0)
            return 0;
    return 1;
}

LineProblem checkLineFits(const char* line, size_t length) {
    // The field also holds the terminator.
    if (length >= EMBEDDED_COMMAND_LINE_SIZE)
        return LINE_TOO_LONG;
    if (memchr(line, '\0', length) != NULL)
        return LINE_HAS_NUL;
    return LINE_FITS;
}

const char* describeLineProblem(LineProblem problem) {
    switch (problem) {
    case LINE_TOO_LONG:
        return "the line is too long: the field holds at most 2047 bytes";
    case LINE_HAS_NUL:
        return "the line holds a NUL byte, which would end it early";
    default:
        return "the line fits";
    }
}

void writeFieldLine(unsigned char* field, const char* line, size_t length) {
    memset(field, 0, EMBEDDED_COMMAND_LINE_SIZE);
    memcpy(field, line, length);
}
