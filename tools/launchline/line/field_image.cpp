// The field of a built launcher image in memory: finding it and storing
// a line in it.
#include <string.h>

#include "cmdline/cmdline.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"

int findOnlyField(const char* path, const FileBytes* file, unsigned char** field) {
    size_t offset = 0;
    int fields = countLineFields(file->data, file->size, &offset);
    if (fields == 0)
        return refuseFile(path, "no embedded command line found (no marker " EMBEDDED_MARKER_TEXT
                                " followed by a field)");
    if (fields > 1) {
        fprintf(stderr, "%s: %s: %d embedded command lines found; exactly one is needed\n",
                LAUNCHLINE_TOOL_NAME, path, fields);
        return -1;
    }
    *field = file->data + offset;
    return 0;
}

int stampImage(const char* path, FileBytes* file, const char* line, size_t length, int force) {
    unsigned char* field = nullptr;
    if (findOnlyField(path, file, &field) != 0)
        return -1;
    // Refreshing such a checksum would overwrite the marker or the new line.
    size_t checksum;
    size_t recordOffset = (size_t)(field - file->data) - EMBEDDED_MARKER_SIZE;
    if (findPeChecksum(file->data, file->size, &checksum) == 0 && checksum + 4 > recordOffset &&
        checksum < recordOffset + sizeof(EmbeddedCommandLineRecord))
        return refuseFile(path, "the PE header checksum lies inside the embedded command line");
    if (!isWellFormedField(field) && !force)
        return refuseFile(path, "the bytes after the marker are not a terminated, zero-padded "
                                "command line; use --force to overwrite them");
    writeFieldLine(field, line, length);
    size_t offset;
    if (countLineFields(file->data, file->size, &offset) != 1)
        return refuseFile(path, "the line holds the marker " EMBEDDED_MARKER_TEXT
                                ", so the field could not be found again");
    // Windows does not check it for programs, but tools do: keep it true.
    refreshPeChecksum(file->data, file->size);
    return 0;
}

// Reads a built launcher and the text of its field.
int readLauncher(const char* path, FileBytes* file, unsigned char** field) {
    if (readWholeFile(path, file) != 0)
        return -1;
    if (findOnlyField(path, file, field) != 0) {
        releaseFileBytes(file);
        return -1;
    }
    return 0;
}
