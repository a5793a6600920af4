// launchline's commands, one file each with its arguments and its run.
// Each takes the arguments after its word and returns the exit status;
// LAUNCHLINE_STATUS_USAGE has the usage shown.
#ifndef TOOLS_LAUNCHLINE_COMMANDS_COMMANDS_H
#define TOOLS_LAUNCHLINE_COMMANDS_COMMANDS_H

int runResourcesCommand(int argc, char** argv);

#endif
