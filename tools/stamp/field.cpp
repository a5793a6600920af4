/*
 * Loads a file into memory and works on the command line field embedded in it: a marker of fixed
 * size followed directly by a field of fixed size. A caller finds the field by its marker, can
 * check what it holds, and must check a new line before writing it. The writing changes only the
 * buffer, not the file on disk.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdline/cmdline.h"
#include "tools/stamp/stamp.h"

static int failWithSystemError(const char* path, const char* what) {
    fprintf(stderr, "%s: %s: %s: %s\n", STAMP_TOOL_NAME, path, what, strerror(errno));
    return -1;
}

// Returns 0 only with all size bytes read. Short reads go on where they stopped, interrupted ones
// are retried, and an early end of file, as when the file shrank after its size was taken, is a
// failure.
static int readAll(int descriptor, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(descriptor, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        done += (size_t)got;
    }
    return 0;
}

// On failure file stays null and zero, so releasing it does no harm; on success the caller owns
// the buffer.
int readWholeFile(const char* path, FileBytes* file) {
    file->data = NULL;
    file->size = 0;
    int descriptor = open(path, O_RDONLY);
    if (descriptor < 0)
        return failWithSystemError(path, "cannot open");
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        fprintf(stderr, "%s: %s: not a regular file\n", STAMP_TOOL_NAME, path);
        return -1;
    }
    size_t size = (size_t)status.st_size;
    // One spare byte, so an empty file still gets a buffer.
    unsigned char* data = (unsigned char*)malloc(size + 1);
    if (data == NULL || readAll(descriptor, data, size) != 0) {
        free(data);
        close(descriptor);
        return failWithSystemError(path, "cannot read");
    }
    close(descriptor);
    file->data = data;
    file->size = size;
    return 0;
}

void releaseFileBytes(FileBytes* file) {
    free(file->data);
    file->data = NULL;
    file->size = 0;
}

// The marker as it stands in the record: its text, zero-padded.
static void fillMarker(unsigned char* marker) {
    memset(marker, 0, EMBEDDED_MARKER_SIZE);
    memcpy(marker, EMBEDDED_MARKER_TEXT, strlen(EMBEDDED_MARKER_TEXT));
}

// Counts the markers with room for a whole field behind them; fieldOffset is set from the first
// one and left untouched when the count is 0.
int countLineFields(const unsigned char* data, size_t size, size_t* fieldOffset) {
    unsigned char marker[EMBEDDED_MARKER_SIZE];
    fillMarker(marker);
    const size_t recordSize = EMBEDDED_MARKER_SIZE + EMBEDDED_COMMAND_LINE_SIZE;
    int count = 0;
    for (size_t at = 0; at + recordSize <= size; at++) {
        const unsigned char* hit =
            (const unsigned char*)memmem(data + at, size - at, marker, EMBEDDED_MARKER_SIZE);
        // Later hits would lie even nearer the end, so the first record that does not fit ends the
        // search.
        if (hit == NULL || (size_t)(hit - data) + recordSize > size)
            break;
        at = (size_t)(hit - data);
        if (count == 0)
            *fieldOffset = at + EMBEDDED_MARKER_SIZE;
        count++;
    }
    return count;
}

// A field needs a terminator within its size and only zeros after it; an all-zero field, an empty
// line, passes.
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

// The line must have passed checkLineFits, as no length is checked here. Zeroing first supplies
// the terminator and wipes the tail of a longer old line, which isWellFormedField would refuse.
void writeFieldLine(unsigned char* field, const char* line, size_t length) {
    memset(field, 0, EMBEDDED_COMMAND_LINE_SIZE);
    memcpy(field, line, length);
}
