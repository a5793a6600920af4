/*
 * Keeps the rules of the fixed-size field that holds a launcher's line: the text, its terminator,
 * then zeros to the end. stampImage tests the old bytes with isWellFormedField, then stores the
 * new line through writeFieldLine, which checks nothing itself, so checkLineFits must have
 * accepted that line first.
 */
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "tools/launchline/line/line.h"

int isWellFormedField(const unsigned char* field) {
    const unsigned char* end =
        (const unsigned char*)memchr(field, '\0', EMBEDDED_COMMAND_LINE_SIZE);
    if (end == nullptr)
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
    if (memchr(line, '\0', length) != nullptr)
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
    // Zeroing first supplies the terminator and clears what a longer old line left behind, which
    // isWellFormedField would reject.
    memset(field, 0, EMBEDDED_COMMAND_LINE_SIZE);
    memcpy(field, line, length);
}
