// launchline show FILE: the line stored in a built launcher.
#include <stdio.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"

// Reads the launcher, finds the stored line in its field and prints it, after checking that the
// line ends inside the field.
static int showLine(const char* path) {
    FileBytes file;
    unsigned char* field = nullptr;
    if (readLauncher(path, &file, &field) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    // Must come before the printing below, which reads up to a NUL and would otherwise run past
    // the field.
    if (memchr(field, '\0', EMBEDDED_COMMAND_LINE_SIZE) == nullptr) {
        refuseFile(path, "the embedded command line has no terminator");
        return LAUNCHLINE_STATUS_REFUSED;
    }
    // Only a warning: the line up to its NUL is still shown.
    if (!isWellFormedField(field))
        refuseFile(path, "warning: bytes other than zero follow the embedded command line");
    printf("%s\n", (const char*)field);
    return 0;
}

int runShowCommand(int argc, char** argv) {
    return argc == 1 ? showLine(argv[0]) : LAUNCHLINE_STATUS_USAGE;
}
