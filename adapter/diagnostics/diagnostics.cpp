#include "adapter/diagnostics/diagnostics.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
}

// Makes room for length more bytes by dropping whole lines from the front.
static void dropOldestText(Diagnostics* diagnostics, size_t length) {
    size_t keep = DIAGNOSTICS_BOX_LIMIT - length;
    size_t drop = diagnostics->length - keep;
    const char* lineEnd = (const char*)(memchr(diagnostics->text + drop, '\n', keep));
    if (lineEnd != nullptr) {
        drop = (size_t)(lineEnd + 1 - diagnostics->text);
    }
    memmove(diagnostics->text, diagnostics->text + drop, diagnostics->length - drop);
    diagnostics->length -= drop;
    diagnostics->cut = 1;
}

static void collectText(Diagnostics* diagnostics, const char* text, size_t length) {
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
    va_list copy;
    va_copy(copy, values);
    int length = vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (length < 0) {
        return;
    }
    if ((size_t)(length) < sizeof line) {
        collectText(diagnostics, line, (size_t)(length));
        return;
    }
    // Longer than a line usually is (a list of options): format it again.
    char* text = (char*)(malloc((size_t)(length) + 1));
    if (text == nullptr) {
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

void showDiagnostics(Diagnostics* diagnostics) {
    if (!diagnostics->toBox || diagnostics->length == 0) {
        return;
    }
    // A box needs no line end after its last line.
    if (diagnostics->text[diagnostics->length - 1] == '\n') {
        diagnostics->text[--diagnostics->length] = '\0';
    }
    static const char cutMark[] = "...\n";
    char* shown = diagnostics->text;
    char* withMark = nullptr;
    if (diagnostics->cut) {
        withMark = (char*)(malloc(sizeof cutMark + diagnostics->length));
        if (withMark != nullptr) {
            memcpy(withMark, cutMark, sizeof cutMark - 1);
            memcpy(withMark + sizeof cutMark - 1, diagnostics->text, diagnostics->length + 1);
            shown = withMark;
        }
    }
    diagnostics->showBox(ADAPTER_BOX_CAPTION, shown);
    free(withMark);
    diagnostics->length = 0;
    diagnostics->text[0] = '\0';
    diagnostics->cut = 0;
}
