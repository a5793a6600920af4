// The launch driver: the launch sequence, and the two services every
// subsystem leans on when a launch cannot go on.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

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

// Runs one launch from the embedded command line to the end of the Java
// program; returns the exit status of a completed run. Every failure ends
// the process inside it.
int runLaunch(void);

#endif
