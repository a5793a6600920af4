// launchline's commands, one file each with its arguments and its run.
// Each takes the arguments after its word and returns the exit status;
// LAUNCHLINE_STATUS_USAGE has the usage shown.
#ifndef TOOLS_LAUNCHLINE_COMMANDS_COMMANDS_H
#define TOOLS_LAUNCHLINE_COMMANDS_COMMANDS_H

#include <stddef.h>

int runShowCommand(int argc, char** argv);
int runCheckCommand(int argc, char** argv);
int runSetCommand(int argc, char** argv);
int runBundleCommand(int argc, char** argv);
int runInstallerCommand(int argc, char** argv);
int runResourcesCommand(int argc, char** argv);

// A line with its length: one read from a file may hold a NUL.
struct LineText {
    char* text;
    size_t length;
};

#define LINE_TAKEN 0
#define LINE_REFUSED -1
#define LINE_USAGE -2

// The line from the last arguments of check and set: LINE, -- LINE or
// --from-file TEXT. A line that cannot be stored in the field is refused
// here.
int takeLine(int argc, char** argv, LineText* line);
// The exit status of a line not taken.
int statusOfTaking(int taken);

// The next argument as an option's value, moving *at to it; null when
// there is none.
const char* optionValue(int argc, char** argv, int* at);

#endif
