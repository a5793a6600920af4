// What every part of the system leans on when it cannot go on: the launch
// error box (or the console's standard error), the exception box, and the
// allocation that ends the process instead of returning null.
#ifndef COMMON_COMMON_H
#define COMMON_COMMON_H

#include <stddef.h>

#define LAUNCH_ERROR_CAPTION "Error launching application"
#define LAUNCH_MESSAGE_SIZE 512

// Shows text in the launch error box and returns once it is dismissed.
void reportLaunchError(const char* text);

// A console program that runs the launcher's parser (launchline) takes the
// texts instead of the box; null restores the box.
typedef void (*LaunchErrorSink)(const char* caption, const char* text);
void setLaunchErrorSink(LaunchErrorSink sink);

// Zeroed memory of size bytes; ends the process with status 1 instead of
// returning null.
void* callocOrExit(size_t size);

// The caption of the box that shows an exception that ended main.
#define MAIN_EXCEPTION_CAPTION "Java exception"

// Shows the description of an exception that ended main in a box, in the
// GUI launcher only: the console launcher's standard error already has it.
void reportMainException(const char* text);

// Formats into a LAUNCH_MESSAGE_SIZE buffer, cutting what does not fit, and
// shows the result with reportLaunchError.
void reportFormattedLaunchError(const char* format, const char* value);

// Makes this process the console launcher: launch errors go to standard
// error as "Error launching application: TEXT" instead of a box, and a
// completed launch ends with the java command's status. Called by the
// console entry before runLaunch.
void selectConsoleLauncher(void);

// The exit status of a completed launch: for the GUI launcher the library
// release result (1 when released), for the console launcher 1 when main
// threw and 0 when it returned.
int completedLaunchStatus(int libraryReleased, int mainThrew);

#endif
