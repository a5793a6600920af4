// launchline set: stores a line in a built launcher's field and replaces
// the file atomically.
#include <stdio.h>
#include <string.h>

#include "tools/launchline/commands/commands.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"

// Checks the line first, then hands stampLine to changeFileInPlace, which calls it with the file's
// bytes and a LineStamp as context. The stamp carries the line in and the signature finding out,
// so the warning can wait until the change has succeeded.
static void warnOfSignature(const char* path) {
    fprintf(stderr,
            "%s: %s: warning: this Windows executable carries a signature; the new command "
            "line invalidates it, so sign the file again\n",
            LAUNCHLINE_TOOL_NAME, path);
}

// The line to store, and what the file was found to carry.
struct LineStamp {
    const LineText* line;
    int force;
    int isSigned;
};

static int stampLine(const char* path, FileBytes* file, void* context) {
    LineStamp* stamp = (LineStamp*)context;
    // Looked up before stamping, so it tells of the file as it was read.
    stamp->isSigned = hasPeCertificateTable(file->data, file->size);
    return stampImage(path, file, stamp->line->text, stamp->line->length, stamp->force);
}

int runSetCommand(int argc, char** argv) {
    // Also serves as an offset of 0 or 1. For --force app.exe LINE, argc is 3, the path is argv[1]
    // and takeLine gets the one argument left.
    int force = argc > 0 && strcmp(argv[0], "--force") == 0;
    if (argc - force < 2)
        return LAUNCHLINE_STATUS_USAGE;
    const char* path = argv[force];
    LineText line;
    int taken = takeLine(argc - force - 1, argv + force + 1, &line);
    if (taken != LINE_TAKEN)
        return statusOfTaking(taken);
    // Refused before the file is opened, so it stays as it was.
    if (!force && explainLine(line.text, nullptr) != 0) {
        refuseFile(path, "not changed: the launcher would not start a class with this line; use "
                         "--force to store it anyway");
        return LAUNCHLINE_STATUS_REFUSED;
    }
    LineStamp stamp = {&line, force, 0};
    FileBytes file;
    int result = changeFileInPlace(path, stampLine, &stamp, &file);
    releaseFileBytes(&file);
    if (result != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    if (stamp.isSigned)
        warnOfSignature(path);
    printf("%s: embedded command line set (%zu bytes)\n", path, line.length);
    return 0;
}
