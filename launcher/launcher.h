// The launch driver: the launch sequence from the embedded line to the end
// of the Java program.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include <stddef.h>

#include "bridge/jni11.h"
#include "common/common.h"

// What a variant of the launcher (the service one) adds at three points of
// the launch; each field may be null.
struct LaunchHooks {
    // Before the VM is made: its init record, the line's properties in it.
    void (*beforeVm)(JDK1_1InitArgs* initArgs);
    // The VM is made and main is about to be called.
    void (*mainStarting)(JavaVM* vm);
    // main ended with an exception, described with its frames.
    void (*mainThrew)(const char* description);
};
// The hooks the next runLaunch calls; null for none.
void setLaunchHooks(const LaunchHooks* hooks);

// Runs one launch from the embedded command line to the end of the Java
// program; returns the exit status of a completed run. Every failure ends
// the process inside it.
int runLaunch(void);

#endif
