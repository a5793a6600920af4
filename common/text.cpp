#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/common.h"

static int reserveText(TextBuffer* buffer, size_t more) {
    if (buffer->failed)
        return -1;
    if (buffer->length + more + 1 <= buffer->capacity)
        return 0;
    size_t capacity = (buffer->length + more + 1) * 2;
    char* grown = (char*)realloc(buffer->text, capacity);
    if (grown == nullptr) {
        buffer->failed = 1;
        return -1;
    }
    buffer->text = grown;
    buffer->capacity = capacity;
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
