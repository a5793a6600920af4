// The launch driver: the launch sequence from the embedded line to the end
// of the Java program.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include <stddef.h>

#include "common/common.h"

// Runs one launch from the embedded command line to the end of the Java
// program; returns the exit status of a completed run. Every failure ends
// the process inside it.
int runLaunch(void);

#endif
