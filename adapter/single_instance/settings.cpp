// The instance settings of the options files, and the names they lead to.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/single_instance/single_instance.h"
#include "rules/rules.h"

// Reads the mode and the receiver out of an options file, and derives the names built from a
// receiver and from an executable's path. takeInstanceSettings walks the lines, applies each
// setting it finds and removes its line, stopping with a diagnostic at the first bad value. A
// receiver is checked by splitting it with splitReceiverName, yet is stored whole. The settings
// own that stored text until a later receiver replaces it or releaseInstanceSettings frees it.
static int takeMode(const char* value, InstanceMode* mode) {
    if (strcmp(value, INSTANCE_PER_USER) == 0) {
        *mode = INSTANCE_ONE_PER_USER;
        return 0;
    }
    if (strcmp(value, INSTANCE_PER_SESSION) == 0) {
        *mode = INSTANCE_ONE_PER_SESSION;
        return 0;
    }
    return -1;
}

// A name of Java's: no separator of the JNI names and no empty one.
static bool isNamePart(const char* part, size_t length) {
    if (length == 0) {
        return false;
    }
    for (size_t index = 0; index < length; index++) {
        if (strchr("/;[<>()", part[index]) != nullptr) {
            return false;
        }
    }
    return true;
}

// Cuts at the last dot: "com.example.App.openFiles" gives "com/example/App" and "openFiles". On
// success the caller frees both texts; on failure both are null.
int splitReceiverName(const char* receiver, char** className, char** methodName) {
    *className = *methodName = nullptr;
    const char* lastDot = strrchr(receiver, '.');
    // Refuses a text without a dot, one whose only dot comes first, such as ".run", and one with
    // nothing after the last dot.
    if (lastDot == nullptr || lastDot == receiver ||
        !isNamePart(lastDot + 1, strlen(lastDot + 1))) {
        return -1;
    }
    // Checks each part of the class name. While part lies before lastDot, strchr is sure to find a
    // dot, so the subtraction below never works on null. "a..B.run" fails at its empty second
    // part.
    for (const char* part = receiver; part < lastDot;) {
        const char* dot = strchr(part, '.');
        if (!isNamePart(part, (size_t)(dot - part))) {
            return -1;
        }
        part = dot + 1;
    }
    size_t classLength = (size_t)(lastDot - receiver);
    *className = (char*)(malloc(classLength + 1));
    *methodName = strdup(lastDot + 1);
    // Either allocation may have failed alone; free accepts the null one.
    if (*className == nullptr || *methodName == nullptr) {
        free(*className);
        free(*methodName);
        *className = *methodName = nullptr;
        return -1;
    }
    for (size_t index = 0; index < classLength; index++) {
        (*className)[index] = receiver[index] == '.' ? '/' : receiver[index];
    }
    (*className)[classLength] = '\0';
    return 0;
}

static int takeReceiver(const char* value, InstanceSettings* settings) {
    char* className = nullptr;
    char* methodName = nullptr;
    if (splitReceiverName(value, &className, &methodName) != 0) {
        return -1;
    }
    // The split served only as a check, so its pieces are dropped.
    free(className);
    free(methodName);
    // Copied before the old receiver is freed, so running out of memory leaves the earlier setting
    // in place.
    char* copy = strdup(value);
    if (copy == nullptr) {
        return -1;
    }
    free(settings->receiver);
    settings->receiver = copy;
    return 0;
}

int takeInstanceSettings(OptionsFile* file, InstanceSettings* settings, Diagnostics* diagnostics) {
    // The index moves on only past lines that are kept. After a removal it stays, which relies on
    // removeOptionsFileLine moving the next line into the same place and lowering the count.
    for (int index = 0; index < file->count;) {
        const char* option = file->options[index];
        const char* mode = settingValue(option, INSTANCE_SETTING);
        const char* receiver = settingValue(option, INSTANCE_RECEIVER_SETTING);
        if (mode == nullptr && receiver == nullptr) {
            index++;
            continue;
        }
        // Written straight into the settings, so a later line replaces an earlier one.
        if (mode != nullptr && takeMode(mode, &settings->mode) != 0) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: %s takes " INSTANCE_PER_USER
                                          " or " INSTANCE_PER_SESSION ", not \"%s\"\n",
                             file->path, file->lineNumbers[index], INSTANCE_SETTING, mode);
            return -1;
        }
        if (receiver != nullptr && takeReceiver(receiver, settings) != 0) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: %s takes a static method as "
                                          "Class.method, such as com.example.App.openFiles, "
                                          "not \"%s\"\n",
                             file->path, file->lineNumbers[index], INSTANCE_RECEIVER_SETTING,
                             receiver);
            return -1;
        }
        // Done last, because the diagnostics above still need the line's text and number.
        removeOptionsFileLine(file, index);
    }
    return 0;
}

// Resets the settings as well, so releasing them twice does no harm.
void releaseInstanceSettings(InstanceSettings* settings) {
    free(settings->receiver);
    *settings = {INSTANCE_OFF, nullptr};
}

// FNV-1a: a name, not a secret; the endpoint's folder or access list is
// what keeps others out.
char* instanceNameOf(const char* executablePath) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    // Read as unsigned bytes, so a path beyond ASCII hashes alike whether or not char is signed.
    // The product is meant to wrap at 64 bits.
    for (const unsigned char* byte = (const unsigned char*)(executablePath); *byte != '\0';
         byte++) {
        hash = (hash ^ *byte) * 0x100000001b3ULL;
    }
    // The text takes 11 characters, 16 padded hex digits and the closing zero, 28 bytes in all.
    char name[40];
    snprintf(name, sizeof name, "javalaunch-%016llx", (unsigned long long)(hash));
    return strdup(name);
}
