/*
 * Sends launch errors and exception texts to a sink, the console or a message box, and ends the
 * process when memory runs out. Two static settings, the sink and the console flag, steer the
 * choice, so they must be set before anything is reported.
 */
#include "common/common.h"

#include <stdio.h>
#include <stdlib.h>

#include "os/os.h"

static LaunchErrorSink launchErrorSink;
static int consoleLauncher;

void setLaunchErrorSink(LaunchErrorSink sink) {
    launchErrorSink = sink;
}

void selectConsoleLauncher(void) {
    consoleLauncher = 1;
}

int completedLaunchStatus(int libraryReleased, int mainThrew) {
    if (consoleLauncher)
        return mainThrew ? 1 : 0;
    return libraryReleased;
}

// An installed sink takes precedence over the console, and the console over the box.
void reportLaunchError(const char* text) {
    if (launchErrorSink != nullptr) {
        launchErrorSink(LAUNCH_ERROR_CAPTION, text);
        return;
    }
    if (consoleLauncher) {
        // A console program answers on its console, not with a window.
        fprintf(stderr, "%s: %s\n", LAUNCH_ERROR_CAPTION, text);
        fflush(stderr);
        return;
    }
    MessageBoxA(nullptr, text, LAUNCH_ERROR_CAPTION, MB_OK);
}

int showsMainExceptionBox(void) {
    return !consoleLauncher;
}

// Here the console check comes first, so a console launcher drops the text even with a sink
// installed.
void reportMainException(const char* text) {
    if (!showsMainExceptionBox())
        return;
    if (launchErrorSink != nullptr) {
        launchErrorSink(MAIN_EXCEPTION_CAPTION, text);
        return;
    }
    MessageBoxA(nullptr, text, MAIN_EXCEPTION_CAPTION, MB_OK);
}

// format must hold exactly one string conversion, for value.
void reportFormattedLaunchError(const char* format, const char* value) {
    char message[LAUNCH_MESSAGE_SIZE];
    // snprintf cuts an over-long message and always terminates it.
    snprintf(message, sizeof message, format, value);
    reportLaunchError(message);
}

void* callocOrExit(size_t size) {
    void* memory = calloc(1, size);
    if (memory == nullptr) {
        perror("calloc");
        exit(1);
    }
    return memory;
}
