// The tool's messages about a file, and releasing a file read whole.
#include <stdio.h>
#include <stdlib.h>

#include "tools/launchline/io/io.h"

void releaseFileBytes(FileBytes* file) {
    free(file->data);
    file->data = nullptr;
    file->size = 0;
}

int refuseFile(const char* path, const char* why) {
    fprintf(stderr, "%s: %s: %s\n", LAUNCHLINE_TOOL_NAME, path, why);
    return -1;
}
