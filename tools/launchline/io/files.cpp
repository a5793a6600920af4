// The tool's files and its messages about them. os/ does the work on
// UTF-8 paths (the system's bytes off Windows); the tool's paths are in
// the code page its arguments come in, and go back to it in messages.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "tools/launchline/io/io.h"

void releaseFileBytes(FileBytes* file) {
    free(file->data);
    file->data = nullptr;
    file->size = 0;
}

int refuseFile(const char* path, const char* why) {
    fprintf(stderr, "%s: %s: %s\n", LAUNCHLINE_TOOL_NAME, path, why);
    return -1;
}

static void printOutOfMemory(void) {
    fprintf(stderr, "%s: out of memory\n", LAUNCHLINE_TOOL_NAME);
}

// A path of the tool's in os/'s form; null (said) when out of memory.
static char* pathForOs(const char* path) {
    char* converted = utf8FromCodePage(path);
    if (converted == nullptr)
        printOutOfMemory();
    return converted;
}

// "launchline: PATH: WHAT[: SYSTEM TEXT]". The path given is shown as it
// was given; another (the temporary, its folder) in the code page, a
// character it lacks as its default one.
static void printFailure(const OsFailure* failure, const char* given, const char* givenForOs) {
    if (failure->path == nullptr) {
        fprintf(stderr, "%s: %s\n", LAUNCHLINE_TOOL_NAME, failure->what);
        return;
    }
    int isGiven = strcmp(failure->path, givenForOs) == 0;
    int exact = 0;
    char* converted = isGiven ? nullptr : pathForLaunch(failure->path, &exact);
    const char* shown = isGiven ? given : converted != nullptr ? converted : failure->path;
    char system[512] = "";
    if (failure->hasError)
        describeSystemError(failure->error, system, sizeof system);
    fprintf(stderr, "%s: %s: %s%s%s\n", LAUNCHLINE_TOOL_NAME, shown, failure->what,
            failure->hasError ? ": " : "", system);
    free(converted);
}

int readWholeFile(const char* path, FileBytes* file) {
    file->data = nullptr;
    file->size = 0;
    char* name = pathForOs(path);
    if (name == nullptr)
        return -1;
    OsFailure failure;
    int result = readWholeFileBytes(name, &file->data, &file->size, &failure);
    if (result != 0)
        printFailure(&failure, path, name);
    releaseOsFailure(&failure);
    free(name);
    return result;
}

// A folder that could not be flushed is a warning: the file is replaced.
int replaceFileAtomically(const char* path, const unsigned char* data, size_t size) {
    char* name = pathForOs(path);
    if (name == nullptr)
        return -1;
    OsFailure failure;
    int result = replaceFileContents(name, data, size, &failure);
    if (result != REPLACE_DONE)
        printFailure(&failure, path, name);
    releaseOsFailure(&failure);
    free(name);
    return result == REPLACE_FAILED ? -1 : 0;
}

int moveToNewName(const char* from, const char* to) {
    char* fromName = pathForOs(from);
    char* toName = fromName != nullptr ? pathForOs(to) : nullptr;
    int result = -1;
    if (toName != nullptr) {
        OsFailure failure;
        result = moveFileToNewName(fromName, toName, &failure);
        if (result != 0)
            printFailure(&failure, to, toName);
        releaseOsFailure(&failure);
    }
    free(toName);
    free(fromName);
    return result;
}

// The holder, where the system could tell it, after what failed.
static void printLockFailure(const OsFailure* failure, const char* given, const char* givenForOs) {
    if (failure->holder == 0 || failure->path == nullptr) {
        printFailure(failure, given, givenForOs);
        return;
    }
    int exact = 0;
    char* shown = pathForLaunch(failure->path, &exact);
    fprintf(stderr, "%s: %s: %s (process %ld)\n", LAUNCHLINE_TOOL_NAME,
            shown != nullptr ? shown : failure->path, failure->what, failure->holder);
    free(shown);
}

static FileChangeLock* lockForChange(const char* path, const char* name) {
    OsFailure failure;
    int wait = secondsFromEnvironment(LAUNCHLINE_LOCK_WAIT_VARIABLE, FILE_CHANGE_LOCK_WAIT_SECONDS,
                                      LAUNCHLINE_LOCK_WAIT_MOST_SECONDS);
    FileChangeLock* lock = takeFileChangeLock(name, wait, &failure);
    if (lock == nullptr)
        printLockFailure(&failure, path, name);
    releaseOsFailure(&failure);
    return lock;
}

// Read, changed and replaced through the one opened file.
static int changeOpenedFile(const char* path, const char* name, FileChange change, void* context,
                            FileBytes* file) {
    OsFailure failure;
    OsOpenedFile* opened = readFileToChange(name, &file->data, &file->size, &failure);
    int result = opened != nullptr ? 0 : -1;
    if (opened == nullptr)
        printFailure(&failure, path, name);
    releaseOsFailure(&failure);
    if (result == 0)
        result = change(path, file, context);
    if (result == 0) {
        int replaced = replaceOpenedFile(opened, file->data, file->size, &failure);
        if (replaced != REPLACE_DONE)
            printFailure(&failure, path, name);
        releaseOsFailure(&failure);
        result = replaced == REPLACE_FAILED ? -1 : 0;
    }
    releaseOpenedFile(opened);
    return result;
}

int changeFileInPlace(const char* path, FileChange change, void* context, FileBytes* file) {
    file->data = nullptr;
    file->size = 0;
    char* name = pathForOs(path);
    if (name == nullptr)
        return -1;
    FileChangeLock* lock = lockForChange(path, name);
    int result = lock != nullptr ? changeOpenedFile(path, name, change, context, file) : -1;
    releaseFileChangeLock(lock);
    free(name);
    return result;
}

// UTF-8 already off Windows; there the code page's text, which must be
// its own (no stand-in for a byte it lacks), made UTF-8 first.
int argumentToWide(const char* text, WideText* wide) {
    wide->units = nullptr;
    wide->length = 0;
    char* utf8 = exactUtf8FromCodePage(text);
    if (utf8 == nullptr)
        return -1;
    int result = decodeUtf8(utf8, wide);
    free(utf8);
    return result;
}
