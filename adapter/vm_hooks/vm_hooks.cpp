/*
 * Supplies print, exit and abort hooks for the VM and keeps what it prints while it is being
 * created. addCreationHooks puts them into the option list; beginVmCreation and endVmCreation then
 * bracket the creation by setting and clearing one pointer, which the hooks read to decide whether
 * to collect output and show the box. A single lock covers that pointer, the kept text and the
 * hidden line while the hooks use them, and it is released before a print is passed on or the
 * process exits.
 */
#include "adapter/vm_hooks/vm_hooks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/restart/restart.h"
#include "os/os.h"

// VM threads may print at the same time; one lock keeps the state whole.
static OsLock hookLock = OS_LOCK_INIT;
static void lockHooks(void) {
    acquireLock(&hookLock);
}
static void unlockHooks(void) {
    releaseLock(&hookLock);
}

// Non-null while the VM is being created.
static Diagnostics* creation;
// What the VM printed meanwhile, kept whether or not it goes to the box.
static Diagnostics creationOutput = {1, nullptr, "", 0, 0, 0};

int addCreationHooks(const JDK1_1InitArgs* args, VmOptionList* list) {
    int added = 0;
    if (args->vfprintf == nullptr) {
        if (addVmOption(list, "vfprintf", (void*)(printThroughHook)) != 0) {
            // Hooks added before the failure stay in the list.
            return -1;
        }
        added++;
    }
    if (args->exit == nullptr) {
        if (addVmOption(list, "exit", (void*)(exitThroughHook)) != 0) {
            return -1;
        }
        added++;
    }
    if (args->abort == nullptr) {
        if (addVmOption(list, "abort", (void*)(abortThroughHook)) != 0) {
            return -1;
        }
        added++;
    }
    return added;
}

void beginVmCreation(Diagnostics* diagnostics) {
    lockHooks();
    creationOutput.length = 0;
    creationOutput.text[0] = '\0';
    creationOutput.cut = 0;
    creation = diagnostics;
    unlockHooks();
}

void endVmCreation(void) {
    lockHooks();
    creation = nullptr;
    unlockHooks();
}

const char* vmCreationOutput(void) {
    // Hands out the buffer itself, so the next beginVmCreation empties the text a caller still
    // holds.
    return creationOutput.text;
}

// Our own copy of the text to hide; null, also after a failed strdup, hides nothing.
static char* hiddenLine;
// The print after a hidden one, when it is the line's end alone.
static bool hidingLineEnd;

void hideVmLine(const char* text) {
    lockHooks();
    free(hiddenLine);
    hiddenLine = text != nullptr ? strdup(text) : nullptr;
    hidingLineEnd = false;
    unlockHooks();
}

static bool isHidden(const char* format, va_list values) {
    if (hiddenLine == nullptr) {
        return false;
    }
    char text[4096];
    va_list copy;
    va_copy(copy, values);
    int length = vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (length < 0) {
        return false;
    }
    // The flag lasts for one print: after a dropped "foo", a lone "\n" is dropped too, while "bar"
    // is judged on its own.
    if (hidingLineEnd) {
        hidingLineEnd = false;
        if (strcmp(text, "\n") == 0) {
            return true;
        }
    }
    if (strstr(text, hiddenLine) == nullptr) {
        return false;
    }
    hidingLineEnd = text[length - 1] != '\n';
    return true;
}

jint JNICALL printThroughHook(FILE* stream, const char* format, va_list values) {
    lockHooks();
    if (isHidden(format, values)) {
        unlockHooks();
        return 0;
    }
    if (creation != nullptr) {
        char text[2048];
        va_list copy;
        va_copy(copy, values);
        int length = vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        if (length > 0) {
            // vsnprintf returns the uncut length: for a print of 3000 characters only the 2047 in
            // the buffer count.
            size_t kept = (size_t)(length) < sizeof text ? length : sizeof text - 1;
            reportDiagnosticText(&creationOutput, text, kept);
            if (creation->toBox) {
                reportDiagnosticText(creation, text, kept);
            }
        }
    }
    unlockHooks();
    // values can still be read here because isHidden and the collecting step each formatted from a
    // copy.
    return printToForeignStream(stream, format, values);
}

static void showCreationDiagnostics(void) {
    lockHooks();
    if (creation != nullptr) {
        showDiagnostics(creation);
    }
    unlockHooks();
}

void JNICALL exitThroughHook(jint code) {
    // The box has to come first, since exit does not return.
    showCreationDiagnostics();
    restartOnExit(code);
    exit(code);
}

void JNICALL abortThroughHook(void) {
    showCreationDiagnostics();
}
