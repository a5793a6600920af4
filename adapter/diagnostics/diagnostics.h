// Where the adapter's explanations go. With a usable standard error each
// one is printed there as it comes; without one (a GUI start) they are
// collected and shown together in one message box of the adapter's own.
#ifndef ADAPTER_DIAGNOSTICS_H
#define ADAPTER_DIAGNOSTICS_H

#include <stdarg.h>
#include <stddef.h>

#define ADAPTER_NAME "javai"
// The box of a VM that ended the process while it was created: the
// launcher shows nothing after it.
#define ADAPTER_BOX_CAPTION "Java VM could not start"
// The box keeps the last this many bytes: the final lines say what failed.
#define DIAGNOSTICS_BOX_LIMIT 4000

typedef void (*ShowBoxFunction)(const char* caption, const char* text);

struct Diagnostics {
    // 0: print to standard error; otherwise collect for showBox.
    int toBox;
    ShowBoxFunction showBox;
    char text[DIAGNOSTICS_BOX_LIMIT + 1];
    size_t length;
    // Older text was dropped to make room.
    int cut;
    // A question box has already told the user that the launch failed.
    int told;
};

// MessageBoxA with MB_OK | MB_ICONERROR.
void showErrorBox(const char* caption, const char* text);

void startDiagnostics(Diagnostics* diagnostics, int toBox, ShowBoxFunction showBox);
void reportDiagnostic(Diagnostics* diagnostics, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void reportDiagnosticV(Diagnostics* diagnostics, const char* format, va_list values);
// Text as it stands (no formatting), collected or printed to standard error.
void reportDiagnosticText(Diagnostics* diagnostics, const char* text, size_t length);
// Shows what was collected, once, when there is anything; then starts over.
void showDiagnostics(Diagnostics* diagnostics);

// A launch whose VM was not created shows one box: the launcher's caption,
// what was collected, and the launcher's own message as its last line.
// 1 when a box has told the user (this one, or a question before it), so
// that the caller ends the launch rather than let the launcher's box
// follow; 0 when nothing was collected or each line went to standard
// error.
int showLaunchFailure(Diagnostics* diagnostics);
// That box as a Yes/No question, the question after the launcher's
// message: 1 for Yes, 0 for No, -1 where the system has no boxes (the
// text is then kept).
int askInLaunchFailureBox(Diagnostics* diagnostics, const char* question);

#endif
