/*
 * Implements a growing text and a growing list of copied names. Appends to a text go through
 * reserveText, which makes room with growAllocation and records a failure in the buffer, so later
 * appends do nothing and takeText reports it at the end. Both structures must start zeroed, and
 * taking or releasing returns them to that state.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/common.h"

int growAllocation(void** data, size_t* capacity, size_t needed) {
    if (needed <= *capacity)
        return 0;
    size_t grown = *capacity < 64 ? 64 : *capacity;
    // Doubles from at least 64: a need of 200 gives 64, 128, 256. The check before doubling keeps
    // grown from wrapping round to a small number.
    while (grown < needed) {
        if (grown > SIZE_MAX / 2)
            return -1;
        grown *= 2;
    }
    void* moved = realloc(*data, grown);
    if (moved == nullptr)
        return -1;
    *data = moved;
    *capacity = grown;
    return 0;
}

// Room for more bytes and the closing NUL.
static int reserveText(TextBuffer* buffer, size_t more) {
    if (buffer->failed)
        return -1;
    // growAllocation takes a void**, so the pointer passes through a local instead of a cast
    // char**. On failure the old text stays in the buffer for takeText or releaseText to free.
    void* text = buffer->text;
    if (more > SIZE_MAX - buffer->length - 1 ||
        growAllocation(&text, &buffer->capacity, buffer->length + more + 1) != 0) {
        buffer->failed = 1;
        return -1;
    }
    buffer->text = (char*)text;
    return 0;
}

int appendBytesToText(TextBuffer* buffer, const char* bytes, size_t length) {
    if (reserveText(buffer, length) != 0)
        return -1;
    memcpy(buffer->text + buffer->length, bytes, length);
    buffer->length += length;
    buffer->text[buffer->length] = '\0';
    return 0;
}

int appendToText(TextBuffer* buffer, const char* text) {
    return appendBytesToText(buffer, text, strlen(text));
}

// Measures first, then writes. The argument list is started twice because vsnprintf uses it up.
int appendFormatToText(TextBuffer* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0) {
        buffer->failed = 1;
        return -1;
    }
    if (reserveText(buffer, (size_t)length) != 0)
        return -1;
    va_start(arguments, format);
    vsnprintf(buffer->text + buffer->length, (size_t)length + 1, format, arguments);
    va_end(arguments);
    buffer->length += (size_t)length;
    return 0;
}

char* takeText(TextBuffer* buffer) {
    char* text = buffer->text;
    int failed = buffer->failed;
    *buffer = {};
    if (failed) {
        free(text);
        return nullptr;
    }
    return text != nullptr ? text : strdup("");
}

void releaseText(TextBuffer* buffer) {
    free(buffer->text);
    *buffer = {};
}

// If the copy fails after the array has grown, the list keeps the larger array, but its names and
// count are unchanged.
int addPartToNameList(NameList* list, const char* name, size_t length) {
    if (list->count == list->capacity) {
        int capacity = list->capacity == 0 ? 16 : list->capacity * 2;
        char** names = (char**)realloc(list->names, sizeof(char*) * (size_t)capacity);
        if (names == nullptr)
            return -1;
        list->names = names;
        list->capacity = capacity;
    }
    char* copy = (char*)malloc(length + 1);
    if (copy == nullptr)
        return -1;
    memcpy(copy, name, length);
    copy[length] = '\0';
    list->names[list->count++] = copy;
    return 0;
}

int addToNameList(NameList* list, const char* name) {
    return addPartToNameList(list, name, strlen(name));
}

static int compareNames(const void* a, const void* b) {
    // qsort passes pointers to the array's elements, which are themselves char pointers.
    return strcmp(*(char* const*)a, *(char* const*)b);
}

void sortNameList(NameList* list) {
    if (list->count > 1)
        qsort(list->names, (size_t)list->count, sizeof(char*), compareNames);
}

void releaseNameList(NameList* list) {
    for (int index = 0; index < list->count; index++)
        free(list->names[index]);
    free(list->names);
    *list = {};
}
