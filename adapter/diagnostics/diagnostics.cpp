/*
 * Sends each message either straight to stderr or, when toBox is set, into the text buffer of the
 * Diagnostics, to be shown later in one box. startDiagnostics must run first, since the other
 * functions rely on its length, cut and told. The reporting functions append through collectText,
 * which gives up the oldest text when the buffer is full, and the showing functions read it back
 * through boxText. Once a box was shown or its question answered, the buffer starts over empty.
 */
#include "adapter/diagnostics/diagnostics.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/common.h"
#include "os/os.h"

void showErrorBox(const char* caption, const char* text) {
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

void startDiagnostics(Diagnostics* diagnostics, int toBox, ShowBoxFunction showBox) {
    diagnostics->toBox = toBox;
    diagnostics->showBox = showBox;
    diagnostics->text[0] = '\0';
    diagnostics->length = 0;
    diagnostics->cut = 0;
    diagnostics->told = 0;
}

// Makes room for length more bytes by dropping whole lines from the front.
static void dropOldestText(Diagnostics* diagnostics, size_t length) {
    // Needs length to be at most the limit and the sum to exceed it, or these unsigned
    // subtractions wrap. With a limit of 100, 90 bytes held and 30 to come, keep is 70 and drop is
    // 20.
    size_t keep = DIAGNOSTICS_BOX_LIMIT - length;
    size_t drop = diagnostics->length - keep;
    // The search covers just the bytes that would stay. A line end at index 25 raises a drop of 20
    // to 26, so the text starts on a whole line; without one the cut falls inside a line.
    const char* lineEnd = (const char*)(memchr(diagnostics->text + drop, '\n', keep));
    if (lineEnd != nullptr) {
        drop = (size_t)(lineEnd + 1 - diagnostics->text);
    }
    // The ranges may overlap, hence memmove. The terminator is not moved along; collectText writes
    // a new one after appending.
    memmove(diagnostics->text, diagnostics->text + drop, diagnostics->length - drop);
    diagnostics->length -= drop;
    diagnostics->cut = 1;
}

static void collectText(Diagnostics* diagnostics, const char* text, size_t length) {
    // A text larger than the whole buffer keeps only its tail and replaces all that was held.
    if (length > DIAGNOSTICS_BOX_LIMIT) {
        text += length - DIAGNOSTICS_BOX_LIMIT;
        length = DIAGNOSTICS_BOX_LIMIT;
        diagnostics->length = 0;
        diagnostics->cut = 1;
    }
    if (diagnostics->length + length > DIAGNOSTICS_BOX_LIMIT) {
        dropOldestText(diagnostics, length);
    }
    memcpy(diagnostics->text + diagnostics->length, text, length);
    diagnostics->length += length;
    // length can reach the limit itself, so text needs one byte more than that for the terminator.
    diagnostics->text[diagnostics->length] = '\0';
}

void reportDiagnosticText(Diagnostics* diagnostics, const char* text, size_t length) {
    if (!diagnostics->toBox) {
        fwrite(text, 1, length, stderr);
        fflush(stderr);
        return;
    }
    collectText(diagnostics, text, length);
}

void reportDiagnosticV(Diagnostics* diagnostics, const char* format, va_list values) {
    if (!diagnostics->toBox) {
        vfprintf(stderr, format, values);
        fflush(stderr);
        return;
    }
    char line[1024];
    // The first formatting uses up its argument list, and a long message needs values again for
    // the second.
    va_list copy;
    va_copy(copy, values);
    int length = vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (length < 0) {
        return;
    }
    // A length of 1023 still fits; 1024 was cut by the terminator and is formatted again.
    if ((size_t)(length) < sizeof line) {
        collectText(diagnostics, line, (size_t)(length));
        return;
    }
    // Longer than a line usually is (a list of options): format it again.
    char* text = (char*)(malloc((size_t)(length) + 1));
    if (text == nullptr) {
        // Without memory the first 1023 bytes are still reported.
        collectText(diagnostics, line, sizeof line - 1);
        return;
    }
    vsnprintf(text, (size_t)(length) + 1, format, values);
    collectText(diagnostics, text, (size_t)(length));
    free(text);
}

void reportDiagnostic(Diagnostics* diagnostics, const char* format, ...) {
    va_list values;
    va_start(values, format);
    reportDiagnosticV(diagnostics, format, values);
    va_end(values);
}

// The collected text as a box shows it: without a last line end, after a
// "..." line when older text was dropped. Null when out of memory.
static char* boxText(Diagnostics* diagnostics) {
    // The line end is taken off the buffer itself, so showCollected's fallback to the raw text
    // lacks it too.
    if (diagnostics->length > 0 && diagnostics->text[diagnostics->length - 1] == '\n') {
        diagnostics->text[--diagnostics->length] = '\0';
    }
    static const char cutMark[] = "...\n";
    const char* mark = diagnostics->cut ? cutMark : "";
    size_t markLength = strlen(mark);
    char* text = (char*)(malloc(markLength + diagnostics->length + 1));
    if (text != nullptr) {
        memcpy(text, mark, markLength);
        memcpy(text + markLength, diagnostics->text, diagnostics->length + 1);
    }
    return text;
}

static void startOver(Diagnostics* diagnostics) {
    diagnostics->length = 0;
    diagnostics->text[0] = '\0';
    diagnostics->cut = 0;
}

static void showCollected(Diagnostics* diagnostics, const char* caption) {
    char* text = boxText(diagnostics);
    diagnostics->showBox(caption, text != nullptr ? text : diagnostics->text);
    free(text);
    startOver(diagnostics);
}

void showDiagnostics(Diagnostics* diagnostics) {
    if (!diagnostics->toBox || diagnostics->length == 0) {
        return;
    }
    showCollected(diagnostics, ADAPTER_BOX_CAPTION);
}

// The launcher's message closes the story on a line of its own.
static void closeWithLauncherMessage(Diagnostics* diagnostics) {
    // The line end can be missing because boxText removed it, as when askInLaunchFailureBox got no
    // answer.
    if (diagnostics->length > 0 && diagnostics->text[diagnostics->length - 1] != '\n') {
        collectText(diagnostics, "\n", 1);
    }
    collectText(diagnostics, VM_NOT_CREATED_MESSAGE, sizeof VM_NOT_CREATED_MESSAGE - 1);
}

int showLaunchFailure(Diagnostics* diagnostics) {
    if (!diagnostics->toBox) {
        return 0;
    }
    // Tested before the length, because an answered question leaves the buffer empty though the
    // user has seen the failure.
    if (diagnostics->told) {
        return 1;
    }
    if (diagnostics->length == 0) {
        return 0;
    }
    closeWithLauncherMessage(diagnostics);
    showCollected(diagnostics, LAUNCH_ERROR_CAPTION);
    return 1;
}

int askInLaunchFailureBox(Diagnostics* diagnostics, const char* question) {
    char* story = boxText(diagnostics);
    // The 3 covers the line end after the story and the two before the question; sizeof already
    // counts the terminator.
    size_t size =
        story != nullptr ? strlen(story) + sizeof VM_NOT_CREATED_MESSAGE + strlen(question) + 3 : 0;
    char* text = story != nullptr ? (char*)(malloc(size)) : nullptr;
    if (text == nullptr) {
        free(story);
        return -1;
    }
    snprintf(text, size, "%s%s" VM_NOT_CREATED_MESSAGE "\n\n%s", story,
             story[0] != '\0' ? "\n" : "", question);
    free(story);
    int answer = askYesNoInBox(LAUNCH_ERROR_CAPTION, text);
    free(text);
    // A negative answer leaves the text and told as they are, so showLaunchFailure can still show
    // the story.
    if (answer >= 0) {
        startOver(diagnostics);
        diagnostics->told = 1;
    }
    return answer;
}
