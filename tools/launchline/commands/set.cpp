// launchline set: stores a line in a built launcher's field and replaces
// the file atomically.
#include <stdio.h>
#include <string.h>

#include "tools/launchline/commands/commands.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"

static void warnOfSignature(const char* path, const FileBytes* file) {
    if (hasPeCertificateTable(file->data, file->size))
        fprintf(stderr,
                "%s: %s: warning: this Windows executable carries a signature; the new command "
                "line invalidates it, so sign the file again\n",
                LAUNCHLINE_TOOL_NAME, path);
}

int runSetCommand(int argc, char** argv) {
    int force = argc > 0 && strcmp(argv[0], "--force") == 0;
    if (argc - force < 2)
        return LAUNCHLINE_STATUS_USAGE;
    const char* path = argv[force];
    LineText line;
    int taken = takeLine(argc - force - 1, argv + force + 1, &line);
    if (taken != LINE_TAKEN)
        return statusOfTaking(taken);
    if (!force && explainLine(line.text, nullptr) != 0) {
        refuseFile(path, "not changed: the launcher would not start a class with this line; use "
                         "--force to store it anyway");
        return LAUNCHLINE_STATUS_REFUSED;
    }
    FileLock lock;
    if (lockFileForChange(path, &lock) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    FileBytes file;
    if (readWholeFile(path, &file) != 0) {
        unlockFile(&lock);
        return LAUNCHLINE_STATUS_REFUSED;
    }
    int result = stampImage(path, &file, line.text, line.length, force);
    if (result == 0)
        result = replaceFileAtomically(path, file.data, file.size);
    unlockFile(&lock);
    if (result == 0)
        warnOfSignature(path, &file);
    releaseFileBytes(&file);
    if (result != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    printf("%s: embedded command line set (%zu bytes)\n", path, line.length);
    return 0;
}
