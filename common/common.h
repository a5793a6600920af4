// What every part of the system leans on: the launch error box (or the
// console's standard error), the exception box, the allocation that ends
// the process instead of returning null, and the growing text and list of
// names the rooms build their results in.
#ifndef COMMON_COMMON_H
#define COMMON_COMMON_H

#include <stddef.h>

#define LAUNCH_ERROR_CAPTION "Error launching application"
#define LAUNCH_MESSAGE_SIZE 512

// The launcher's message when the VM is not created. A runtime library
// that ends such a launch in a box of its own closes that box with it.
#define VM_NOT_CREATED_MESSAGE "Could not create Java VM"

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

// Whether this launcher shows a box for an exception that ended main: the
// GUI launcher only. The console launcher asks the exception nothing beyond
// the VM's own description, so a VM that fails describing it further never
// ends a console start that would have ended with status 1.
int showsMainExceptionBox(void);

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

// A text that grows as it is appended to, always NUL-terminated once
// anything was appended. After an allocation fails, failed stays set and
// nothing more is appended, so a caller checks once, at the end.
// Grows *data (realloc) to hold at least needed bytes, at least doubling
// it; -1, with *data as it was, when the size would overflow or memory is
// short. Every growing buffer grows through it.
int growAllocation(void** data, size_t* capacity, size_t needed);

struct TextBuffer {
    char* text;
    size_t length;
    size_t capacity;
    int failed;
};

// -1 (and failed set) when the text cannot grow.
int appendBytesToText(TextBuffer* buffer, const char* bytes, size_t length);
int appendToText(TextBuffer* buffer, const char* text);
// printf's formatting, appended whole however long.
int appendFormatToText(TextBuffer* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The text, handed over to the caller (an empty one when nothing was
// appended); nullptr, and everything released, when an append failed.
char* takeText(TextBuffer* buffer);
void releaseText(TextBuffer* buffer);

// Copies of names, in the order they were added until sorted.
struct NameList {
    char** names;
    int count;
    int capacity;
};

// Adds a copy of the name (of its first length bytes); -1 when out of
// memory, and the list is as it was.
int addToNameList(NameList* list, const char* name);
int addPartToNameList(NameList* list, const char* name, size_t length);
// Byte order (strcmp), as the C locale sorts.
void sortNameList(NameList* list);
void releaseNameList(NameList* list);

#endif
